/*
 * Runs MapRequestPath against a small site on disk, with a document root and three aliases of
 * different rights, and compares each field of the result. The fixture writes the settings file
 * and the documents before it loads the settings. The last test needs no site, as it covers the
 * helpers that work on strings alone.
 */
#include "httpserver/server/path_mapping.h"

#include <gtest/gtest.h>

#include <string>

#include "httpserver/server/test_site.h"
#include "httpserver/settings/server_settings.h"

namespace {

// Builds the same site anew for each test, so no test sees files or settings changed by another.
class PathMappingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The aliases cover Exec alone, both rights and neither; Read alone is what the root itself
    // gives.
    site_.Put("zws.ini",
              "[General]\nRoot=" + site_.Path("wwwroot") +
                  "\nDirs=3\n"
                  "[Dir1]\nDir=" + site_.Path("scripts") + "\nAlias=/scripts\nRead=0\nExec=1\n"
                  "[Dir2]\nDir=" + site_.Path("both") + "\nAlias=/both\nRead=1\nExec=1\n"
                  "[Dir3]\nDir=" + site_.Path("none") + "\nAlias=/none\nRead=0\nExec=0\n");
    // Some files are decoys. "scriptsold/a.htm" beside the root is what a bare prefix match of
    // "/scripts" would reach, since its directory plus "old/a.htm" names it. "secret.txt" lies
    // just outside the root, and "docs" holds two default documents to show which one wins.
    for (const char* file :
         {"wwwroot/index.html", "wwwroot/a.txt", "wwwroot/report.exe.txt", "wwwroot/tool.exe",
          "wwwroot/docs/index.htm", "wwwroot/docs/default.html", "wwwroot/scriptsold/a.htm",
          "scriptsold/a.htm", "secret.txt", "scripts/qrv4.exe", "scripts/page.htm",
          "both/run.exe", "both/b.htm", "none/x.txt"}) {
      site_.Put(file, "x");
    }
    // A directory without a default document must come out as not found, not as refused.
    site_.MakeDirectory("wwwroot/empty");
    settings_.Load();
  }

  // Declared before the settings, so it is constructed first and destroyed last.
  CTestSite site_;
  CServerSettings settings_;
};

// The rows go from plain files and directories over PATH_INFO and alias rights to refused paths.
// "/tool.exe" appears twice because only the query differs: without one the program is sent as a
// file, with one it is refused.
TEST_F(PathMappingTest, MapsFilesDirectoriesAndPrograms) {
  struct Case {
    const char* path;
    bool query;
    const char* mapped;  // relative to the site; null: not found
    bool allowed;
    bool cgi;
    const char* path_info;
    // Null where the row leaves the script name unchecked, as the refused paths do.
    const char* script_name;
  } cases[] = {
      {"/", false, "wwwroot/index.html", true, false, "", "/"},
      {"/docs", false, "wwwroot/docs/default.html", true, false, "", "/docs"},
      {"/docs/", false, "wwwroot/docs/default.html", true, false, "", "/docs/"},
      {"/a.txt/more", false, "wwwroot/a.txt", true, false, "/more", "/a.txt"},
      {"/a.txt/", false, "wwwroot/a.txt", true, false, "/", "/a.txt"},
      {"/scripts/qrv4.exe/a/b", false, "scripts/qrv4.exe", true, true, "/a/b",
       "/scripts/qrv4.exe"},
      {"/SCRIPTS/qrv4.exe", true, "scripts/qrv4.exe", true, true, "", "/SCRIPTS/qrv4.exe"},
      {"/scripts/page.htm", false, "scripts/page.htm", false, false, "", "/scripts/page.htm"},
      {"/scriptsold/a.htm", false, "wwwroot/scriptsold/a.htm", true, false, "",
       "/scriptsold/a.htm"},
      {"/report.exe.txt", true, "wwwroot/report.exe.txt", true, false, "", "/report.exe.txt"},
      {"/tool.exe", false, "wwwroot/tool.exe", true, false, "", "/tool.exe"},
      {"/tool.exe", true, "wwwroot/tool.exe", false, false, "", "/tool.exe"},
      {"/both/run.exe", false, "both/run.exe", true, true, "", "/both/run.exe"},
      {"/both/b.htm", false, "both/b.htm", true, false, "", "/both/b.htm"},
      {"/none/x.txt", false, "none/x.txt", false, false, "", "/none/x.txt"},
      {"/nothing/here", false, nullptr, true, false, "", "/nothing/here"},
      {"/empty", false, nullptr, true, false, "", "/empty"},
      {"/a.txt/../../secret.txt", false, nullptr, false, false, "", nullptr},
      {"/../secret.txt", false, nullptr, false, false, "", nullptr},
      {"/docs/..\\x.txt", false, nullptr, false, false, "", nullptr},
      {"/..", false, nullptr, false, false, "", nullptr},
      {"a.txt", false, nullptr, false, false, "", nullptr},
      {"", false, nullptr, false, false, "", nullptr},
      {"/a\x01.txt", false, nullptr, false, false, "", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    CPathMapping mapping = MapRequestPath(settings_, c.path, c.query);
    EXPECT_EQ(mapping.found, c.mapped != nullptr);
    // A null expectation has no path to build, so only the other fields are compared.
    if (c.mapped != nullptr) {
      EXPECT_EQ(mapping.mapped_path, site_.Path(c.mapped));
    }
    EXPECT_EQ(mapping.allowed, c.allowed);
    EXPECT_EQ(mapping.cgi, c.cgi);
    // Checked for failed mappings too: segments peeled off on the way must not show up in the
    // result.
    EXPECT_EQ(mapping.path_info, c.path_info);
    if (c.script_name != nullptr) {
      EXPECT_EQ(mapping.script_name, c.script_name);
    }
  }
}

// The program lies in the alias's directory, yet its PATH_INFO is translated below the document
// root. Without PATH_INFO the value is the bare root.
TEST_F(PathMappingTest, PathTranslatedUsesTheRootEvenUnderAnAlias) {
  CPathMapping mapping = MapRequestPath(settings_, "/scripts/qrv4.exe/a/b", false);
  EXPECT_EQ(mapping.path_translated, site_.Path("wwwroot") + "/a/b");
  EXPECT_EQ(MapRequestPath(settings_, "/a.txt", false).path_translated, site_.Path("wwwroot"));
}

TEST(PathHelpersTest, SplitLastSegmentAndIsExecutable) {
  // The old tail shows that the function overwrites it and does not prepend to it.
  std::string tail = "old", path = "/a/b";
  EXPECT_TRUE(SplitLastSegment(&tail, &path));
  EXPECT_EQ(tail, "/b");
  EXPECT_EQ(path, "/a");
  // With no "/" in the path the search falls back to the last backslash.
  path = "c:\\x\\y";
  EXPECT_TRUE(SplitLastSegment(&tail, &path));
  EXPECT_EQ(tail, "\\y");
  path = "plain";
  EXPECT_FALSE(SplitLastSegment(&tail, &path));
  path = "";
  EXPECT_FALSE(SplitLastSegment(&tail, &path));
  EXPECT_TRUE(IsExecutable("/s/QRV4.EXE"));
  EXPECT_FALSE(IsExecutable("/s/report.exe.txt"));
  // No dot means no extension, even when the whole name is "exe".
  EXPECT_FALSE(IsExecutable("/s/exe"));
}

}  // namespace
