// Directory helpers of the stored-file paths and the template includes.
//
// Tree removal never follows a symbolic link: a link inside a tree is
// removed as a link, and a tree whose top is a link is refused, so removing
// a user's files can never reach outside their directory. The working
// directory of the process is never changed. Every helper reports failure
// by its result only; a failed removal leaves what it had not yet removed.
#ifndef FRAMEWORK_FILES_DIRECTORY_HELPERS_H_
#define FRAMEWORK_FILES_DIRECTORY_HELPERS_H_

#include <cstdint>
#include <string>
#include <vector>

// True when the path (links followed) is a directory.
bool IsDirectory(const std::string& path);
// Creates one directory, not its parents.
bool MakeDirectory(const std::string& path);
bool MakeDirectoryIfMissing(const std::string& path);

// Removes everything inside the directory: files and links first, in the
// order the directory lists them (the first that cannot be removed ends the
// work with false), then each subdirectory as a whole tree. A subdirectory
// whose name holds a "." is passed over, and a file its owner may not write
// counts as one that cannot be removed.
bool EmptyDirectory(const std::string& path);
// EmptyDirectory, then the directory itself.
bool RemoveDirectoryTree(const std::string& path);

// Appends the names of the files (not directories) named `prefix`, any
// text, ".html" in the directory that `directory` + `prefix` leads to
// (matched without regard to ASCII case), sorted as a case-insensitive
// file system lists them. False when the directory cannot be listed.
bool ListHtmlFiles(const std::string& directory, const std::string& prefix,
                   std::vector<std::string>& names);

// There is no Windows directory: always false.
bool GetWindowsDirectoryText(std::string& out);

// Removes the files of `directory` whose names begin with `prefix` and the
// id of the process that made them ("<prefix><pid>-..."), as requests name
// what they build beside its place: those of processes that no longer run,
// and any older than `lifetime_seconds` (no request lasts that long; a
// process id may be reused). This process's own are left alone.
void SweepLeftoversOfEndedProcesses(const std::string& directory, const std::string& prefix,
                                    int64_t lifetime_seconds);

#endif  // FRAMEWORK_FILES_DIRECTORY_HELPERS_H_
