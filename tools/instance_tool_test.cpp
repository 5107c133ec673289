// odbtool init, adduser and addgroup: a fresh instance as a request finds
// it, checked through odbtool dump.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "store/base/md5_hex.h"
#include "store/base/scratch_dir.h"
#include "tools/odbtool_run.h"

namespace {

// Each test gets its own ScratchDir, and the instance path inside it does not exist until the test
// runs odbtool init. The tests depend on this: the object ids they expect are the ones given out
// in a new instance.
class InstanceToolTest : public ::testing::Test {
 protected:
  // The path is quoted because RunOdbtool takes the whole command line as one string, where a path
  // with a space would otherwise split into two words.
  std::string Instance() const { return "'" + dir_.Path("instance") + "'"; }
  // This path is not quoted, since it also goes to file functions; a caller that puts it on a
  // command line adds the quotes.
  std::string Data(const char* file) const { return dir_.Path("instance/qrv4v2/data/") + file; }
  // Each text is searched for on its own from the start of the output, so neither order nor line
  // ends are checked: "child Users -> 4" would also be found in "child Users -> 40". EXPECT lets
  // one run report all the missing texts.
  static void ExpectLines(const std::string& out, std::initializer_list<const char*> lines) {
    for (const char* line : lines) {
      EXPECT_NE(out.find(line), std::string::npos) << line << "\n" << out;
    }
  }
  ScratchDir dir_;
};

TEST_F(InstanceToolTest, InitLaysOutDirectoriesAndDatabases) {
  const OdbtoolResult init = RunOdbtool("init " + Instance());
  ASSERT_EQ(init.status, 0);
  // A random administrator password, shown once and kept as its digest.
  const std::string shown = "administrator password ";
  // rfind with position 0 can match only at the very start, so nothing may be printed before this
  // text.
  ASSERT_EQ(init.out.rfind(shown, 0), 0u) << init.out;
  const std::string password = init.out.substr(shown.size(), 16);
  // 17 is the 16 password characters and one more to end the line; a longer output would mean that
  // init printed something else too.
  EXPECT_EQ(init.out.size(), shown.size() + 17);
  std::string digest;
  GetMD5Hex(digest, password.data(), static_cast<int32_t>(password.size()));
  EXPECT_EQ(ScratchDir::ReadAll(Data("admin")), digest + "\r\n");
  // The permissions are compared as a whole, so an additional bit for group or others fails the
  // test: the file must be 0600 and the data directory 0700.
  EXPECT_EQ(std::filesystem::status(Data("admin")).permissions(),
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
  EXPECT_EQ(std::filesystem::status(dir_.Path("instance/qrv4v2/data")).permissions(),
            std::filesystem::perms::owner_all);
  for (const char* directory : {"qrv4v2/data/personal", "qrv4v2/file", "qrv4v2/module", "locale"}) {
    EXPECT_TRUE(std::filesystem::is_directory(dir_.Path("instance/") + directory)) << directory;
  }
  // Every module of the build is switched on, the others are not.
  for (const char* module : {"Basic", "Project", "WorkFlow", "Report"}) {
    EXPECT_TRUE(std::filesystem::is_regular_file(dir_.Path("instance/qrv4v2/module/") + module))
        << module;
  }
  for (const char* module : {"Pocket", "Smart"}) {
    EXPECT_FALSE(std::filesystem::exists(dir_.Path("instance/qrv4v2/module/") + module))
        << module;
  }
  const OdbtoolResult office = RunOdbtool("dump '" + Data("office.odb") + "'");
  ASSERT_EQ(office.status, 0) << office.out;
  // The ids are part of the layout: 2 to 7 go to these children in this order, which leaves 8 for
  // the first user added.
  ExpectLines(office.out, {"child Office -> 2", "child Config -> 3", "child Users -> 4",
                           "child Groups -> 5", "child Facilities -> 6",
                           "child FacilityGroups -> 7", "class Users", "class Groups",
                           "list count 0"});
  const struct {
    const char* file;
    const char* child;
  } modules[] = {{"calendar.odb", "Calendar"}, {"cabinet.odb", "Cabinet"},
                 {"forum.odb", "Forum"},       {"message.odb", "Message"},
                 {"address.odb", "Address"},   {"project.odb", "Project"},
                 {"workflow.odb", "WorkFlow"}, {"biz.odb", "Biz"},
                 {"report.odb", "Report"}};
  for (const auto& module : modules) {
    const OdbtoolResult dump = RunOdbtool("dump '" + Data(module.file) + "'");
    ASSERT_EQ(dump.status, 0) << module.file;
    // Each module's database has its own root child, and that child is object 2 as in office.odb.
    EXPECT_NE(dump.out.find(std::string("child ") + module.child + " -> 2"), std::string::npos)
        << dump.out;
  }

  // A second init keeps what is there, the administrator password and a
  // module switched off too.
  ASSERT_EQ(RunOdbtool("adduser " + Instance() + " alice Alice").status, 0);
  // A module is switched on by a file of its name, so removing the file is how it is switched off.
  std::filesystem::remove(dir_.Path("instance/qrv4v2/module/Project"));
  const std::string admin = ScratchDir::ReadAll(Data("admin"));
  const OdbtoolResult again = RunOdbtool("init " + Instance());
  ASSERT_EQ(again.status, 0);
  EXPECT_EQ(again.out, "") << "no new password";
  EXPECT_EQ(ScratchDir::ReadAll(Data("admin")), admin);
  EXPECT_FALSE(std::filesystem::exists(dir_.Path("instance/qrv4v2/module/Project")));
  // The user added between the two runs must still be there, which shows that init did not lay out
  // office.odb anew.
  EXPECT_NE(RunOdbtool("dump '" + Data("office.odb") + "'").out.find("\"alice\""),
            std::string::npos);
}

// Each built module is switched on once: in a new instance, in one laid out
// before switches were written, and when a newer build brings it; never
// again after the administrator switched it off.
// `odbtool check` says what a request would refuse or miss, and exits 1.
TEST_F(InstanceToolTest, CheckNamesTheSettingsAndTheLayoutsFaults) {
  // Nothing has been laid out yet, so the check must report the missing database and name odbtool
  // init as the remedy.
  const OdbtoolResult empty = RunOdbtool("check " + Instance());
  EXPECT_EQ(empty.status, 1);
  // The message is matched in pieces because the scratch path inside it differs from run to run.
  ExpectLines(empty.out, {"error: the database ", "/qrv4v2/data/office.odb is missing (ENOENT",
                          ": odbtool init ", "fault(s); requests would fail"});
  ASSERT_EQ(RunOdbtool("init " + Instance()).status, 0);
  std::filesystem::create_directories(dir_.Path("instance/qrv4v2/page"));
  ScratchDir::WriteAll(dir_.Path("instance/qrv4v2/page/QVIndex.html"), "<p>x</p>\n");
  // copy_file takes over the attributes with the contents, so qrv4.exe is executable like its
  // source.
  std::filesystem::copy_file("/bin/true", dir_.Path("instance/qrv4.exe"));
  const OdbtoolResult sound = RunOdbtool("check " + Instance());
  EXPECT_EQ(sound.status, 0) << sound.out;
  ExpectLines(sound.out, {"qrv4.ini and the layout are sound"});

  ScratchDir::WriteAll(dir_.Path("instance/qrv4.ini"), "ErrorLogSize = 10MB\nErorLogFiles = 3\n");
  std::filesystem::remove(Data("forum.odb.mrr"));
  const OdbtoolResult faults = RunOdbtool("check " + Instance());
  EXPECT_EQ(faults.status, 1);
  ExpectLines(faults.out, {"warning: ", "qrv4.ini line 2: ErorLogFiles=3 is no setting",
                           "error: ", "qrv4.ini line 1: ErrorLogSize=10MB is not a whole number",
                           "the mirror ", "forum.odb.mrr is missing", "2 fault(s)"});
}

TEST_F(InstanceToolTest, ModuleSwitchesAreAddedOnceForEachBuiltModule) {
  const std::string module = dir_.Path("instance/qrv4v2/module/");
  ASSERT_EQ(RunOdbtool("init " + Instance()).status, 0);
  // The record lists the modules that init has offered so far, whether or not they are still
  // switched on, one to a line in alphabetical order.
  EXPECT_EQ(ScratchDir::ReadAll(module + ".offered"), "Basic\nProject\nReport\nWorkFlow\n");
  // Laid out by a build that did not know "Report" yet, and switched off
  // "Project" since.
  ScratchDir::WriteAll(module + ".offered", "Basic\nProject\nWorkFlow\n");
  // Report now lacks both its switch and its entry in the record, so init takes it for new and
  // switches it on. Project lacks only the switch, so init takes it as switched off and leaves it.
  std::filesystem::remove(module + "Report");
  std::filesystem::remove(module + "Project");
  ASSERT_EQ(RunOdbtool("init " + Instance()).status, 0);
  EXPECT_TRUE(std::filesystem::is_regular_file(module + "Report"));
  EXPECT_FALSE(std::filesystem::exists(module + "Project"));
  // Laid out before the record, with the switches written then: they stand.
  std::filesystem::remove(module + ".offered");
  // Without a record, init goes by the switches that exist: Basic and Report are there, so the
  // missing WorkFlow and Project count as switched off. The record is then written with all four
  // names, which keeps them off in later runs.
  std::filesystem::remove(module + "WorkFlow");
  ASSERT_EQ(RunOdbtool("init " + Instance()).status, 0);
  EXPECT_FALSE(std::filesystem::exists(module + "WorkFlow"));
  EXPECT_FALSE(std::filesystem::exists(module + "Project"));
  EXPECT_EQ(ScratchDir::ReadAll(module + ".offered"), "Basic\nProject\nReport\nWorkFlow\n");
}

TEST_F(InstanceToolTest, UsersAndGroupsAreLaidOutAsTheOfficeKeepsThem) {
  ASSERT_EQ(RunOdbtool("init " + Instance()).status, 0);
  // The file ends in a line end, yet the digest expected below is that of "s3cret" alone, so
  // adduser must drop the line end.
  ScratchDir::WriteAll(dir_.Path("password"), "s3cret\n");
  const OdbtoolResult alice =
      RunOdbtool("adduser " + Instance() + " alice 'Alice Archer' --password-file '" +
                 dir_.Path("password") + "'");
  ASSERT_EQ(alice.status, 0) << alice.out;
  EXPECT_EQ(alice.out, "user 8 alice\n");

  // Without a password file the user gets a random password, shown once.
  const OdbtoolResult bob = RunOdbtool("adduser " + Instance() + " bob Bob");
  ASSERT_EQ(bob.status, 0) << bob.out;
  const size_t shown = bob.out.find("password ");
  ASSERT_NE(shown, std::string::npos) << bob.out;
  // 9 is the length of "password ", so the 16 characters after it are the password. A shorter one
  // would bring the line end into this piece, which the next check catches.
  const std::string bob_password = bob.out.substr(shown + 9, 16);
  EXPECT_EQ(bob_password.find_first_of(" \n"), std::string::npos);

  ASSERT_EQ(RunOdbtool("adduser " + Instance() + " yamada '山田 太郎'").status, 0);
  ASSERT_EQ(RunOdbtool("addgroup " + Instance() + " Sales alice bob").status, 0);
  // These four calls must fail and also leave nothing behind: the dump below still counts three
  // users, 8 to 10.
  EXPECT_NE(RunOdbtool("adduser " + Instance() + " alice Again").status, 0) << "account taken";
  EXPECT_NE(RunOdbtool("addgroup " + Instance() + " Sales").status, 0) << "name taken";
  EXPECT_NE(RunOdbtool("addgroup " + Instance() + " Other nobody").status, 0);
  ScratchDir::WriteAll(dir_.Path("long"), std::string(65, 'x'));
  EXPECT_NE(RunOdbtool("adduser " + Instance() + " carol Carol --password-file '" +
                       dir_.Path("long") + "'")
                .status,
            0);

  std::string alice_digest, bob_digest;
  // The length -1 makes GetMD5Hex read up to the terminating zero.
  GetMD5Hex(alice_digest, "s3cret", -1);
  GetMD5Hex(bob_digest, bob_password.c_str(), -1);
  const OdbtoolResult dump = RunOdbtool("dump '" + Data("office.odb") + "'");
  ASSERT_EQ(dump.status, 0);
  // These strings are named because ExpectLines takes bare pointers, which must stay valid during
  // the call.
  const std::string alice_md5 = "property _md5 = wtext \"" + alice_digest + "\"";
  const std::string bob_md5 = "property _md5 = wtext \"" + bob_digest + "\"";
  // Object 4 is the Users child from the layout, and its list holds the users in the order they
  // were added. The two relation lines name each other as partners, which ties users and groups
  // together in both directions.
  ExpectLines(dump.out,
              {"object 4 handle", "list count 3\n      member 8\n      member 9\n      member 10",
               "object 8 handle", "class User", "property Account = wtext \"alice\"",
               "property Name = wtext \"Alice Archer\"", alice_md5.c_str(), bob_md5.c_str(),
               "property Name = wtext \"山田 太郎\"",
               "relation Groups -> 13 partner Users kind 3", "class Group",
               "property Name = wtext \"Sales\"", "relation Users -> 12 partner Groups kind 3"});
  // The group's relation holds both users; each user's holds the group.
  const size_t group_relation = dump.out.find("object 12 handle");
  ASSERT_NE(group_relation, std::string::npos);
  // The first "list count" after the header of object 12 belongs to that object. The comparison
  // covers the count and both members in order, so a third member or another order fails. If no
  // list followed, compare would throw and fail the test.
  EXPECT_EQ(dump.out.compare(dump.out.find("list count", group_relation),
                             std::string("list count 2\n      member 8\n      member 9").size(),
                             "list count 2\n      member 8\n      member 9"),
            0)
      << dump.out;
}

}  // namespace
