// The export on temporary configuration directories: what it writes, the
// bits it keeps, and every error code with its cause, after which the
// directory must be exactly as it was.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "platform/service/web_config_store.h"
#include "vdirsetup/iis_admin.h"
#include "vdirsetup/vdirsetup.h"
#include "vdirsetup/vdirsetup_error.h"

namespace {

// The store keeps the directory `office` under this file name, so a test that plants a file here
// puts it where the lookup will find it.
constexpr char kFile[] = "vdir-office.conf";
// The property lines alone, without the directives a commit adds. The values make both kinds of
// change visible: AccessFlags has the read bit to lose, AuthFlags lacks the anonymous bit, and
// each has a bit set that the set-up must leave alone.
constexpr char kOurs[] =
    "# vdirsetup Name office\n"
    "# vdirsetup AccessFlags 517\n"
    "# vdirsetup AuthFlags 4\n"
    "# vdirsetup Path /srv/old\n";

// A file that cannot be opened or read gives the empty text and no failure, so a test that needs
// the file to exist must compare with something that is not empty.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The stream is a temporary, closed at the end of the statement, so the bytes are in the file
// before the next call opens it. An existing file is replaced.
void WriteFile(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

// Gives each test a temporary root with the configuration directory one level below it. A case may
// therefore remove that directory, put a file in its place or change its mode while the root stays
// for the clean-up. The environment variable is the only link between the fixture and the library.
class VdirsetupTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the final name over the six X in place, so the string must be writable and is
    // read back afterwards.
    std::string pattern = ::testing::TempDir() + "vdirsetup-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    root_ = pattern;
    conf_ = root_ + "/conf";
    ASSERT_EQ(::mkdir(conf_.c_str(), 0755), 0);
    ::setenv("VDIRSETUP_CONF_DIR", conf_.c_str(), 1);
  }
  // The mode is put back before the removal, since a case may leave the directory at 0300 or 0555,
  // where rm run by an ordinary user could not list or delete entries. Where a case has removed
  // the directory, the chmod fails without effect and the root is still deleted.
  void TearDown() override {
    ::unsetenv("VDIRSETUP_CONF_DIR");
    ::chmod(conf_.c_str(), 0755);
    const int removed = std::system(("rm -rf '" + root_ + "'").c_str());
    EXPECT_EQ(removed, 0);
  }

  std::string Path(const std::string& name) const { return conf_ + "/" + name; }

  // Every entry of the configuration directory: its kind, mode and bytes
  // (a link's target), so that a refused call can be shown to change none.
  std::map<std::string, std::string> Snapshot() const {
    std::map<std::string, std::string> entries;
    DIR* dir = ::opendir(conf_.c_str());
    // A directory that is missing, unlistable or really a file counts as having no entries. For
    // the case with mode 0300 the map is empty beforehand, and a file the call had left would
    // appear once the mode is restored.
    if (dir == nullptr) return entries;
    while (dirent* entry = ::readdir(dir)) {
      const std::string name = entry->d_name;
      if (name == "." || name == "..") continue;
      struct stat st{};
      ::lstat(Path(name).c_str(), &st);
      // The mode field holds the kind as well as the permissions, and lstat does not follow links.
      // A link replaced by a regular file with the same bytes would therefore differ.
      std::string description = std::to_string(st.st_mode) + ":";
      if (S_ISLNK(st.st_mode)) {
        // readlink adds no terminating zero, so the array starts zeroed and its last byte is held
        // back.
        char target[256] = {};
        if (::readlink(Path(name).c_str(), target, sizeof target - 1) > 0) description += target;
      } else if (S_ISREG(st.st_mode)) {
        description += ReadFile(Path(name));
      }
      entries[name] = description;
    }
    ::closedir(dir);
    return entries;
  }

  std::string root_;
  std::string conf_;
};

// The first call takes the creating branch and the second the updating one, which also shows that
// the library can read back the file it wrote.
TEST_F(VdirsetupTest, OneNameTwoPathsLeavesOneFileWithTheSecondPath) {
  EXPECT_EQ(create_iis_virtual_directory("office", "/srv/first"), 0);
  EXPECT_EQ(create_iis_virtual_directory("office", "/srv/second dir"), 0);
  const auto entries = Snapshot();
  ASSERT_EQ(entries.size(), 1u);
  ASSERT_EQ(entries.begin()->first, kFile);
  const std::string text = ReadFile(Path(kFile));
  // A new directory inherits read and anonymous access; the set-up turns
  // read off and execute on.
  EXPECT_EQ(text.substr(0, text.find("\n#", text.find("Path"))),
            "# vdirsetup Name office\n"
            "# vdirsetup AccessFlags 4\n"
            "# vdirsetup AuthFlags 1\n"
            "# vdirsetup Path /srv/second dir");
  // The path must reach the generated directives as well as the property line, and the first path
  // must be gone from both.
  EXPECT_NE(text.find("Alias \"/office\" \"/srv/second dir\"\n"), std::string::npos);
  EXPECT_NE(text.find("<Directory \"/srv/second dir\">\n"), std::string::npos);
  EXPECT_EQ(text.find("/srv/first"), std::string::npos);
  struct stat st{};
  ASSERT_EQ(::stat(Path(kFile).c_str(), &st), 0);
  // The mask drops the file type bits, leaving only the permissions.
  EXPECT_EQ(st.st_mode & 07777, 0644u);
}

// Accepted values just inside the limits that the error cases probe from outside: 100 bytes pass
// where 101 are refused, and three dots pass where one or two do not. Blanks, markup characters,
// non-ASCII bytes and a ".." within a path must come out unchanged in the Alias line.
TEST_F(VdirsetupTest, NamesAndPathsAtTheirLimits) {
  const std::string longest(100, 'n');
  for (const auto& [name, path] : std::map<std::string, std::string>{
           {longest, "/"}, {"a.b-c_D9", "/srv/caf\xc3\xa9 & <x>"}, {"...", "/srv/a/../b"}}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(create_iis_virtual_directory(name.c_str(), path.c_str()), 0);
    EXPECT_NE(ReadFile(Path("vdir-" + name + ".conf")).find("Alias \"/" + name + "\" \"" + path + "\""),
              std::string::npos);
  }
}

TEST_F(VdirsetupTest, OnlyTheFourBitsChangeAndOtherPropertiesStay) {
  // The stale Alias shows that the directives are generated anew from the properties, while a
  // property line the set-up does not know is carried over.
  WriteFile(Path(kFile), std::string(kOurs) + "# vdirsetup Comment kept as it is\nAlias \"/stale\" \"/x\"\n");
  // A mode other than the 0644 of a new file, so that keeping the old mode can be told from
  // setting the usual one.
  ASSERT_EQ(::chmod(Path(kFile).c_str(), 0640), 0);
  EXPECT_EQ(create_iis_virtual_directory("office", "/srv/new"), 0);
  const std::string text = ReadFile(Path(kFile));
  // 517 is read, execute and 0x200: read goes, 0x200 stays. AuthFlags 4
  // gains anonymous access.
  EXPECT_EQ(text.substr(0, text.find("\n# The")),
            "# vdirsetup Name office\n"
            "# vdirsetup AccessFlags 516\n"
            "# vdirsetup AuthFlags 5\n"
            "# vdirsetup Path /srv/new\n"
            "# vdirsetup Comment kept as it is");
  EXPECT_EQ(text.find("stale"), std::string::npos);
  struct stat st{};
  ASSERT_EQ(::stat(Path(kFile).c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  // A single entry means that the update left no second file beside the registration.
  EXPECT_EQ(Snapshot().size(), 1u);
}

// One failing call. The defaults let a case state only what it varies, and `setup` receives the
// configuration directory as an argument because its path is new for each case.
struct ErrorCase {
  const char* what;
  int code;
  const char* name = "office";
  const char* path = "/srv/office";
  std::function<void(const std::string& conf)> setup = nullptr;
  bool needs_permissions = false;  // root reads and writes past modes
};

// The text need not be a valid registration: several cases plant one that must be refused.
void Ours(const std::string& conf, const std::string& text) { WriteFile(conf + "/" + kFile, text); }

// The line must occur in the text: otherwise find returns npos and erase throws std::out_of_range.
std::string Without(std::string text, const std::string& line) {
  return text.erase(text.find(line), line.size());
}

// Each case runs in a fresh directory: its setup spoils something, a snapshot is taken, the call
// must return the expected code, and a second snapshot must equal the first.
TEST_F(VdirsetupTest, EveryErrorLeavesTheDirectoryAsItWas) {
  // This line and the next repeat those in kOurs byte for byte, line break included, since Without
  // searches for them there.
  const std::string access = "# vdirsetup AccessFlags 517\n";
  const std::string auth = "# vdirsetup AuthFlags 4\n";
  const std::string head = "# vdirsetup Name office\n";
  // The table keeps only a pointer to these characters, so the string has to outlive it.
  const std::string too_long(101, 'n');
  const ErrorCase cases[] = {
      {"directory missing", 2, "office", "/srv/office",
       [](const std::string& conf) { ::rmdir(conf.c_str()); }},
      {"directory is a file", 2, "office", "/srv/office",
       [](const std::string& conf) {
         ::rmdir(conf.c_str());
         // With a file in the directory's place both snapshots are empty, so the comparison of
         // `conf_` itself is what notices a change.
         WriteFile(conf, "x");
       }},
      {"directory unreadable", 2, "office", "/srv/office",
       [](const std::string& conf) { ::chmod(conf.c_str(), 0300); }, true},
      {"empty name", 12, ""},
      {"name of 101 bytes", 12, too_long.c_str()},
      {"name .", 12, "."},
      {"name ..", 12, ".."},
      {"name with /", 12, "../conf/x"},
      {"name with a blank", 12, "a b"},
      {"name with a line break", 12, "a\nInclude /etc/x"},
      {"name with a quote", 12, "a\"b"},
      {"name not ASCII", 12, "caf\xc3\xa9"},
      {"no name", 12, nullptr},
      {"someone else's file", 4, "office", "/srv/office",
       [](const std::string& conf) { Ours(conf, "Alias /office /srv\n"); }},
      {"an empty file", 4, "office", "/srv/office", [](const std::string& conf) { Ours(conf, ""); }},
      {"our lines below another", 4, "office", "/srv/office",
       [](const std::string& conf) { Ours(conf, std::string("# mine\n") + kOurs); }},
      {"a link to one of ours", 4, "office", "/srv/office",
       [](const std::string& conf) {
         // The link's target is a valid registration, so the refusal is due to the link and not to
         // the contents.
         WriteFile(conf + "/vdir-other.conf", kOurs);
         ::symlink("vdir-other.conf", (conf + "/" + kFile).c_str());
       }},
      {"a directory at the name", 4, "office", "/srv/office",
       [](const std::string& conf) { ::mkdir((conf + "/" + kFile).c_str(), 0755); }},
      {"no AccessFlags", 6, "office", "/srv/office",
       [=](const std::string& conf) { Ours(conf, Without(kOurs, access)); }},
      {"AccessFlags twice", 7, "office", "/srv/office",
       [=](const std::string& conf) { Ours(conf, kOurs + access); }},
      {"no AuthFlags", 9, "office", "/srv/office",
       [=](const std::string& conf) { Ours(conf, Without(kOurs, auth)); }},
      {"AuthFlags twice", 10, "office", "/srv/office",
       [=](const std::string& conf) { Ours(conf, head + auth + access + auth); }},
      {"AccessFlags not a number", 13, "office", "/srv/office",
       [=](const std::string& conf) { Ours(conf, head + auth + "# vdirsetup AccessFlags read\n"); }},
      {"AccessFlags past int32", 13, "office", "/srv/office",
       [=](const std::string& conf) { Ours(conf, head + auth + "# vdirsetup AccessFlags 2147483648\n"); }},
      {"AccessFlags with a sign", 13, "office", "/srv/office",
       [=](const std::string& conf) { Ours(conf, head + auth + "# vdirsetup AccessFlags +5\n"); }},
      {"AccessFlags empty", 13, "office", "/srv/office",
       [=](const std::string& conf) { Ours(conf, head + auth + "# vdirsetup AccessFlags\n"); }},
      {"AuthFlags in hex", 13, "office", "/srv/office",
       [=](const std::string& conf) { Ours(conf, head + access + "# vdirsetup AuthFlags 0x1\n"); }},
      {"relative path", 13, "office", "srv/office"},
      {"empty path", 13, "office", ""},
      {"path with a line break", 13, "office", "/srv\nAlias /etc /etc"},
      {"path with a quote", 13, "office", "/srv/\" \"/etc"},
      {"path ending in a backslash", 13, "office", "/srv\\"},
      {"path with a variable", 13, "office", "/srv/${HOME}"},
      {"path with a wildcard", 13, "office", "/srv/*"},
      {"no path", 13, "office", nullptr},
      {"an existing file on a path refused", 13, "office", "srv",
       [](const std::string& conf) { Ours(conf, kOurs); }},
      {"our file past 1 MiB", 13, "office", "/srv/office",
       [](const std::string& conf) { Ours(conf, kOurs + std::string(1 << 20, '#')); }},
      {"unreadable file at the name", 13, "office", "/srv/office",
       [](const std::string& conf) {
         // The contents are valid, so the mode alone causes the failure.
         Ours(conf, kOurs);
         ::chmod((conf + "/" + kFile).c_str(), 0);
       },
       true},
      {"directory not writable", 13, "office", "/srv/office",
       [](const std::string& conf) { ::chmod(conf.c_str(), 0555); }, true},
  };
  for (const ErrorCase& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.needs_permissions && ::geteuid() == 0) continue;
    // The fixture's own steps are run by hand to swap the directory between cases. The first round
    // discards the one made by the framework, and the last one made here is removed by the
    // framework's final TearDown.
    TearDown();
    SetUp();
    if (c.setup) c.setup(conf_);
    // Taken after the setup, so that only changes made by the call count.
    const auto before = Snapshot();
    const std::string conf_before = ReadFile(conf_);
    EXPECT_EQ(create_iis_virtual_directory(c.name, c.path), c.code);
    ::chmod(conf_.c_str(), 0755);  // to read it back
    // The snapshot covers the entries but not the mode of the directory itself, so restoring 0755
    // just before does not disturb the comparison.
    EXPECT_EQ(Snapshot(), before);
    EXPECT_EQ(ReadFile(conf_), conf_before);
  }
}

TEST_F(VdirsetupTest, AFailingWriteIsUnknown) {
  // Not even root may create files in /proc: the commit's first write fails.
  ::setenv("VDIRSETUP_CONF_DIR", "/proc/self", 1);
  // The directory opens and holds no such name, so lookup, creation and setters all pass, and the
  // failure arises in the commit, where it becomes 13 and not 2.
  EXPECT_EQ(create_iis_virtual_directory("office", "/srv/office"), 13);
}

// Takes the export's steps one at a time, because the export gives no opening between its lookup
// and its commit in which to plant a file.
TEST_F(VdirsetupTest, ANameTakenBeforeTheCommitIsLeftToItsTaker) {
  CIisAdmin admin;
  auto container = admin.GetRootContainer();
  ASSERT_EQ(admin.GetVirtualDirectory(*container, "office"), nullptr);
  auto directory = admin.CreateVirtualDirectory(*container, "office");
  admin.SetExecuteAccess(*directory, true);
  admin.SetPath(*directory, "/srv/office");
  WriteFile(Path(kFile), kOurs);  // another installer was quicker
  const auto before = Snapshot();
  try {
    admin.Commit(*directory);
    // Reached only when the commit does not throw; without it a silent overwrite would skip the
    // checks in the handler.
    ADD_FAILURE() << "the commit overwrote another process's file";
  } catch (const VdirsetupError& error) {
    EXPECT_EQ(error.code(), 3);
    EXPECT_STREQ(error.what(), "VIRTUAL_DIRECTORY_ALREADY_EXISTS");
  }
  EXPECT_EQ(Snapshot(), before);
}

TEST_F(VdirsetupTest, EachCallReadsTheDirectoryAfresh) {
  EXPECT_EQ(create_iis_virtual_directory("office", "/srv/office"), 0);
  const std::string other = root_ + "/other";
  ASSERT_EQ(::mkdir(other.c_str(), 0755), 0);
  ::setenv("VDIRSETUP_CONF_DIR", other.c_str(), 1);
  EXPECT_EQ(create_iis_virtual_directory("office", "/srv/office"), 0);
  // GetIisAdmin makes another object here, so this shows what a new object reads. That the export
  // itself wrote to the second directory is shown by the file checked next.
  EXPECT_EQ(GetIisAdmin().directory(), other);
  EXPECT_NE(ReadFile(other + "/" + kFile), "");
  ::unsetenv("VDIRSETUP_CONF_DIR");
  // Making the object opens nothing, so the system's real configuration directory is only named
  // here and not touched.
  EXPECT_EQ(GetIisAdmin().directory(), platform::kDefaultWebConfigDirectory);
}

TEST(VdirsetupErrorTest, NamesFollowTheCodes) {
  EXPECT_STREQ(VdirsetupError(2).what(), "MATABASE_OBJECT_UNAVAILABLE");
  EXPECT_STREQ(VdirsetupError(12).what(), "ADS_BAD_PARAMETER");
  // 14 is the first code past the table and -1 the last one before it; both become 13.
  EXPECT_EQ(VdirsetupError(14).code(), 13);
  EXPECT_STREQ(VdirsetupError(-1).what(), "UNKNOWN");
  EXPECT_STREQ(VdirsetupErrorName(0), "COM Initialize failed");
}

// The directives the four bits give; the export always writes the first
// row, which tests/vdirsetup_apache_test.sh runs under Apache.
TEST_F(VdirsetupTest, TheRulesFollowTheFourBits) {
  struct Row {
    const char* access;
    const char* auth;
    const char* options;
    const char* rules;  // the files' rule, then the programs'
  };
  // The last row checks that other bits, the sign bit included, do not disturb the result:
  // -2147483644 is 0x80000004, so only execute counts, and -1 has every bit set, anonymous among
  // them. Without execute, as in the third row, ExecCGI and the programs' rule are both absent.
  const Row rows[] = {
      {"4", "1", "FollowSymLinks ExecCGI", "all denied|method GET POST"},
      {"7", "1", "FollowSymLinks ExecCGI", "all granted|all granted"},
      {"1", "1", "FollowSymLinks", "method GET POST"},
      {"5", "0", "FollowSymLinks ExecCGI", "all denied|all denied"},
      {"-2147483644", "-1", "FollowSymLinks ExecCGI", "all denied|method GET POST"},
  };
  // The store is used directly, since the export would turn every row into the first.
  platform::WebConfigStore store;
  ASSERT_TRUE(store.Open(conf_));
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.access) + " " + row.auth);
    std::unique_ptr<platform::WebVirtualDirectory> directory;
    // The name comes from the access value, giving d4, d7 and so on. These values must stay
    // distinct, or a row would meet the file of an earlier one.
    ASSERT_EQ(store.Create(std::string("d") + row.access, &directory), platform::WebConfigStatus::kOk);
    ASSERT_EQ(directory->Put("AccessFlags", row.access), platform::WebConfigStatus::kOk);
    ASSERT_EQ(directory->Put("AuthFlags", row.auth), platform::WebConfigStatus::kOk);
    ASSERT_EQ(directory->Put("Path", "/srv/x"), platform::WebConfigStatus::kOk);
    ASSERT_EQ(directory->Commit(), platform::WebConfigStatus::kOk);
    std::istringstream text(ReadFile(Path("vdir-d" + std::string(row.access) + ".conf")));
    std::string line, options, rules;
    bool loads_cgi = false;
    while (std::getline(text, line)) {
      // Leading blanks are cut first, so that directives indented inside a section match the
      // prefixes below.
      const size_t start = line.find_first_not_of(' ');
      if (start == std::string::npos) continue;
      line.erase(0, start);
      // Both prefixes, "Options " and "Require ", are 8 characters long.
      if (line.starts_with("Options ")) options = line.substr(8);
      // The rules are joined in file order, so "Require all denied" followed by "Require method
      // GET POST" gives "all denied|method GET POST".
      if (line.starts_with("Require ")) rules += (rules.empty() ? "" : "|") + line.substr(8);
      if (line == "LoadModule cgid_module /usr/lib/apache2/modules/mod_cgid.so") loads_cgi = true;
    }
    EXPECT_EQ(options, row.options);
    EXPECT_EQ(rules, row.rules);
    // The module line is expected in every row, even in the one without execute access.
    EXPECT_TRUE(loads_cgi);
  }
}

}  // namespace
