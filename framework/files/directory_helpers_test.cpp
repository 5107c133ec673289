/*
 * Checks the directory helpers against real files, links and modes in a scratch directory made
 * anew for each test that touches the disk. The removal tests look at what is left on disk as well
 * as at the result, because a refused removal may already have taken part of the tree.
 */
#include "framework/files/directory_helpers.h"

#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/files/file_system.h"
#include "store/base/scratch_dir.h"

namespace {

bool Exists(const std::string& path) {
  // lstat looks at the link itself, so a link counts as existing even when its target is gone.
  struct stat st{};
  return lstat(path.c_str(), &st) == 0;
}

TEST(DirectoryHelpers, MakeDirectoryIfMissing) {
  ScratchDir dir;
  std::string path = dir.Path("a");
  EXPECT_FALSE(IsDirectory(path));
  EXPECT_TRUE(MakeDirectoryIfMissing(path));
  EXPECT_TRUE(IsDirectory(path));
  EXPECT_TRUE(MakeDirectoryIfMissing(path));
  EXPECT_FALSE(MakeDirectory(path));
  // The parent "missing" does not exist, and parents are not created.
  EXPECT_FALSE(MakeDirectoryIfMissing(dir.Path("missing/b")));
  ScratchDir::WriteAll(dir.Path("file"), "x");
  EXPECT_FALSE(MakeDirectoryIfMissing(dir.Path("file")));
}

TEST(DirectoryHelpers, RemoveDirectoryTreeRemovesNestedTrees) {
  ScratchDir dir;
  std::string top = dir.Path("12");
  // The empty suffix makes the top itself, and each parent comes before its child, since
  // MakeDirectory creates one level only.
  for (const char* sub : {"", "/3", "/3/45", "/6"}) ASSERT_TRUE(MakeDirectory(top + sub));
  for (const char* file : {"/a", "/3/b", "/3/45/c", "/6/d"}) ScratchDir::WriteAll(top + file, "x");
  std::string cwd = platform::GetCurrentDirectory();
  EXPECT_TRUE(RemoveDirectoryTree(top));
  EXPECT_FALSE(Exists(top));
  EXPECT_EQ(platform::GetCurrentDirectory(), cwd);
  EXPECT_FALSE(RemoveDirectoryTree(top));
}

TEST(DirectoryHelpers, TreeRemovalStopsAtWhatItMayNotRemove) {
  ScratchDir dir;
  std::string top = dir.Path("t");
  ASSERT_TRUE(MakeDirectory(top));
  ScratchDir::WriteAll(top + "/locked", "x");
  // Mode 0444 takes the owner's write permission away, which makes the helper refuse the file
  // before trying to remove it.
  ASSERT_EQ(chmod((top + "/locked").c_str(), 0444), 0);
  EXPECT_FALSE(RemoveDirectoryTree(top));
  EXPECT_TRUE(Exists(top + "/locked"));

  ASSERT_EQ(chmod((top + "/locked").c_str(), 0644), 0);
  ASSERT_TRUE(MakeDirectory(top + "/a.b"));
  ScratchDir::WriteAll(top + "/a.b/inner", "x");
  EXPECT_FALSE(RemoveDirectoryTree(top));  // a.b is passed over, so t stays
  EXPECT_TRUE(Exists(top + "/a.b/inner"));
  EXPECT_FALSE(Exists(top + "/locked"));
  // Passing over "a.b" is no failure for EmptyDirectory; only removing the directory that still
  // holds it fails.
  EXPECT_TRUE(EmptyDirectory(top));
}

TEST(DirectoryHelpers, TreeRemovalNeverFollowsLinks) {
  ScratchDir dir;
  std::string outside = dir.Path("outside");
  ASSERT_TRUE(MakeDirectory(outside));
  ScratchDir::WriteAll(outside + "/keep", "x");
  std::string top = dir.Path("top");
  ASSERT_TRUE(MakeDirectory(top));
  ASSERT_TRUE(MakeDirectory(top + "/sub"));
  ASSERT_EQ(symlink(outside.c_str(), (top + "/sub/link").c_str()), 0);
  ASSERT_EQ(symlink((outside + "/keep").c_str(), (top + "/filelink").c_str()), 0);

  ASSERT_EQ(symlink(top.c_str(), dir.Path("toplink").c_str()), 0);
  EXPECT_FALSE(RemoveDirectoryTree(dir.Path("toplink")));
  // The trailing slash must not turn the refused link into the directory it leads to.
  EXPECT_FALSE(EmptyDirectory(dir.Path("toplink/")));
  EXPECT_TRUE(Exists(top + "/sub/link"));

  EXPECT_TRUE(RemoveDirectoryTree(top));
  EXPECT_FALSE(Exists(top));
  EXPECT_TRUE(Exists(outside + "/keep"));
}

TEST(DirectoryHelpers, ListHtmlFiles) {
  ScratchDir dir;
  std::string page = dir.Path("page") + "/";
  ASSERT_TRUE(MakeDirectory(page));
  // The last three names each break one rule: "menu_c.htm" and "menux" lack the ending,
  // "other.html" the prefix.
  for (const char* name : {"menu_b.html", "Menu_a.HTML", "menu.html", "menu_c.htm", "other.html", "menux"}) {
    ScratchDir::WriteAll(page + name, "x");
  }
  ASSERT_TRUE(MakeDirectory(page + "menu_dir.html"));
  ASSERT_EQ(symlink((page + "menu.html").c_str(), (page + "menu_link.html").c_str()), 0);

  std::vector<std::string> names = {"first"};
  ASSERT_TRUE(ListHtmlFiles(page, "menu", names));
  // "first" stays in front because only the new names are sorted. "menu.html" precedes
  // "Menu_a.HTML" since "." (46) sorts before "_" (95).
  EXPECT_EQ(names, (std::vector<std::string>{"first", "menu.html", "Menu_a.HTML", "menu_b.html",
                                             "menu_link.html"}));
  names.clear();
  ASSERT_TRUE(ListHtmlFiles(dir.Path(""), "page/oth", names));
  EXPECT_EQ(names, (std::vector<std::string>{"other.html"}));
  EXPECT_FALSE(ListHtmlFiles(dir.Path("none/"), "menu", names));
}

TEST(DirectoryHelpers, NoWindowsDirectory) {
  std::string out = "x";
  EXPECT_FALSE(GetWindowsDirectoryText(out));
}

}  // namespace
