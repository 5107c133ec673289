// User administration inside a request: the user and group commands, the
// primary group, deletion, the sorted lists and both CSV imports.
#include "modules/admin/user_commands.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "framework/groupware/module_test_support.h"
#include "framework/office/admin_access.h"
#include "modules/admin/office_users.h"
#include "platform/files/file.h"
#include "store/base/md5_hex.h"
#include "store/objects/object_collection.h"
#include "store/objects/persistent_object.h"
#include "store/objects/store_object.h"
#include "store/records/store_access.h"
#include "store/values/errors.h"

namespace {

// The tests start a new request between commands, so that they check what was stored and not what
// an earlier request still held in memory. Objects fetched before NewAdminRequest have to be
// fetched again after it.
class UserCommandsTest : public ModuleTest {
 protected:
  void SetUp() override {
    ModuleTest::SetUp();
    // This user is in the office from the start, which is why "Root" turns up in the sorted lists
    // although no test there adds it.
    admin_user_ = AddOfficeUser("root", "Root");
    NewAdminRequest();
  }
  // Write access and the given password belong to one request, so both are set again each time. A
  // test that needs one of them missing calls NewRequest itself.
  void NewAdminRequest() {
    NewRequest();
    root_->GetOfficeEntry().open_mode = CDatabaseEntry::kWritable;
    Admin().AssumePasswordGiven();
  }
  CAdminAccess& Admin() { return *static_cast<CAdminAccess*>(root_->GetObject("QVAdmin")); }
  CValue Run(const char* command) { return RunModuleCommand("User", command, {}); }
  // Gives the thrown error code, or 0 when the command ran through.
  int Error(const char* command) {
    return ErrorOf([&] { Run(command); });
  }
  CObjectCollection* Users() { return GetObjectCollection(root_->GetObject("Users")); }
  CObjectCollection* Groups() { return GetObjectCollection(root_->GetObject("Groups")); }
  // Null when no user has the account; tests use that to show that an import line made no user.
  CScriptObject* UserNamed(const std::string& account) {
    return GetMemberObject(root_->GetObject("Users"), account.c_str(), "Account");
  }
  CStoreObject* Generic(CScriptObject* object) {
    return static_cast<CStoreObject*>(object->GetInterface(kInterfaceNamedLists));
  }
  CObjectCollection* Relation(CScriptObject* owner, const char* name) {
    return GetObjectCollection(Generic(owner)->GetRelation(name));
  }
  // Answers 0 for a user without a primary group, the same number that SetUserGroup takes to clear
  // it.
  int32_t PrimaryGroup(CScriptObject* user) {
    CPersistentObject* group = Generic(user)->GetRelation("Group");
    return group ? group->GetId() : 0;
  }
  // The form of the stored "_md5" property, so a test can tell which password a user has without
  // signing in.
  static std::string Md5(const std::string& text) {
    std::string hex;
    GetMD5Hex(hex, text.data(), static_cast<int32_t>(text.size()));
    return hex;
  }
  int32_t AddGroup(const std::string& name) {
    Params({{"Name", name}});
    const int32_t id = Run("AddGroup").AsInt();
    // Params adds to the parameters already there, so without this the "Name" would still be in
    // the request for the test's next command.
    ClearRequest();
    return id;
  }
  // Puts a file where an upload would have left it, so an import can run without a POST. Binary
  // mode keeps the "\r\n" line ends as written.
  void WriteStoredFile(const std::string& name, const std::string& contents) {
    std::filesystem::create_directories(instance_ + "/qrv4v2/file/Office");
    std::ofstream(instance_ + "/qrv4v2/file/Office/" + name, std::ios::binary) << contents;
  }

  int32_t admin_user_ = 0;
};

TEST_F(UserCommandsTest, AddChecksNamesPasswordsAndAccounts) {
  // The order of the cases matters: the second "dana" is refused with 14101 because the first was
  // added. An empty account may occur twice, so both of those cases succeed. Passwords that differ
  // give 10203, while one that is too long or missing gives 10201.
  struct Case {
    const char* account;
    const char* password;
    const char* retype;
    int error;
  } cases[] = {
      {"dana", "pw1", "pw1", 0},
      {"dana", "pw1", "pw1", 14101},
      {"", "x", "x", 0},
      {"", "x", "x", 0},
      {"eli", "pw1", "pw2", 10203},
      {"eli", std::string(65, 'a').c_str(), std::string(65, 'a').c_str(), 10201},
      {"eli", "pw", nullptr, 10201},
  };
  const std::string long_password(65, 'a');
  for (const Case& c : cases) {
    NewAdminRequest();
    Params({{"Name", "Someone"}, {"Account", c.account}});
    const std::string password = c.error == 10201 && c.retype ? long_password : c.password;
    Params({{"Password", password}});
    // A null retype leaves the parameter out altogether, which is not the same as sending it
    // empty: UserFields refuses the request before a user is made.
    if (c.retype != nullptr) Params({{"Retype", c.error == 10201 ? long_password : c.retype}});
    EXPECT_EQ(Error("Add"), c.error) << c.account << " " << c.error;
  }
  NewAdminRequest();
  // A name of blanks alone counts as no name. The empty password is not the reason for the
  // refusal, as the last case below, with a proper name, gets past it.
  Params({{"Name", "  "}, {"Password", ""}, {"Retype", ""}});
  EXPECT_EQ(Error("Add"), 10204);
  NewAdminRequest();
  // A primary group that does not exist is an error, unlike an unknown "GID", which Modify passes
  // over in the next test.
  Params({{"Name", "X"}, {"Password", ""}, {"Retype", ""}, {"FirstGID", "9999"}});
  EXPECT_EQ(Error("Add"), 501);
}

// Follows one user through a primary group that is set, changed, replaced by a group of the user's
// own, cleared and finally deleted. Both sides of each office group relation are looked at,
// because a change has to reach the user and the group.
TEST_F(UserCommandsTest, GroupsAndThePrimaryGroup) {
  const int32_t sales = AddGroup("Sales");
  const int32_t support = AddGroup("Support");
  Params({{"Name", "Dana"}, {"Account", "dana"}, {"Password", "pw1"}, {"Retype", "pw1"},
          {"FirstGID", std::to_string(sales)}, {"GID", std::to_string(sales)}});
  const int32_t dana = Run("Add").AsInt();
  NewAdminRequest();
  CScriptObject* user = Users()->Get(dana);
  EXPECT_EQ(PrimaryGroup(user), sales);
  EXPECT_TRUE(Relation(Groups()->Get(sales), "Users")->Contains(dana));
  // "Tops" lists the users whose primary group this is, while "Users" lists the members; Dana is
  // in both because "Sales" was sent as "FirstGID" and as "GID".
  EXPECT_TRUE(Relation(Groups()->Get(sales), "Tops")->Contains(dana));

  // Modify keeps its own account and the password behind the placeholders;
  // ids that name no group are passed over.
  Params({{"ID", std::to_string(dana)}, {"Name", "Dana"}, {"Account", "dana"},
          {"Password", "***************"}, {"Retype", "---------------"},
          {"FirstGID", std::to_string(support)}, {"GID", std::to_string(support)}, {"GID", "9999"}});
  EXPECT_EQ(Error("Modify"), 0);
  NewAdminRequest();
  user = Users()->Get(dana);
  // The placeholders differ from each other and are still accepted, and the hash is that of the
  // first password.
  EXPECT_STREQ(user->GetProperty("_md5").AsText(), Md5("pw1").c_str());
  EXPECT_EQ(PrimaryGroup(user), support);
  EXPECT_FALSE(Relation(Groups()->Get(sales), "Tops")->Contains(dana));
  // Modify replaces the set of groups: "Sales" was not sent again, so Dana is no longer a member.
  EXPECT_FALSE(Relation(Groups()->Get(sales), "Users")->Contains(dana));
  EXPECT_TRUE(Relation(user, "Groups")->Contains(support));

  // One of the user's own groups is a primary group one-way.
  CScriptObject* own = GetChildObject(user, "MyGroups", kInterfaceObjectCollection, "MyGroups");
  CScriptObject* mine = CreateObjectIn("MyGroup", own);
  ASSERT_TRUE(GetObjectCollection(own)->Add(mine));
  // Setting the same group twice must leave it in place, and 0 must clear it, whether or not the
  // group is one of the office's.
  admin::SetUserGroup(user, mine->GetId());
  EXPECT_EQ(PrimaryGroup(user), mine->GetId());
  admin::SetUserGroup(user, mine->GetId());
  EXPECT_EQ(PrimaryGroup(user), mine->GetId());
  admin::SetUserGroup(user, 0);
  EXPECT_EQ(PrimaryGroup(user), 0);
  // Kept as text, because the object belongs to the request that ends on the next line.
  const std::string own_id = std::to_string(mine->GetId());
  NewAdminRequest();
  // Dana's own group is no group of the office, so a new user cannot have it as primary group.
  Params({{"Name", "Eli"}, {"Password", ""}, {"Retype", ""}, {"FirstGID", own_id}});
  EXPECT_EQ(Error("Add"), 501);

  // A deleted group keeps its fields under Config/DeleteGroups.
  NewAdminRequest();
  Params({{"GID", std::to_string(support)}});
  Run("DeleteGroup");
  NewAdminRequest();
  EXPECT_FALSE(Groups()->Contains(support));
  CObjectCollection* deleted =
      GetObjectCollection(root_->GetObject("Config")->GetObject("DeleteGroups"));
  ASSERT_NE(deleted, nullptr);
  // The kept copy is found under the id the group had while it was in use.
  EXPECT_STREQ(deleted->Get(support)->GetProperty("Name").AsText(), "Support");
  EXPECT_FALSE(Relation(Users()->Get(dana), "Groups")->Contains(support));
  // Deleting the group cleared it from its former members as well, both from their groups and as
  // primary group.
  EXPECT_EQ(PrimaryGroup(Users()->Get(dana)), 0);
}

TEST_F(UserCommandsTest, DeletionOfOneselfAndOfEverybody) {
  Params({{"Name", "Dana"}, {"Account", "dana"}, {"Password", ""}, {"Retype", ""}});
  const int32_t dana = Run("Add").AsInt();
  NewAdminRequest();
  LogIn(dana);
  // Asking for "Personal" while Dana is signed in makes her personal database, which the deletion
  // further down has to remove.
  ASSERT_NE(root_->GetObject("Personal"), nullptr);
  NewAdminRequest();
  const std::string personal = instance_ + "/qrv4v2/data/personal/" + std::to_string(dana) + ".odb";
  ASSERT_TRUE(platform::PathExists(personal));

  // A named administrator cannot delete themself.
  Admin().Load();
  // The list of administrators is emptied and filled with exactly these two, so the refusal that
  // follows comes from Dana being a named administrator who deletes herself.
  Admin().Reset();
  Admin().AddId(dana);
  Admin().AddId(admin_user_);
  Admin().Save();
  NewAdminRequest();
  LogIn(dana);
  Params({{"ID", std::to_string(dana)}});
  EXPECT_EQ(Error("Delete"), 14104);
  NewAdminRequest();
  // The other administrator may delete Dana, which shows that 14104 depends on who is signed in
  // and not on the user to be deleted.
  LogIn(admin_user_);
  Params({{"ID", std::to_string(dana)}});
  Run("Delete");
  NewAdminRequest();
  EXPECT_FALSE(Users()->Contains(dana));
  EXPECT_FALSE(platform::PathExists(personal));
  LogIn(admin_user_);
  Params({{"ID", std::to_string(dana)}});
  // The same id a second time names nobody and is an error, not a deletion that quietly does
  // nothing.
  EXPECT_EQ(Error("Delete"), 501);

  NewAdminRequest();
  LogIn(admin_user_);
  Run("DeleteAll");
  // Looked at before the next request begins: the administrator was among the deleted, so the
  // running request must have no current user left.
  EXPECT_EQ(root_->GetCurrentUser(), nullptr);
  NewAdminRequest();
  EXPECT_EQ(Users()->GetCount(), 0);
  Admin().Load();
  // The named administrators went with the users, and the access list has "All" set afterwards.
  EXPECT_FALSE(Admin().GetProperty("All").IsEmpty());
}

TEST_F(UserCommandsTest, SortedCollections) {
  // Mixed capitals, so that an order by bytes, with "Bob" and "Carol" before "alice", would fail
  // the test.
  for (const char* name : {"Bob", "alice", "Carol"}) {
    Params({{"Name", name}, {"Password", ""}, {"Retype", ""}});
    Run("Add");
    ClearRequest();
  }
  // Joins the names in the order the list is walked, so the direction shows in the text. A null
  // object gives "(null)", which cannot be mistaken for an empty list.
  auto names = [&](const char* direction, const char* flag) {
    ClearRequest();
    Params({{"SortType", "1"}, {"SortDirection", direction}, {"GroupFlag", flag}});
    CScriptObject* list = Run("GetSortedCollection").AsObject();
    std::string joined;
    if (list == nullptr) return std::string("(null)");
    CObjectEnumerator* walk = GetObjectCollection(list)->GetEnumerator();
    while (walk->HasNext()) joined += std::string(walk->Next()->GetProperty("Name").AsText()) + ",";
    return joined;
  };
  EXPECT_EQ(names("1", "0"), "alice,Bob,Carol,Root,");
  EXPECT_EQ(names("0", "0"), "Root,Carol,Bob,alice,");
  // Flag 7 names no source.
  EXPECT_EQ(names("1", "7"), "(null)");
}

TEST_F(UserCommandsTest, TheUserFileIsReadOnceAndRemoved) {
  Params({{"Name", "Kept"}, {"Account", "kept"}, {"Password", "old"}, {"Retype", "old"}});
  const int32_t kept = Run("Add").AsInt();
  for (const char* group : {"Sales", "Extra"}) {
    NewAdminRequest();
    Params({{"Name", group}});
    Run("AddGroup");
  }
  NewAdminRequest();
  WriteStoredFile("User",
                  "id,account,name,mail,url,tel,password,group,groups\r\n"
                  ",clerk,First Clerk,,,,pw,Sales,\r\n"
                  ",clerk,Second Clerk,,,,pw,Sales,Extra\r\n"
                  "," "kept,Someone,,,,x,,\r\n" +
                      std::to_string(kept) + ",kept,Kept,k@example.org,,,*,,\r\n"
                  ",nobody,  ,,,,x,,\r\n"
                  ",new,Newcomer,,,,x,Sales,Nowhere\r\n");
  // Says that the first line holds column names and is not a user.
  Params({{"ItemName", "1"}});
  Run("ImportCSV");
  EXPECT_FALSE(platform::PathExists(instance_ + "/qrv4v2/file/Office/User"));
  std::string refusals;
  // Lines that are refused do not make the command fail; they are collected on the office object
  // with their line number and code.
  auto* office = static_cast<CGroupwareOffice*>(root_.get());
  CObjectEnumerator* walk = office->GetErrors().GetEnumerator();
  while (walk->HasNext()) {
    CScriptObject* item = walk->Next();
    refusals += std::to_string(item->GetProperty("Line").AsInt()) + ":";
    refusals += std::to_string(item->GetProperty("Code").AsInt()) + " ";
  }
  // Of two new lines with one account the first is refused and the later
  // one imported; a new line that takes an account its user keeps is
  // refused, even before that user's own line.
  EXPECT_EQ(refusals, "2:14102 4:14102 6:10204 ");
  NewAdminRequest();
  // "Second Clerk" must be the one stored. His line has "Sales" as primary group and "Extra" as
  // further group, which makes two.
  CScriptObject* clerk = UserNamed("clerk");
  ASSERT_NE(clerk, nullptr);
  EXPECT_STREQ(clerk->GetProperty("Name").AsText(), "Second Clerk");
  EXPECT_EQ(Relation(clerk, "Groups")->GetCount(), 2) << "the primary group is a group of the user";
  EXPECT_NE(GetMemberObject(root_->GetObject("Groups"), "Sales", "Name"), nullptr);
  EXPECT_NE(GetMemberObject(root_->GetObject("Groups"), "Extra", "Name"), nullptr);
  EXPECT_NE(GetMemberObject(root_->GetObject("Groups"), "Nowhere", "Name"), nullptr)
      << "a group the office lacks is made";
  ASSERT_NE(UserNamed("new"), nullptr);
  EXPECT_EQ(Relation(UserNamed("new"), "Groups")->GetCount(), 2) << "the primary and the further group";
  CScriptObject* updated = Users()->Get(kept);
  EXPECT_STREQ(updated->GetProperty("Mail").AsText(), "k@example.org");
  EXPECT_STREQ(updated->GetProperty("_md5").AsText(), Md5("old").c_str()) << "'*' keeps it";

  // A failing row ends the import; the file is gone all the same.
  NewAdminRequest();
  // No heading and no "ItemName" this time, so the only line is data. Its password of 65
  // characters makes the whole command throw, where the refusals above let the import go on.
  WriteStoredFile("User", ",long,Long,,,," + std::string(65, 'p') + ",,\r\n");
  EXPECT_EQ(Error("ImportCSV"), 10201);
  EXPECT_FALSE(platform::PathExists(instance_ + "/qrv4v2/file/Office/User"));
}

// A mail address signs its user in, so it belongs to one user: the
// administrator's form and the user import refuse a second user with it,
// told apart without regard to case.
TEST_F(UserCommandsTest, AMailAddressBelongsToOneUser) {
  // One number tells both outcomes: a positive id for a user that was added, or the error code
  // with a minus sign.
  const auto add = [&](const char* name, const char* mail) {
    NewAdminRequest();
    Params({{"Name", name}, {"Account", name}, {"Mail", mail}, {"Password", ""}, {"Retype", ""}});
    int32_t id = 0;
    const int error = ErrorOf([&] { id = Run("Add").AsInt(); });
    return error != 0 ? -error : id;
  };
  // Sends the password placeholders, so that only the name, account and mail address are put to
  // the test.
  const auto modify = [&](int32_t id, const char* name, const char* mail) {
    NewAdminRequest();
    Params({{"ID", std::to_string(id)}, {"Name", name}, {"Account", name}, {"Mail", mail},
            {"Password", "***************"}, {"Retype", "---------------"}});
    return Error("Modify");
  };
  const int32_t dana = add("dana", "dana@example.org");
  ASSERT_GT(dana, 0);
  // The same address in capitals is still Dana's.
  EXPECT_EQ(add("eve", "DANA@example.org"), -14106);
  const int32_t eli = add("eli", "eli@example.org");
  ASSERT_GT(eli, 0);
  EXPECT_EQ(modify(eli, "eli", "Dana@Example.Org"), 14106);
  EXPECT_EQ(modify(dana, "dana", "DANA@EXAMPLE.ORG"), 0) << "its own address in other capitals";

  NewAdminRequest();
  WriteStoredFile("User",
                  "id,account,name,mail,url,tel,password,group,groups\r\n"
                  ",fay,Fay,Dana@example.org,,,x,,\r\n"
                  ",gus,Gus,gus@example.org,,,x,,\r\n"
                  ",hal,Hal,GUS@example.org,,,x,,\r\n"
                  ",ivy,Ivy,eli@example.org,,,x,,\r\n" +
                      std::to_string(eli) + ",eli,Eli,eli2@example.org,,,*,,\r\n");
  Params({{"ItemName", "1"}});
  Run("ImportCSV");
  std::string refusals;
  auto* office = static_cast<CGroupwareOffice*>(root_.get());
  CObjectEnumerator* walk = office->GetErrors().GetEnumerator();
  while (walk->HasNext()) {
    CScriptObject* item = walk->Next();
    refusals += std::to_string(item->GetProperty("Line").AsInt()) + ":";
    refusals += std::to_string(item->GetProperty("Code").AsInt()) + " ";
  }
  // Dana keeps hers; of two lines with one address the later is refused;
  // an address its user gives up in the same file may be taken, whatever
  // the order of the lines.
  EXPECT_EQ(refusals, "2:14107 4:14107 ");
  NewAdminRequest();
  EXPECT_EQ(UserNamed("fay"), nullptr);
  EXPECT_EQ(UserNamed("hal"), nullptr);
  ASSERT_NE(UserNamed("ivy"), nullptr);
  // Both sides of the exchange are checked: Ivy has the old address and Eli the new one.
  EXPECT_STREQ(UserNamed("ivy")->GetProperty("Mail").AsText(), "eli@example.org");
  EXPECT_STREQ(Users()->Get(eli)->GetProperty("Mail").AsText(), "eli2@example.org");
}

TEST_F(UserCommandsTest, TheGroupFile) {
  const int32_t sales = AddGroup("Sales");
  NewAdminRequest();
  // Three lines without a heading: the first finds "Sales" by its id and renames it, the second
  // has no id and makes "Legal", and the third has a blank name and makes nothing.
  WriteStoredFile("Group", std::to_string(sales) + ",Sales EU,sales,,,,\r\n,Legal,,,,,\r\n, ,,,,,\r\n");
  EXPECT_EQ(Run("ImportGroupCSV").AsInt(), 1);
  NewAdminRequest();
  EXPECT_STREQ(Groups()->Get(sales)->GetProperty("Name").AsText(), "Sales EU");
  // "Sales EU" and "Legal"; a rename that added a group would give three.
  EXPECT_EQ(Groups()->GetCount(), 2);
}

TEST_F(UserCommandsTest, EveryChangeNeedsTheAdministratorAndAWritableOffice) {
  // With this file in place the administrator check asks for a password, and a command that lacks
  // it throws the name of the login page as a string.
  std::ofstream(instance_ + "/qrv4v2/data/admin", std::ios::binary)
      << "0cc175b9c0f1b6a831c399e269772661\r\n";
  for (const char* command : {"Add", "Modify", "Delete", "DeleteAll", "AddGroup", "ModifyGroup",
                              "DeleteGroup", "DeleteAllGroup", "ImportCSV", "ImportGroupCSV"}) {
    // First half: the office is writable but no password was given, so only the administrator
    // check can stop the command.
    NewRequest();
    root_->GetOfficeEntry().open_mode = CDatabaseEntry::kWritable;
    try {
      Run(command);
      ADD_FAILURE() << command << " made no administrator check";
    } catch (const std::string& page) {
      EXPECT_EQ(page, "LoginAdmin") << command;
    }
    // Second half: the password is given but the office is not open for writing, which has to end
    // in 403. No parameters are sent, so the check must come before a handler reads any.
    NewRequest();
    Admin().AssumePasswordGiven();
    EXPECT_EQ(Error(command), 403) << command;
  }
  NewRequest();
  // Run without password or write access, since neither name leads to a check.
  EXPECT_TRUE(Run("ImportData").IsEmpty());
  EXPECT_TRUE(Run("NoSuchCommand").IsEmpty());
}

}  // namespace
