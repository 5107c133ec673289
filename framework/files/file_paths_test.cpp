// Paths of databases and stored files below a temporary program directory.
#include "framework/files/file_paths.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/files/file_system.h"
#include "store/base/scratch_dir.h"

namespace {

namespace fs = std::filesystem;

class FilePathsTest : public ::testing::Test {
 protected:
  // Only the root is made here; the directories below it are left for the code under test.
  void SetUp() override { fs::create_directories(dir_.Path("qrv4v2/file")); }
  std::string Root() const { return dir_.Path("qrv4v2/file"); }

  ScratchDir dir_;
  CFilePaths paths_{dir_.Path("")};
};

// Covers both shapes of a database path and the two ways to ask for the default extension, null
// and empty. The id -3 shows that any id other than 0 selects the form with a directory.
TEST_F(FilePathsTest, DatabasePaths) {
  const std::string data = dir_.Path("qrv4v2/data/");
  struct Case {
    const char* name;
    int32_t id;
    const char* extension;
    std::string path;
  } cases[] = {
      {"office", 0, nullptr, data + "office.odb"},
      {"personal", 12, nullptr, data + "personal/12.odb"},
      {"calendar", 0, "", data + "calendar.odb"},
      {"report", 0, "mrr", data + "report.mrr"},
      {"personal", -3, nullptr, data + "personal/-3.odb"},
  };
  for (const Case& c : cases) {
    std::string out;
    EXPECT_TRUE(paths_.BuildDatabasePath(out, c.name, c.id, c.extension)) << c.name;
    EXPECT_EQ(out, c.path);
  }
  // Empty names fall back to plain "data" and "file", not to the longer defaults of the
  // constructor's parameters.
  CFilePaths bare(dir_.Path(""), "", "");
  std::string out;
  ASSERT_TRUE(bare.BuildDatabasePath(out, "office", 0));
  EXPECT_EQ(out, dir_.Path("data/office.odb"));
  EXPECT_EQ(bare.GetFileRootPath(), dir_.Path("file"));
}

TEST_F(FilePathsTest, TheProgramsOwnDirectoryIsFoundWhenFirstNeeded) {
  const std::string own = platform::GetExecutableDirectory() + "/";
  const CFilePaths found = CFilePaths::InProgramFileDirectory();
  EXPECT_EQ(found.GetDataDirectoryPath(), own + "qrv4v2/data");
  EXPECT_EQ(found.GetProgramDirectory(), own);
  // A directory named before the first use is the one the paths take.
  CFilePaths named = CFilePaths::InProgramFileDirectory();
  // Naming a directory ends the pending lookup, so the program's own directory does not replace it
  // later.
  named.SetProgramDirectory(dir_.Path(""));
  std::string out;
  ASSERT_TRUE(named.BuildDatabasePath(out, "office", 0));
  EXPECT_EQ(out, dir_.Path("qrv4v2/data/office.odb"));
}

TEST_F(FilePathsTest, UnsafePartsAreRefused) {
  for (const char* part : {"", ".", "..", "a/b", "/", "a\\b", "\\", "a\nb", "\x01", "x\x7f"}) {
    // Printing the part in escaped form keeps control bytes readable in a failure message.
    SCOPED_TRACE(testing::PrintToString(std::string(part)));
    EXPECT_FALSE(IsSafePathPart(part));
    std::string out = "unchanged";
    EXPECT_FALSE(paths_.BuildDatabasePath(out, part, 0));
    // An empty extension is valid and means "odb", so "." takes its place to keep this call a
    // refusal.
    EXPECT_FALSE(paths_.BuildDatabasePath(out, "office", 0, part[0] ? part : "."));
    // The bad part is tried in the middle and at the end, with creation on, so that a directory
    // made too early would show below.
    EXPECT_FALSE(paths_.BuildFilePath({"Message", part, "3"}, out, true));
    EXPECT_FALSE(paths_.BuildFilePath({"Message", "8", part}, out, true));
    EXPECT_FALSE(paths_.BuildFileDirPath({"Message", "8", part}, out, true));
    EXPECT_EQ(out, "unchanged");
  }
  // A refused path makes no directory on the way.
  EXPECT_FALSE(fs::exists(Root() + "/Message"));
  // Three dots, a leading dot, a space and bytes above 0x7F are all allowed; only the exact names
  // "." and ".." are special.
  for (const char* part : {"Message", "...", ".hidden", "a b.txt", "\xe6\x97\xa5"}) {
    EXPECT_TRUE(IsSafePathPart(part)) << part;
  }
  std::string out;
  // An empty list has no file name, so neither form can give a path.
  EXPECT_FALSE(paths_.BuildFilePath({}, out, false));
  EXPECT_FALSE(paths_.BuildFileDirPath({}, out, false));
}

TEST_F(FilePathsTest, MakesDirectoriesBelowTheRootOnly) {
  std::string out;
  // Without creation the path is still built in full, though none of its directories exist.
  ASSERT_TRUE(paths_.BuildFilePath({"Message", "8", "3"}, out, false));
  EXPECT_EQ(out, Root() + "/Message/8/3");
  EXPECT_FALSE(fs::exists(Root() + "/Message"));

  ASSERT_TRUE(paths_.BuildFilePath({"Message", "8", "3"}, out, true));
  EXPECT_TRUE(fs::is_directory(Root() + "/Message/8"));
  EXPECT_FALSE(fs::exists(out));  // the file itself is the caller's

  // The file name is dropped from the result, but both directories before it are made.
  ASSERT_TRUE(paths_.BuildFileDirPath({"Cabinet", "5", "a.txt"}, out, true));
  EXPECT_EQ(out, Root() + "/Cabinet/5");
  EXPECT_TRUE(fs::is_directory(out));

  // A file where a directory must go cannot be passed.
  ScratchDir::WriteAll(Root() + "/Forum", "x");
  // "Forum" exists but is no directory, so making it fails and the second look at its status does
  // not help.
  EXPECT_FALSE(paths_.BuildFilePath({"Forum", "1", "2"}, out, true));

  // The root itself is never made.
  CFilePaths elsewhere(dir_.Path("none"));
  // Here the root is missing, so the first directory below it cannot be made and the build fails.
  EXPECT_FALSE(elsewhere.BuildFilePath({"Message", "1"}, out, true));
  EXPECT_FALSE(fs::exists(dir_.Path("none")));
}

TEST_F(FilePathsTest, PartsMatchExistingNamesWithoutRegardToCase) {
  fs::create_directories(Root() + "/personal/7");
  std::string out;
  // "Personal" resolves to the existing "personal", so creation finds the directory there and
  // makes no second one.
  ASSERT_TRUE(paths_.BuildFilePath({"Personal", "7", "a"}, out, true));
  EXPECT_EQ(out, Root() + "/personal/7/a");
  EXPECT_FALSE(fs::exists(Root() + "/Personal"));

  // An exact name wins; among others the first in byte order.
  fs::create_directories(Root() + "/ADDRESS");
  fs::create_directories(Root() + "/Address");
  ASSERT_TRUE(paths_.BuildFilePath({"address", "1"}, out, false));
  // Neither name matches "address" exactly, and "ADDRESS" sorts first because "D" is a lower byte
  // than "d".
  EXPECT_EQ(out, Root() + "/ADDRESS/1");
  ASSERT_TRUE(paths_.BuildFilePath({"Address", "1"}, out, false));
  EXPECT_EQ(out, Root() + "/Address/1");

  ScratchDir::WriteAll(Root() + "/personal/7/Note.TXT", "x");
  // The file name is matched like the directories before it, so the result carries the spelling on
  // disk.
  ASSERT_TRUE(paths_.BuildFilePath({"PERSONAL", "7", "note.txt"}, out, false));
  EXPECT_EQ(out, Root() + "/personal/7/Note.TXT");
}

}  // namespace
