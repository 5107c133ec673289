/*
 * Composes the paths of databases and stored files as text from the program directory and a name
 * below it. Names are checked before anything is joined, and the result is handed over only on
 * success. Database paths are pure text work, while stored-file paths look at the disk to match
 * existing names and, on request, to make directories.
 */
#include "framework/files/file_paths.h"

#include <string>
#include <utility>

#include "platform/files/directory.h"
#include "platform/files/file_system.h"
#include "platform/text/name_case.h"

bool IsSafePathPart(std::string_view part) {
  if (part.empty() || part == "." || part == "..") return false;
  for (const char c : part) {
    // As a signed char, a UTF-8 byte from 0x80 up would be negative and count as a control byte.
    const auto byte = static_cast<unsigned char>(c);
    if (c == '/' || c == '\\' || byte < 0x20 || byte == 0x7F) return false;
  }
  return true;
}

void AddPart(CPathParts& parts, int32_t id) { parts.push_back(std::to_string(id)); }

CFilePaths::CFilePaths(std::string program_directory, std::string data_directory,
                       std::string file_root) {
  SetProgramDirectory(std::move(program_directory));
  SetDataDirectory(std::move(data_directory));
  SetFileRoot(std::move(file_root));
}

CFilePaths CFilePaths::InProgramFileDirectory() {
  CFilePaths paths;
  // Set after construction, because the constructor calls SetProgramDirectory, which clears it.
  paths.directory_pending_ = true;
  return paths;
}

void CFilePaths::SetProgramDirectory(std::string directory) {
  if (!directory.empty() && directory.back() != '/') directory += '/';
  program_directory_ = std::move(directory);
  directory_pending_ = false;
}

const std::string& CFilePaths::GetProgramDirectory() const {
  if (directory_pending_) {
    // Both members are mutable, so this const getter can look the directory up once and keep it.
    directory_pending_ = false;
    program_directory_ = platform::GetExecutableDirectory() + "/";
  }
  return program_directory_;
}

void CFilePaths::SetDataDirectory(std::string name) {
  data_directory_ = name.empty() ? "data" : std::move(name);
}

void CFilePaths::SetFileRoot(std::string name) { file_root_ = name.empty() ? "file" : std::move(name); }

bool CFilePaths::BuildDatabasePath(std::string& out, const std::string& name, int32_t id,
                                   const char* extension) const {
  const std::string ext = extension && *extension ? extension : kDatabaseExtension;
  if (!IsSafePathPart(name) || !IsSafePathPart(ext)) return false;
  std::string path = GetDataDirectoryPath() + "/" + name;
  // Any id but 0 adds a level, negative ones too: "personal" with 12 gives personal/12.odb.
  if (id != 0) path += "/" + std::to_string(id);
  out = path + "." + ext;
  return true;
}

bool CFilePaths::BuildFilePath(const CPathParts& parts, std::string& out, bool create) const {
  return BuildPath(parts, parts.size(), out, create);
}

bool CFilePaths::BuildFileDirPath(const CPathParts& parts, std::string& out, bool create) const {
  if (parts.empty()) return false;
  // The file name must be as sound as in the full path.
  if (!IsSafePathPart(parts.back())) return false;
  return BuildPath(parts, parts.size() - 1, out, create);
}

bool CFilePaths::BuildPath(const CPathParts& parts, size_t count, std::string& out,
                           bool create) const {
  if (parts.empty()) return false;
  // All parts are checked before the loop below, so a bad last part leaves no directories behind.
  for (const std::string& part : parts) {
    if (!IsSafePathPart(part)) return false;
  }
  std::string path = GetFileRootPath();
  for (size_t i = 0; i < count; ++i) {
    // Each name is resolved inside the path found so far, so the parts must be taken in order.
    path += "/" + platform::ResolveNameCase(path, parts[i]);
    // Measured against all parts, not `count`: of Message, 8, 3 the first two are directories,
    // even when the path stops at 8.
    const bool is_directory = i + 1 < parts.size();
    if (!create || !is_directory) continue;
    if (platform::GetFileStatus(path).is_directory) continue;
    // Another request may have made it meanwhile.
    if (!platform::MakeDirectory(path) && !platform::GetFileStatus(path).is_directory) return false;
  }
  out = path;
  return true;
}
