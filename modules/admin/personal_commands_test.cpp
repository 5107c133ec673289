// Personal settings inside a request: profile and zone, personal groups,
// links, the three menus and their pictures, draft attachment slots, and
// the checks around other users' data.
#include "modules/admin/personal_commands.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <string>

#include "framework/files/uploaded_files.h"
#include "framework/groupware/module_test_support.h"
#include "framework/module_api/module_services.h"
#include "framework/office/admin_access.h"
#include "modules/admin/personal_data.h"
#include "store/objects/object_collection.h"
#include "store/objects/persistent_object.h"
#include "store/objects/store_object.h"
#include "store/records/store_access.h"

namespace {

// 22040 days of 86400 seconds plus 28800, which is 6 May 2030, 08:00 UTC. A fixed time lets the
// draft slot test count in exact seconds.
constexpr int32_t kMay6th2030 = 1904284800;

// Each test plays a series of requests. Start begins the next one, so a value read after it shows
// what was stored and not just what the earlier request held in memory; the tests fetch their
// objects anew after it for the same reason.
class PersonalCommandsTest : public ModuleTest {
 protected:
  void SetUp() override {
    ModuleTest::SetUp();
    ann_ = AddOfficeUser("ann", "Ann");
    bob_ = AddOfficeUser("bob", "Bob");
    // Needs the id of ann_, so the users are added first.
    Start(ann_);
  }
  // A POST of the user that writes "Office" at the given request time.
  void Start(int32_t user, int32_t time = kMay6th2030) {
    NewRequest(time);
    // Stands for a request that writes "Office". Tests of the 403 refusal call NewRequest directly
    // and so do without it.
    root_->GetOfficeEntry().open_mode = CDatabaseEntry::kWritable;
    // User 0 gives a request with nobody logged in.
    if (user != 0) LogIn(user);
  }
  CValue Run(const char* command, std::initializer_list<std::string> arguments = {}) {
    return RunModuleCommand("Personal", command, arguments);
  }
  // The "System" commands work on the office's menus, in contrast to the user's own ones behind
  // Run.
  CValue RunSystem(const char* command) { return RunModuleCommand("System", command, {}); }
  // Gives the thrown error code, or 0 when the command succeeds.
  int Error(const char* command, std::initializer_list<std::string> arguments = {}) {
    return ErrorOf([&] { Run(command, arguments); });
  }
  CObjectCollection* List(CScriptObject* owner, const char* name) {
    return GetObjectCollection(owner->GetObject(name));
  }
  // Looks the list up on each call, so it can be used again after Start without holding an old
  // pointer.
  CObjectCollection* HeaderMenus() { return List(GetPersonalConfig(), "HeaderMenus"); }
  // Places one file in the request's uploads by hand: the bytes go into the body, and the entry
  // refers to them by position.
  void Upload(const std::string& field, const std::string& file_name) {
    const std::string bytes = "DATA";
    CUploadedFiles& uploads = GetRequestUploads();
    std::memcpy(uploads.AllocateBody(bytes.size()), bytes.data(), bytes.size());
    CUploadedFile* file = uploads.AddNew();
    file->name = field;
    file->value = file_name.c_str();
    file->start = 0;
    // The end is the position of the last byte, not one past it: "DATA" has four bytes, so start
    // is 0 and end is 3.
    file->end = static_cast<int32_t>(bytes.size()) - 1;
  }
  // Null when the owner does not have the relation, which the group test uses to tell a removed
  // relation from an empty one.
  CObjectCollection* Relation(CScriptObject* owner, const char* name) {
    auto* generic = static_cast<CStoreObject*>(owner->GetInterface(kInterfaceNamedLists));
    return GetObjectCollection(generic->GetRelation(name));
  }

  int32_t ann_ = 0;
  int32_t bob_ = 0;
};

// A fresh user first gets the fallbacks, then their own settings win over them. Without a login
// the getter answers an empty value, while ModifyUser throws.
TEST_F(PersonalCommandsTest, ZonesLocalesAndTheirDefaults) {
  struct Case {
    const char* command;
    const char* answer;
  } cases[] = {
      {"GetTimezone", "UTC0"},
      {"GetTimezoneDescr", " - use application default (US Pacific Standard Time PST8PDT) - "},
      {"GetLocale", "en_US.UTF-8"},
      {"GetLocalEncoding", ""},
  };
  for (const Case& c : cases) EXPECT_STREQ(Run(c.command).AsText(), c.answer) << c.command;
  Params({{"UserTimezone", "JST-9"}, {"UserLocale", "ja_JP.UTF-8"}, {"FirstGID", "0"}});
  Run("ModifyUser");
  Start(ann_);
  EXPECT_STREQ(Run("GetTimezone").AsText(), "JST-9");
  EXPECT_STREQ(Run("GetLocale").AsText(), "ja_JP.UTF-8");
  LogOut();
  EXPECT_TRUE(Run("GetTimezone").IsEmpty());
  EXPECT_EQ(Error("ModifyUser"), 10102);
  // Without rw=1 the profile would be left out of the commit.
  NewRequest();
  LogIn(ann_);
  EXPECT_EQ(Error("ModifyUser"), 403);
}

// A profile cannot take a colleague's mail address (which signs the
// colleague in), whatever its capitals; its own, in other capitals, stays.
TEST_F(PersonalCommandsTest, AColleaguesMailAddressIsRefused) {
  Start(bob_);
  Params({{"Mail", "bob@example.org"}, {"FirstGID", "0"}});
  Run("ModifyUser");
  Start(ann_);
  Params({{"Mail", "Bob@Example.ORG"}, {"Yomi", "ann"}, {"FirstGID", "0"}});
  EXPECT_EQ(Error("ModifyUser"), 14106);
  Start(ann_);
  CObjectCollection* users = GetObjectCollection(root_->GetObject("Users"));
  // The refused call also carried a "Yomi" and came from a user without an address; the "Mail" is
  // still empty because the check runs before the first property is written.
  EXPECT_TRUE(users->Get(ann_)->GetProperty("Mail").IsEmpty());
  Params({{"Mail", "ann@example.org"}, {"FirstGID", "0"}});
  EXPECT_EQ(Error("ModifyUser"), 0);
  Start(bob_);
  Params({{"Mail", "BOB@example.org"}, {"FirstGID", "0"}});
  EXPECT_EQ(Error("ModifyUser"), 0);
}

TEST_F(PersonalCommandsTest, PersonalGroupsAndThePrimaryGroup) {
  // "UID" is sent twice, and no user has the id 99999, so one member is left. "Top" makes the new
  // group the primary one.
  Params({{"Name", "Team"}, {"UID", std::to_string(bob_)}, {"UID", "99999"}, {"Top", "1"}});
  const int32_t team = Run("AddGroup").AsInt();
  Start(ann_);
  CScriptObject* user = root_->GetCurrentUser();
  CScriptObject* group = List(user, "MyGroups")->Get(team);
  ASSERT_NE(group, nullptr);
  EXPECT_EQ(Relation(group, "Users")->GetCount(), 1);
  EXPECT_TRUE(Relation(group, "Users")->Contains(bob_));
  auto* generic = static_cast<CStoreObject*>(user->GetInterface(kInterfaceNamedLists));
  ASSERT_NE(generic->GetRelation("Group"), nullptr);
  EXPECT_EQ(generic->GetRelation("Group")->GetId(), team);
  // 0 is not a group id here but the request to have no primary group.
  Params({{"FirstGID", "0"}});
  Run("ModifyUser");
  EXPECT_EQ(generic->GetRelation("Group"), nullptr);

  Start(ann_);
  Params({{"Name", " "}});
  EXPECT_EQ(Error("AddGroup"), 10204);
  Start(0);
  Params({{"Name", "X"}});
  EXPECT_EQ(Error("AddGroup"), 10102);
  Start(ann_);
  // No "UID" is sent, so the members are removed and the relation is not made again: the result is
  // null, not a list of length 0.
  Params({{"ID", std::to_string(team)}, {"Name", "Team B"}});
  Run("ModifyGroup");
  EXPECT_EQ(Relation(List(root_->GetCurrentUser(), "MyGroups")->Get(team), "Users"), nullptr);
}

// An address with a bare host name is accepted, one with the "javascript" scheme is refused with
// 10204, the code a blank name gets too.
TEST_F(PersonalCommandsTest, LinksKeepToWebAddresses) {
  Params({{"Name", "<b>Docs</b>"}, {"URL", "https://docs/"}, {"Memo", "m"}});
  const int32_t link = Run("AddLink").AsInt();
  EXPECT_GT(link, 0);
  Start(ann_);
  Params({{"ID", std::to_string(link)}, {"Name", "Docs"}, {"URL", "javascript:x"}});
  EXPECT_EQ(Error("ModifyLink"), 10204);
  Start(ann_);
  Params({{"Show", "0"}});
  Run("SetLinkView");
  // The property exists while the links are hidden, so "Show" 0 must leave it filled.
  EXPECT_FALSE(root_->GetObject("Personal")->GetObject("Bookmark")->GetProperty("HideSystemLink").IsEmpty());
}

TEST_F(PersonalCommandsTest, TheMenus) {
  // The user has not touched any menu yet: the ten standard entries come with the first use of the
  // personal settings.
  ASSERT_EQ(HeaderMenus()->GetCount(), 10);
  CScriptObject* first = HeaderMenus()->GetHead();
  EXPECT_STREQ(first->GetProperty("Type").AsText(), "System");
  EXPECT_STREQ(first->GetProperty("Module").AsText(), "MyFolderIndex");
  EXPECT_TRUE(first->GetProperty("Name").IsEmpty());

  // One request per row. The separator shows that the type is matched without regard to capitals
  // and that a blank name is fine for it; the rows without "MenuType" are taken as links.
  struct Case {
    const char* command;
    std::initializer_list<std::pair<const char*, std::string>> parameters;
    int error;
  } cases[] = {
      {"AddHeaderMenu", {{"MenuType", "sEpArAtOr"}, {"Name", " "}}, 0},
      {"AddHeaderMenu", {{"MenuType", "System"}, {"Module", "CalendarWeek"}, {"ModuleName", "Cal"}}, 0},
      {"AddHeaderMenu", {{"Name", "Wiki"}, {"URL", "http://wiki/"}}, 0},
      {"AddHeaderMenu", {{"Name", "Evil"}, {"URL", "javascript:x"}}, 10204},
      {"AddStartMenu", {{"MenuType", "System"}, {"Module", "CalendarWeek"}}, 10204},
      {"AddStartMenu", {{"Name", "Pic"}, {"URL", "/x"}}, 0},
  };
  for (const Case& c : cases) {
    // A new request for each row keeps the parameters and errors of one row out of the next.
    Start(ann_);
    Params(c.parameters);
    EXPECT_EQ(Error(c.command), c.error) << c.command;
  }
  Start(ann_);
  // Ten standard entries plus the three accepted "AddHeaderMenu" rows. The refused row adds
  // nothing, and the start menu has a list of its own.
  EXPECT_EQ(HeaderMenus()->GetCount(), 13);
  EXPECT_STREQ(HeaderMenus()->GetTail()->GetProperty("URL").AsText(), "http://wiki/");
  const int32_t link = HeaderMenus()->GetTail()->GetId();
  // The id belongs to a link, but the request calls it a system entry: such a change of kind is
  // answered with the not found code.
  Params({{"MenuType", "System"}, {"ID", std::to_string(link)}, {"Module", "X"}, {"ModuleName", "X"}});
  EXPECT_EQ(Error("ModifyHeaderMenu"), 501);
  Start(ann_);
  Run("InitMenu");
  EXPECT_EQ(HeaderMenus()->GetCount(), 10);
}

TEST_F(PersonalCommandsTest, StartMenuPictures) {
  {
    Start(ann_);
    // Repeated after every Start that is followed by a "System" command, as the administrator's
    // access belongs to the request.
    static_cast<CAdminAccess*>(root_->GetObject("QVAdmin"))->AssumePasswordGiven();
    Params({{"Name", "Pic"}, {"URL", "/x"}});
    Upload("ImageFile", "p.png");
    const int32_t entry = RunSystem("AddStartMenu").AsInt();
    // The picture is looked for after the next Start because files are queued during a request and
    // not written by the command itself.
    Start(ann_);
    EXPECT_TRUE(platform::PathExists(instance_ + "/qrv4v2/file/Office/" + std::to_string(entry)));
    static_cast<CAdminAccess*>(root_->GetObject("QVAdmin"))->AssumePasswordGiven();
    Params({{"Name", "Pic"}, {"URL", "/x"}});
    Upload("ImageFile", "p.txt");
    // The kind of picture is judged by the file name's ending: the bytes are the same "DATA" that
    // passed as "p.png".
    EXPECT_EQ(ErrorOf([&] { RunSystem("AddStartMenu"); }), 14002);
    Start(ann_);
    static_cast<CAdminAccess*>(root_->GetObject("QVAdmin"))->AssumePasswordGiven();
    RunSystem("InitStartMenu");
    Start(ann_);
    // Resetting the menu has to remove the picture of the dropped entry as well, or the file would
    // stay behind without an owner.
    EXPECT_FALSE(platform::PathExists(instance_ + "/qrv4v2/file/Office/" + std::to_string(entry)));
    CObjectCollection* system = List(root_->GetObject("Config"), "StartMenus");
    EXPECT_EQ(system->GetCount(), 10);
  }
  // A user's own picture records only that there is one; a new upload
  // together with "Delete" keeps the new picture.
  Start(ann_);
  Params({{"Name", "Mine"}, {"URL", "/m"}});
  Upload("ImageFile", "m.gif");
  const int32_t mine = Run("AddStartMenu").AsInt();
  Start(ann_);
  CObjectCollection* own = List(GetPersonalConfig(), "StartMenus");
  EXPECT_TRUE(own->Get(mine)->GetProperty("ImageFile").AsInt() != 0);
  // Pictures of personal entries lie in a directory per user, whereas those of the office's
  // entries lie directly under "Office".
  const std::string path = instance_ + "/qrv4v2/file/Personal/" + std::to_string(ann_) + "/" +
                           std::to_string(mine);
  EXPECT_TRUE(platform::PathExists(path));
  Params({{"ID", std::to_string(mine)}, {"Name", "Mine"}, {"URL", "/m"}, {"Delete", "1"}});
  Upload("ImageFile", "n.jpg");
  Run("ModifyStartMenu");
  Start(ann_);
  EXPECT_STREQ(List(GetPersonalConfig(), "StartMenus")->Get(mine)->GetProperty("ImageFile").AsText(),
               "n.jpg");
  EXPECT_TRUE(platform::PathExists(path));
  Params({{"ID", std::to_string(mine)}});
  Run("DeleteStartMenu");
  Start(ann_);
  // As with the reset above, deleting the entry takes its file along.
  EXPECT_FALSE(platform::PathExists(path));
}

TEST_F(PersonalCommandsTest, DraftSlotsAreReusedAfterADay) {
  int32_t slots[3] = {};
  // Three uploads at the same request time: none of the slots has expired, so each upload must get
  // a new one.
  for (int32_t& slot : slots) {
    Start(ann_);
    Upload("File", "a.txt");
    slot = Run("AttachFile").AsInt();
  }
  EXPECT_NE(slots[0], slots[1]);
  EXPECT_NE(slots[1], slots[2]);
  Start(ann_);
  for (int32_t slot : slots) {
    EXPECT_TRUE(platform::PathExists(instance_ + "/qrv4v2/file/Personal/" + std::to_string(ann_) +
                                     "/" + std::to_string(slot)));
  }
  // A slot is free once its stamp plus 86400 is less than the present time, so 86401 is the first
  // second at which it can be reused. All three are free then, and the walk from the front returns
  // the first.
  Start(ann_, kMay6th2030 + 86401);
  Upload("File", "b.txt");
  EXPECT_EQ(Run("AttachFile").AsInt(), slots[0]);
  Start(ann_);
  EXPECT_EQ(Error("AttachFile"), 10302);

  // A slot without a file name is handed out as it is.
  Start(ann_, kMay6th2030 + 2 * 86400);
  CScriptObject* files = root_->GetObject("Personal")->GetObject("Draft")->GetObject("Files");
  CScriptObject* second = GetObjectCollection(files)->Get(slots[1]);
  second->ResetProperty("FileName");
  const int32_t stamp = second->GetProperty("TimeStamp").AsTimeStamp();
  EXPECT_EQ(admin::GetDraftFileSlot()->GetId(), slots[1]);
  // The stamp is old enough to be cleared by the expiry branch. That it is unchanged shows that
  // the missing file name was noticed first.
  EXPECT_EQ(second->GetProperty("TimeStamp").AsTimeStamp(), stamp);
}

TEST_F(PersonalCommandsTest, OtherUsersDataNeedsTheAdministrator) {
  std::ofstream(instance_ + "/qrv4v2/data/admin", std::ios::binary)
      << "0cc175b9c0f1b6a831c399e269772661\r\n";
  Start(ann_);
  Params({{"ID", std::to_string(ann_)}, {"WebMailEncoding", "utf-8"}});
  Run("AddWebMailEncoding");
  Start(ann_);
  Params({{"ID", std::to_string(ann_)}});
  EXPECT_STREQ(Run("GetWebMailEncoding").AsText(), "utf-8");
  Start(ann_);
  Params({{"ID", std::to_string(bob_)}});
  // The refusal is thrown as a text naming the page to show, not as an error code, so the Error
  // helper does not fit here.
  try {
    Run("GetWebMailEncoding");
    ADD_FAILURE() << "another user's encoding without the administrator";
  } catch (const std::string& page) {
    EXPECT_EQ(page, "LoginAdmin");
  }
  // Another user's personal file is not copied.
  Start(ann_);
  EXPECT_EQ(Error("ReuseFile", {"x.txt", "Personal", std::to_string(bob_), "3"}), 501);
  // The refusal has to come before the copy is queued, not when the queue is carried out.
  EXPECT_EQ(root_->GetFileOperations().GetFileQueue().entries().size(), 0u);
  EXPECT_TRUE(Run("GetPrivateMessages").IsEmpty());
  EXPECT_EQ(Error("GetOthersPermission", {"0"}), 501);
  EXPECT_NE(Run("GetOthersPermission", {std::to_string(bob_)}).AsObject(), nullptr);
}

}  // namespace
