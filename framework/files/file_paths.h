// CFilePaths: where an instance keeps its database files and stored files,
// below the program directory.
//
// A database lies in the data directory ("qrv4v2/data") as NAME.odb, or
// as NAME/ID.odb for a database of one id (the personal database of user
// 12 is personal/12.odb); its mirror is the path with ".mrr" appended and
// the copy a restore keeps of a damaged file the path with ".bak" appended.
// A stored file lies below the stored-file root ("qrv4v2/file") under its
// list of path parts, the last of which is the file name.
//
// Every part of a path that names come into (database names, extensions,
// stored-file parts) must be one plain name: empty, ".", "..", a "/" or
// "\\" and control bytes are refused, so no name can lead a path outside
// its directory. Stored-file parts are resolved without regard to ASCII
// case, one directory at a time (platform/text/name_case.h), as the system
// treats those names; database names are lower-cased by their callers.
#ifndef FRAMEWORK_FILES_FILE_PATHS_H_
#define FRAMEWORK_FILES_FILE_PATHS_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// The parts of a stored-file path: directories, then the file name.
using CPathParts = std::vector<std::string>;

// Whether a text may stand as one part of a path (see above).
bool IsSafePathPart(std::string_view part);
// Appends an id as its decimal text.
void AddPart(CPathParts& parts, int32_t id);

class CFilePaths {
 public:
  static constexpr const char* kDataDirectory = "qrv4v2/data";
  static constexpr const char* kFileRoot = "qrv4v2/file";
  static constexpr const char* kDatabaseExtension = "odb";

  // The program directory ends with "/" (one is added when it lacks it);
  // an empty directory name stands for "data" or "file".
  explicit CFilePaths(std::string program_directory = "", std::string data_directory = kDataDirectory,
                      std::string file_root = kFileRoot);

  // Paths in the directory of the running program, which is found only when
  // a path first needs it: a request names its own directory before that,
  // and asking the system for the program's costs it a slow system call.
  static CFilePaths InProgramFileDirectory();

  void SetProgramDirectory(std::string directory);
  void SetDataDirectory(std::string name);
  void SetFileRoot(std::string name);
  const std::string& GetProgramDirectory() const;
  // Program directory and data directory name, without a trailing "/".
  std::string GetDataDirectoryPath() const { return GetProgramDirectory() + data_directory_; }
  std::string GetFileRootPath() const { return GetProgramDirectory() + file_root_; }

  // The path of a database: NAME.EXT in the data directory for id 0, else
  // NAME/ID.EXT there; the extension "odb" when none (null or empty) is
  // given. False, with `out` untouched, when the name or the extension is
  // not a safe path part.
  bool BuildDatabasePath(std::string& out, const std::string& name, int32_t id,
                         const char* extension = nullptr) const;

  // The path of a stored file. False for an empty list, an unsafe part, or,
  // with `create`, a directory below the root that could not be made (the
  // root itself is never made). Existing entries are found without regard
  // to case.
  bool BuildFilePath(const CPathParts& parts, std::string& out, bool create) const;
  // The same path without its last part: the directory holding the file.
  bool BuildFileDirPath(const CPathParts& parts, std::string& out, bool create) const;

 private:
  bool BuildPath(const CPathParts& parts, size_t count, std::string& out, bool create) const;

  // Found on first use while `directory_pending_` is set.
  mutable std::string program_directory_;
  mutable bool directory_pending_ = false;
  std::string data_directory_;
  std::string file_root_;
};

#endif  // FRAMEWORK_FILES_FILE_PATHS_H_
