/*
 * Runs CProfileFile on real files: a test writes its text, reads it through a profile and checks
 * the lookups or the exact bytes written back. The fixture gives each test a new temporary
 * directory, so no file is left from another test and the directory's entries can be counted.
 */
#include "httpserver/settings/profile_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace {

class ProfileFileTest : public ::testing::Test {
 protected:
  // mkdtemp replaces the X's in the string itself, so it needs a writable buffer.
  void SetUp() override {
    std::string pattern = (std::filesystem::temp_directory_path() / "profileXXXXXX").string();
    dir_ = mkdtemp(pattern.data());
    path_ = dir_ + "/test.ini";
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  // The stream is a temporary that closes at the end of the statement, so the text is in the file
  // before a profile reads it.
  void WriteFile(const std::string& text) { std::ofstream(path_, std::ios::binary) << text; }
  std::string ReadFile() {
    std::ifstream in(path_, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }

  std::string dir_;
  std::string path_;
};

// The sample mixes the awkward cases: a key above the first header, a comment holding "=", blanks
// inside the brackets, one "\r\n" among "\n" ends, a repeated key and a repeated section.
TEST_F(ProfileFileTest, LookupIgnoresCaseTrimsAndTakesFirstMatch) {
  WriteFile(
      "top=ignored\n"
      "; comment=no\n"
      "[ General ]\n"
      "  Port  =  8080  \r\n"
      "port=9\n"
      "noequals\n"
      "Root=\n"
      "[other]\n"
      "Port=7\n"
      "[GENERAL]\n"
      "Extra=x\n");
  CProfileFile profile(path_);
  ASSERT_TRUE(profile.Read());
  EXPECT_EQ(profile.GetString("general", "PORT", "d"), "8080");
  EXPECT_EQ(profile.GetInt("General", "Port", 1), 8080);
  EXPECT_EQ(profile.GetString("general", "extra", "d"), "x");  // a repeated section is searched too
  EXPECT_EQ(profile.GetString("other", "port", "d"), "7");
  // A key above the first header belongs to no named section, so "General" does not find it.
  EXPECT_EQ(profile.GetString("General", "top", "d"), "d");
  EXPECT_EQ(profile.GetString("General", "; comment", "d"), "d");
  EXPECT_EQ(profile.GetString("General", "noequals", "d"), "d");
  // An empty value is still a value for GetString, unlike a missing key.
  EXPECT_EQ(profile.GetString("General", "Root", "d"), "");
  EXPECT_EQ(profile.GetInt("General", "Root", 5), 5);  // empty value: the default
  EXPECT_EQ(profile.GetString("missing", "Port", "d"), "d");
}

// Covers a number with text after it, text with no number, a negative number, and 2000 characters
// cut to 1023.
TEST_F(ProfileFileTest, NumbersAndLongValues) {
  WriteFile("[s]\na=12abc\nb=abc\nc=-3\nlong=" + std::string(2000, 'v') + "\n");
  CProfileFile profile(path_);
  ASSERT_TRUE(profile.Read());
  EXPECT_EQ(profile.GetInt("s", "a", 1), 12);
  EXPECT_EQ(profile.GetInt("s", "b", 1), 0);
  EXPECT_EQ(profile.GetInt("s", "c", 1), -3);
  EXPECT_EQ(profile.GetString("s", "long", ""), std::string(1023, 'v'));
}

// "PORT" replaces the "Port" line in place and brings its own spelling. "Log" goes in before the
// blank line that ends its section, and "Dir2" is added at the end after a new blank line, with
// "\r\n" throughout.
TEST_F(ProfileFileTest, WritingKeepsOtherLinesAndLineEnds) {
  WriteFile("; settings\r\n[General]\r\nPort=80\r\nRoot=/a\r\n\r\n[Dir1]\r\nDir=/x\r\n");
  CProfileFile profile(path_);
  ASSERT_TRUE(profile.Read());
  EXPECT_TRUE(profile.SetString("general", "PORT", "8080"));
  EXPECT_TRUE(profile.SetString("General", "Log", "0"));
  EXPECT_TRUE(profile.SetString("Dir2", "Dir", "/y"));
  ASSERT_TRUE(profile.Write());
  EXPECT_EQ(ReadFile(),
            "; settings\r\n[General]\r\nPORT=8080\r\nRoot=/a\r\nLog=0\r\n\r\n"
            "[Dir1]\r\nDir=/x\r\n\r\n[Dir2]\r\nDir=/y\r\n");
  // Nothing but the target remains: the temporary file was renamed.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir_), {}), 1);
}

// A profile whose file is missing stays usable: lookups give defaults, and Write creates the file.
TEST_F(ProfileFileTest, MissingFileIsCreatedAndLineBreaksAreRefused) {
  CProfileFile profile(path_);
  EXPECT_FALSE(profile.Read());
  EXPECT_EQ(profile.GetString("General", "Port", "80"), "80");
  // Stored as given, this value would add a section "[Dir9]" with a key of its own.
  EXPECT_FALSE(profile.SetString("General", "Dir", "/x\n[Dir9]\nExec=1"));
  EXPECT_FALSE(profile.SetString("Gen\neral", "Dir", "/x"));
  EXPECT_TRUE(profile.SetString("General", "Port", "81"));
  ASSERT_TRUE(profile.Write());
  // The exact text shows that the refused calls left no line behind, and that a first section gets
  // no blank line above it.
  EXPECT_EQ(ReadFile(), "[General]\nPort=81\n");
}

}  // namespace
