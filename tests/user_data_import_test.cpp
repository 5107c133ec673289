// The user-data import across the modules that own its records: a whole
// file (tests/userdata/dana.csv) read into one user's data, and the header
// checks that refuse a file before it writes anything.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "framework/files/file_paths.h"
#include "framework/groupware/module_test_support.h"
#include "framework/module_api/module_services.h"
#include "framework/office/admin_access.h"
#include "modules/address/address_items.h"
#include "modules/admin/menus.h"
#include "modules/admin/office_users.h"
#include "modules/admin/personal_data.h"
#include "modules/folders/personal/personal_cabinet.h"
#include "modules/folders/personal/to_do_list.h"
#include "modules/mail/mail_settings.h"
#include "modules/schedule/maps/calendar_accessors.h"
#include "modules/schedule/maps/calendar_index.h"
#include "modules/schedule/time_card/time_card.h"
#include "platform/files/file.h"
#include "store/objects/map_index.h"
#include "store/objects/object_collection.h"
#include "store/objects/store_object.h"
#include "store/records/record.h"
#include "store/records/store_access.h"
#include "store/values/value_collection.h"

namespace {

std::string ReadFixture(const char* name) {
  std::ifstream in(std::string(USERDATA_FIXTURES) + name, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

class UserDataImportTest : public ModuleTest {
 protected:
  void SetUp() override {
    ModuleTest::SetUp();
    ann_ = AddOfficeUser("ann", "Ann");
    dana_ = AddOfficeUser("dana", "Dana");
    StartAdmin();
    admin::OfficeGroupFields group;
    group.name = "Sales";
    sales_ = admin::AddOfficeGroup(group);
    group.name = "Support";
    support_ = admin::AddOfficeGroup(group);
    extension_ = AddAddressItem(2, "Extension", "Text", 0, CValue::Null);
    // Dana has used the system: her header menu holds the ten defaults and
    // a folder of her own.
    StartAs(dana_);
    InitHeaderMenus();
    AddMyFolder("Projects", "kept", 0);
    StartAdmin();
  }
  // A POST by the administrator that writes "Office".
  void StartAdmin() {
    NewRequest(1704844800);
    Param("rw", "1");
    root_->GetOfficeEntry().open_mode = CDatabaseEntry::kWritable;
    static_cast<CAdminAccess*>(root_->GetObject("QVAdmin"))->AssumePasswordGiven();
  }
  // Ends a refused request without its commit, as the request run does.
  void Discard() {
    root_->CloseAll();
    root_.reset();
  }
  void StartAs(int32_t user) {
    NewRequest(1704844800);
    root_->GetOfficeEntry().open_mode = CDatabaseEntry::kWritable;
    LogIn(user);
  }
  std::string StoredPath() {
    std::string path;
    EXPECT_TRUE(root_->GetFilePaths().BuildFilePath({"Office", "UserData"}, path, true));
    return path;
  }
  // Stores the file as "Upload" would and imports it into the user.
  int Import(const std::string& content, int32_t user) {
    const std::string path = StoredPath();
    std::ofstream(path, std::ios::binary) << content;
    Param("ID", std::to_string(user));
    CValueList none;
    return ErrorOf([&] { RunModuleCommand("System", "ImportUserData", none); });
  }
  CScriptObject* User(int32_t id) { return GetObjectCollection(root_->GetObject("Users"))->Get(id); }
  CObjectCollection* Collection(CScriptObject* owner, const char* name) {
    return GetObjectCollection(owner ? owner->GetObject(name) : nullptr);
  }
  static CStoreObject* Generic(CScriptObject* object) {
    return static_cast<CStoreObject*>(object->GetInterface(kInterfaceNamedLists));
  }
  static std::string Text(CScriptObject* object, const char* name) {
    return object->GetProperty(name).AsText();
  }

  int32_t ann_ = 0;
  int32_t dana_ = 0;
  int32_t sales_ = 0;
  int32_t support_ = 0;
  int32_t extension_ = 0;
};

TEST_F(UserDataImportTest, AWholeFileLandsInTheUsersData) {
  ASSERT_EQ(Import(ReadFixture("dana.csv"), dana_), 0);
  EXPECT_FALSE(platform::PathExists(StoredPath())) << "the file is gone once read";
  StartAs(dana_);
  CScriptObject* dana = User(dana_);

  // "User": texts and groups by name, the primary group (a group of the
  // user's too), unknown skipped.
  EXPECT_EQ(Text(dana, "Yomi"), "Dana Reading");
  EXPECT_EQ(Text(dana, "Mail"), "dana@example.org");
  EXPECT_EQ(Text(dana, "Tel"), "555-0100");
  CObjectCollection* groups = GetObjectCollection(Generic(dana)->GetRelation("Groups"));
  ASSERT_NE(groups, nullptr);
  EXPECT_EQ(groups->GetCount(), 2) << "the further group and the primary one";
  EXPECT_TRUE(groups->Contains(support_));
  EXPECT_TRUE(groups->Contains(sales_));
  ASSERT_NE(Generic(dana)->GetRelation("Group"), nullptr);
  EXPECT_EQ(Generic(dana)->GetRelation("Group")->GetId(), sales_);

  // View settings: integers kept, anything else removed.
  CScriptObject* view = dana->GetObject("Config");
  EXPECT_EQ(view->GetProperty("ListRows").AsInt(), 20);
  EXPECT_TRUE(view->GetProperty("AbstractCols").IsEmpty());
  EXPECT_TRUE(view->GetProperty("SenderCols").IsEmpty());
  EXPECT_EQ(view->GetProperty("NoInline").GetType(), CValue::kInt);
  CScriptObject* top = admin::GetPersonalTopPage();
  EXPECT_EQ(top->GetProperty("WeeklyCalendar").AsInt(), 1);
  EXPECT_EQ(Text(top, "ColorLabel"), "Blue");
  EXPECT_TRUE(top->GetProperty("HBColor").IsEmpty());
  EXPECT_EQ(GetPersonalConfig()->GetProperty("StartMenuAlign").AsInt(), 2);

  // Menus: the ten defaults went; the file's entries in order.
  CObjectCollection* header = Collection(GetPersonalConfig(), "HeaderMenus");
  ASSERT_EQ(header->GetCount(), 3);
  CObjectEnumerator* walk = header->GetEnumerator();
  CScriptObject* schedule = walk->Next();
  EXPECT_EQ(Text(schedule, "Module"), "CalendarWeek");
  EXPECT_EQ(Text(schedule, "Name"), "Schedule");
  EXPECT_EQ(Text(walk->Next(), "Type"), "Separator");
  EXPECT_EQ(Text(walk->Next(), "URL"), "https://wiki.example.org/");
  CObjectCollection* start = Collection(GetPersonalConfig(), "StartMenus");
  ASSERT_EQ(start->GetCount(), 2) << "the javascript: and the nameless link are skipped";
  walk = start->GetEnumerator();
  EXPECT_EQ(Text(walk->Next(), "Module"), "AddressIndex");
  EXPECT_EQ(Text(walk->Next(), "ImageURL"), "https://news.example.org/i.png");

  // Links: the address outside the link rule is not kept.
  CScriptObject* bookmark = root_->GetObject("Personal")->GetObject("Bookmark");
  EXPECT_EQ(bookmark->GetProperty("HideSystemLink").AsInt(), 1);
  CObjectCollection* links = Collection(bookmark, "Links");
  ASSERT_EQ(links->GetCount(), 2);
  walk = links->GetEnumerator();
  EXPECT_EQ(Text(walk->Next(), "Memo"), "Our intranet");
  CScriptObject* trap = walk->Next();
  EXPECT_EQ(Text(trap, "Name"), "Trap");
  EXPECT_TRUE(trap->GetProperty("URL").IsEmpty());

  EXPECT_EQ(Text(GetPersonalMailObject(), "Title"), "Re:");
  // Signatures are appended, an empty column removes the property.
  CObjectCollection* signatures = GetObjectCollection(GetMailSignatures());
  ASSERT_EQ(signatures->GetCount(), 2);
  walk = signatures->GetEnumerator();
  CScriptObject* regards = walk->Next();
  EXPECT_EQ(Text(regards, "Name"), "Regards");
  EXPECT_EQ(Text(regards, "Data"), "Dana\nSales");
  EXPECT_TRUE(walk->Next()->GetProperty("Name").IsEmpty());
  CValueCollection* categories = GetValueCollection(
      root_->GetObject("Personal")->GetObject("ToDo")->GetObject("Categories"));
  ASSERT_EQ(categories->GetCount(), 2) << "Home once";

  // Schedule: settings, menu, anniversaries, forwarding, memos, contact.
  EXPECT_EQ(GetPersonalCalendar()->GetProperty("EndHour").AsInt(), 18);
  EXPECT_EQ(GetValueCollection(GetPersonalEvents())->GetCount(), 1);
  CScriptObject* calendar = GetUserCalendar(dana_);
  EXPECT_EQ(Text(calendar, "MemoForwardAddress"), "dana@example.net");
  EXPECT_EQ(Text(calendar, "Contact"), "Front desk");
  CObjectCollection* memos = Collection(calendar, "Memos");
  ASSERT_EQ(memos->GetCount(), 2) << "the memo without a time is skipped";
  EXPECT_EQ(calendar->GetProperty("UnreadMemos").AsInt(), 1);
  walk = memos->GetEnumerator();
  CScriptObject* unread = walk->Next();
  EXPECT_EQ(unread->GetProperty("UID").AsInt(), ann_);
  EXPECT_EQ(Text(unread, "Whom"), "Oda");
  CScriptObject* read = walk->Next();
  EXPECT_TRUE(read->GetProperty("UID").IsEmpty()) << "no office user is called Nobody";
  EXPECT_EQ(read->GetProperty("MTime").AsTimeStamp(), 1704852000);
  EXPECT_EQ(DeleteUserAnniversaries(3, 14), 1) << "Pi day was stored";

  // Address book: the user's own value of the office's user-list field.
  auto* items = dynamic_cast<CRecord*>(dana->GetObject("Items"));
  ASSERT_NE(items, nullptr);
  EXPECT_STREQ(items->GetField(extension_).AsText(), "1234");
  EXPECT_EQ(items->GetFieldCount(), 1);

  // Folders: the existing "Projects" kept, "Alpha" below it and
  // subscribed, "Beta" at the top and not subscribed.
  int projects = 0;
  CScriptObject* alpha = nullptr;
  CScriptObject* beta = nullptr;
  for (walk = GetObjectCollection(GetMyFolderList())->GetEnumerator(); walk->HasNext();) {
    CScriptObject* folder = walk->Next();
    if (Text(folder, "Name") == "Projects") ++projects;
    if (Text(folder, "Name") == "Alpha") alpha = folder;
    if (Text(folder, "Name") == "Beta") beta = folder;
  }
  EXPECT_EQ(projects, 1);
  ASSERT_NE(alpha, nullptr);
  ASSERT_NE(beta, nullptr);
  EXPECT_EQ(Text(Generic(alpha)->GetRelationOfKind("Parent", 1), "Name"), "Projects");
  EXPECT_TRUE(IsRootFolder(Generic(beta)->GetRelationOfKind("Parent", 1)));
  // To-do items: one open, one finished on its own date; the nameless one
  // is skipped.
  CObjectCollection* open = GetObjectCollection(GetToDoCurrent());
  ASSERT_EQ(open->GetCount(), 1);
  CScriptObject* call = open->GetEnumerator()->Next();
  EXPECT_EQ(Text(call, "Name"), "Call the printer");
  EXPECT_EQ(call->GetProperty("Priority").AsInt(), 3);
  EXPECT_EQ(call->GetProperty("LimitDate").AsDate().month, 2);
  auto* history = static_cast<CMapIndex*>(GetToDoHistory()->GetInterface(kInterfaceMapIndex));
  CValue fifth;
  fifth.SetDate(CDate{2024, 1, 5});
  CScriptObject* receipts = nullptr;
  for (walk = GetObjectCollection(GetToDoElements())->GetEnumerator(); walk->HasNext();) {
    CScriptObject* item = walk->Next();
    if (item != call) receipts = item;
  }
  ASSERT_NE(receipts, nullptr);
  EXPECT_EQ(Text(receipts, "Name"), "File the receipts");
  EXPECT_EQ(receipts->GetProperty("EndDate").AsDate().day, 5);
  EXPECT_TRUE(history->Contains(fifth, receipts->GetId())) << "filed under its own end date";
  EXPECT_EQ(GetObjectCollection(GetToDoElements())->GetCount(), 2);

  CValueCollection* subscribed = GetValueCollection(GetMyFolderSubscriptions());
  EXPECT_TRUE(subscribed->Contains(CValue(alpha->GetId())));
  EXPECT_FALSE(subscribed->Contains(CValue(beta->GetId())));

  // Filters: one "Boss" into Alpha; the second "Boss", the one whose
  // folder is not there and the nameless one are skipped.
  CObjectCollection* filters = GetObjectCollection(GetMyFolderFilters());
  ASSERT_EQ(filters->GetCount(), 1);
  CScriptObject* boss = filters->GetHead();
  EXPECT_EQ(Text(boss, "Name"), "Boss");
  EXPECT_EQ(Text(boss, "Subject"), "Q3");
  EXPECT_EQ(Text(boss, "SubjectExpr"), "CO");
  EXPECT_TRUE(boss->GetProperty("From").IsEmpty());
  EXPECT_EQ(boss->GetProperty("Mail").AsInt(), 1);
  EXPECT_TRUE(boss->GetProperty("Message").IsEmpty()) << "no integer";
  ASSERT_NE(Generic(boss)->GetRelation("Folder"), nullptr);
  EXPECT_EQ(Generic(boss)->GetRelation("Folder")->GetId(), alpha->GetId());
  EXPECT_TRUE(GetObjectCollection(Generic(alpha)->GetRelation("Filters"))->Contains(boss->GetId()));
}

// "Calendar" records become the user's own events: single events, banners
// (a second one on a taken day as an ordinary event) and series with their
// exception dates; rows the calendar would refuse are skipped.
TEST_F(UserDataImportTest, CalendarRecordsBecomeTheUsersEvents) {
  const std::string file =
      "Version,,5,0\nUser,Dana\n"
      "Calendar,0,,,,dt.2024.2.1.10.0.0,dt.2024.2.1.11.0.0,Review,Notes,Memo,1\n"
      "Calendar,1,,,,da.2024.2.5,not a date,Trip,,,0\n"
      "Calendar,1,,,,da.2024.2.5,da.2024.2.6,Fair,,,0\n"
      "Calendar,0,,,,dt.2024.2.1.10.0.0,da.2024.2.2,No end,,,0\n"
      "Calendar,0,,,,dt.2024.2.8.12.0.0,dt.2024.2.8.11.0.0,Backwards,,,0\n"
      "Calendar,0,,,,not a date,,Nowhen,,,0\n"
      "Calendar,0,w,1,,tm.9.0.0,tm.10.0.0,Weekly,,,0,da.2024.1.1,da.2024.1.31,da.2024.1.8,"
      "da.2024.1.15,x,da.2024.1.22\n"
      "Calendar,0,w,9,,tm.9.0.0,tm.10.0.0,No weekday,,,0,da.2024.1.1,,\n"
      "Calendar,0,?,1,,tm.9.0.0,tm.10.0.0,No pattern,,,0,da.2024.1.1,,\n";
  ASSERT_EQ(Import(file, dana_), 0);
  StartAs(dana_);
  CScriptObject* calendar = GetSharedCalendar();
  // "Title [Banner] on day D", for each event listed on the day.
  auto day = [&](int month, int d) {
    CValue key;
    key.SetDate(CDate{2024, static_cast<int8_t>(month), static_cast<int8_t>(d)});
    std::string titles;
    CObjectCollection* list = GetObjectCollection(GetCalendarIndex(calendar)->OpenRowSet(key));
    for (CObjectEnumerator* walk = list->GetEnumerator(); walk->HasNext();) {
      CScriptObject* event = walk->Next();
      titles += Text(event, "Event");
      if (event->GetProperty("Banner").AsInt() != 0) titles += " (banner)";
      titles += ";";
    }
    return titles;
  };
  EXPECT_EQ(day(2, 1), "Review;");
  EXPECT_EQ(day(2, 5), "Trip (banner);Fair;");
  EXPECT_EQ(day(2, 6), "Fair;");
  EXPECT_EQ(day(2, 8), "");
  EXPECT_EQ(day(1, 1) + day(1, 8) + day(1, 15) + day(1, 22), "Weekly;Weekly;")
      << "the exceptions before the first column that is no date";
  CValue first;
  first.SetDate(CDate{2024, 2, 1});
  CObjectCollection* review = GetObjectCollection(GetCalendarIndex(calendar)->OpenRowSet(first));
  CScriptObject* event = review->GetEnumerator()->Next();
  EXPECT_EQ(Text(event, "Creator"), "Dana");
  EXPECT_EQ(event->GetProperty("Private").AsInt(), 1);
  CValueCollection* users = GetValueCollection(event->GetObject("Users"));
  ASSERT_EQ(users->GetCount(), 1);
  EXPECT_EQ(users->GetAt(0).AsInt(), dana_);
  EXPECT_EQ(GetUserCalendar(dana_)->GetObject("NotifyEvents"), nullptr) << "nobody is told";
}

// "TimeCard" records are days of the user's card: a day needs a date and
// a valid arrival, and each later time is kept only when it is a time.
TEST_F(UserDataImportTest, TimeCardRecordsBecomeDaysOfTheCard) {
  const std::string file =
      "Version,,5,0\nUser,Dana\n"
      "TimeCard,da.2024.2.1,tm.9.0.0,tm.18.0.0,tm.12.0.0,x,Dentist\n"
      "TimeCard,da.2024.2.2,,tm.18.0.0,,,Nothing\n"
      "TimeCard,not a date,tm.9.0.0,,,,\n";
  ASSERT_EQ(Import(file, dana_), 0);
  StartAs(dana_);
  auto* card = dynamic_cast<CTimeCardMap*>(GetTimeCardMap());
  ASSERT_NE(card, nullptr);
  EXPECT_EQ(card->GetProperty("Count").AsInt(), 1);
  CValue key;
  key.SetDate(CDate{2024, 2, 1});
  CScriptObject* day = card->GetRecordOfDate(key);
  ASSERT_NE(day, nullptr);
  EXPECT_EQ(day->GetProperty("POut").AsText(), std::string("tm.18.0.0"));
  EXPECT_EQ(day->GetProperty("Out").AsText(), std::string("tm.12.0.0"));
  EXPECT_EQ(day->GetProperty("In").GetType(), CValue::kNull);
  EXPECT_EQ(Text(day, "Memo"), "Dentist");
}

TEST_F(UserDataImportTest, AFileThatIsNotThisUsersIsRefusedBeforeAnythingIsWritten) {
  const std::string user_line = "User,Dana,New Reading,new@example.org\n";
  const struct {
    const char* why;
    std::string file;
    int error;
  } cases[] = {
      {"starts with User", user_line + "ToDoCategory,x\n", 14131},
      {"version 5,1", "Version,,5,1\n" + user_line, 14131},
      {"version text", "Version,,five,0\n" + user_line, 14131},
      {"no user record", "Version,,5,0\nToDoCategory,x\n", 14131},
      {"only the version", "Version,,5,0\n", 14131},
      {"another user", "Version,,5,0\nUser,Ann,x\nToDoCategory,x\n", 14132},
      {"a header link to a script",
       "Version,,5,0\n" + user_line + "PersonalHeaderMenu,Link,,Run,javascript:alert(1)\n",
       10204},
  };
  for (const auto& c : cases) {
    StartAdmin();
    EXPECT_EQ(Import(c.file, dana_), c.error) << c.why;
    Discard();
    StartAdmin();
    EXPECT_FALSE(platform::PathExists(StoredPath())) << c.why;
  }
  StartAs(dana_);
  EXPECT_TRUE(User(dana_)->GetProperty("Yomi").IsEmpty());
  EXPECT_EQ(Collection(GetPersonalConfig(), "HeaderMenus")->GetCount(), 10);
  EXPECT_EQ(root_->GetObject("Personal")->GetObject("ToDo"), nullptr);
}

// A user's file that would give the user a colleague's mail address is
// refused whole, as the user's own profile refuses it.
TEST_F(UserDataImportTest, AColleaguesMailAddressIsRefused) {
  User(ann_)->SetPropertyText("Mail", "ann@example.org");
  StartAdmin();
  EXPECT_EQ(Import("Version,,5,0\nUser,Dana,Reading,ANN@example.org\n", dana_), 14106);
  Discard();
  StartAdmin();
  EXPECT_TRUE(User(dana_)->GetProperty("Mail").IsEmpty());
  EXPECT_TRUE(User(dana_)->GetProperty("Yomi").IsEmpty());
}

TEST_F(UserDataImportTest, OnlyAnAdministratorImportsOrSwitches) {
  std::ofstream(instance_ + "/qrv4v2/data/admin", std::ios::binary)
      << "0cc175b9c0f1b6a831c399e269772661\r\n";
  NewRequest(1704844800);
  Param("rw", "1");
  root_->GetOfficeEntry().open_mode = CDatabaseEntry::kWritable;
  LogIn(ann_);
  std::string page;
  try {
    Import("Version,,5,0\nUser,Dana,Changed\n", dana_);
  } catch (const std::string& thrown) {
    page = thrown;
  }
  EXPECT_EQ(page, "LoginAdmin");
  EXPECT_TRUE(platform::PathExists(StoredPath())) << "nothing was read";
  // "SwitchPersonal" answers null and leaves Ann's own data in place.
  CValueList id;
  id.Add(CValue(dana_));
  EXPECT_TRUE(RunModuleCommand("System", "SwitchPersonal", id).IsEmpty());
  GetPersonalConfig()->SetPropertyInt("Mark", 1);
  StartAs(ann_);
  EXPECT_EQ(GetPersonalConfig()->GetProperty("Mark").AsInt(), 1);
  StartAs(dana_);
  EXPECT_TRUE(GetPersonalConfig()->GetProperty("Mark").IsEmpty());

  // Unknown users and a missing file are clear errors.
  StartAdmin();
  EXPECT_EQ(Import("Version,,5,0\n", 99999), 501);
  platform::RemoveFile(StoredPath());
  StartAdmin();
  Param("ID", std::to_string(dana_));
  CValueList none;
  EXPECT_EQ(ErrorOf([&] { RunModuleCommand("System", "ImportUserData", none); }), 10302);
  // Without rw=1 the user's own record would be left out of the commit.
  NewRequest(1704844800);
  static_cast<CAdminAccess*>(root_->GetObject("QVAdmin"))->AssumePasswordGiven();
  EXPECT_EQ(Import("Version,,5,0\nUser,Dana,x\n", dana_), 403);
}

TEST_F(UserDataImportTest, SwitchPersonalPointsTheRequestAtAnotherUsersData) {
  StartAdmin();
  LogIn(ann_);
  CValueList id;
  id.Add(CValue(dana_));
  RunModuleCommand("System", "SwitchPersonal", id);
  GetPersonalConfig()->SetPropertyInt("Mark", 2);
  StartAs(dana_);
  EXPECT_EQ(GetPersonalConfig()->GetProperty("Mark").AsInt(), 2);
  StartAs(ann_);
  EXPECT_TRUE(GetPersonalConfig()->GetProperty("Mark").IsEmpty());
}

}  // namespace
