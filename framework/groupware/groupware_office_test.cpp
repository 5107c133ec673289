/*
 * Runs whole requests against a scratch instance and checks what the root object leaves on disk,
 * in memory and in the output. The fixture's root stands for one request: a test makes it with the
 * method it wants, sets open modes, logs a user in, touches objects and ends the request, which
 * commits and then closes. Since objects set in a request may never reach the disk, storage tests
 * reopen the database files on their own and read the result there. The request parameters, the
 * program object, the free-space override and the page template are shared by the process, so they
 * have to be put back. Open modes have to be set before the first access to an object, since that
 * access opens the database.
 */
#include "framework/groupware/groupware_office.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <memory>
#include <vector>
#include <functional>
#include <string>

#include "framework/cgi/request_parameters.h"
#include "framework/files/error_detail.h"
#include "framework/module_api/module_commands.h"
#include "framework/module_api/module_services.h"
#include "framework/office/instance_setup.h"
#include "framework/office/record_stamps.h"
#include "framework/request/cgi_application.h"
#include "framework/templates/template.h"
#include "platform/files/directory.h"
#include "platform/files/file.h"
#include "platform/files/file_system.h"
#include "platform/files/memory_stream.h"
#include "platform/files/output_capture.h"
#include "platform/files/standard_output.h"
#include "store/base/error_of.h"
#include "store/base/scratch_dir.h"
#include "store/file/class_registry.h"
#include "store/objects/locale.h"
#include "store/objects/name_value_list.h"
#include "store/objects/object_collection.h"
#include "store/objects/object_stream.h"
#include "store/objects/store_object.h"
#include "store/objects/value.h"
#include "store/records/store_access.h"
#include "store/values/value_list.h"

namespace {

// A record whose stored form is longer than the size it announces: its
// database's commit fails when it writes it.
class OversizedRecord : public CStoreObject {
 public:
  using CStoreObject::CStoreObject;
  const char* GetClassName() override { return "TestOversizedRecord"; }
  // Writes 4096 integers of 32 bits after the normal content, 16384 bytes that the inherited size
  // does not count. The size is deliberately not overridden: the mismatch is what makes the commit
  // fail.
  void Write(CObjectStream& stream) override {
    CStoreObject::Write(stream);
    for (int i = 0; i < 4096; ++i) stream.WriteInt32(i);
  }
};
// Registering the class by name lets the Calendar database create it through CreateObject in the
// failed-commit test.
TClassFactory<OversizedRecord> oversized_factory("TestOversizedRecord");

// A module that brings its commands registers them under its name.
class TestSyncCommands : public CModuleCommands {
 public:
  // Counts constructions, so that a test can tell when the container makes the object and that it
  // makes it once.
  static inline int made = 0;
  TestSyncCommands() { ++made; }
  // Answers "Ping" in any case and gives null for other names, which tells this object apart from
  // a framework object that answers null.
  const CValue& Invoke(const char* name, CValueCollection*) override {
    return NameEquals(name, "Ping") ? CValue::True : CValue::Null;
  }
};
TCommandFactory<TestSyncCommands> sync_commands("Sync");

// Holds a fresh instance with one user, "alice", and the root object of the current request.
// Members are destroyed in reverse order, so the root goes before the program object and the
// scratch directory it works with.
class RootTest : public ::testing::Test {
 protected:
  // The locale, time zone and parameters are process-wide and are set first, so that no earlier
  // test shows through. The instance and its user must exist before the first root object is
  // pointed at them; that first request is a GET.
  void SetUp() override {
    InitLocaleList(nullptr);
    SetDefaultLocale("en_US.UTF-8");
    SetCurrentLocaleObject(nullptr);
    SetServerTimeZone("UTC0");
    GetRequestParameters().RemoveAll();
    SetProgramObject(&program_);
    instance_ = scratch_.Path("instance");
    std::string error;
    ASSERT_TRUE(InitInstance(instance_, &error)) << error;
    ASSERT_TRUE(AddUser(instance_, {"alice", "Alice", ""}, &user_id_, &error)) << error;
    NewRequest(false);
  }
  // The root goes first, while the program object is still registered. The value -1 ends the
  // override of free disk space, and the program pointer is cleared because it points into this
  // fixture.
  void TearDown() override {
    root_.reset();
    platform::SetFreeDiskBytesForTest(-1);
    GetRequestParameters().RemoveAll();
    SetProgramObject(nullptr);
  }

  // The root object of a new request.
  void NewRequest(bool post) {
    // The old root is destroyed before the new one is constructed; assigning alone would let both
    // exist for a moment. Whatever the old request had queued but not committed goes with it.
    root_.reset();
    root_ = std::make_unique<CGroupwareOffice>();
    root_->SetProgramDirectory(instance_);
    program_.SetPost(post ? 1 : 0);
  }
  // The request ends: commit, then close whatever happened.
  int EndRequest() {
    // ErrorOf turns a thrown error code into a return value, 0 meaning none, so that CloseAll runs
    // after a failed commit too and the files can be opened again.
    const int code = ErrorOf([&] { root_->Commit(); });
    root_->CloseAll();
    return code;
  }
  // Sets the current user directly from the Office database, without a form, a cookie or
  // AfterLogin. A failed ASSERT here ends only this helper, not the calling test.
  void LogIn() {
    CObjectCollection* users = GetObjectCollection(root_->GetObject("Users"));
    ASSERT_NE(users, nullptr);
    root_->SetCurrentUser(users->Get(user_id_));
    ASSERT_NE(root_->GetCurrentUser(), nullptr);
  }
  // Sets "Mark" on the named object of the request.
  void Mark(const char* name) {
    // Looking the object up opens its database in the mode that holds at this moment, so a test
    // that changes open_mode must do it before calling this.
    CScriptObject* object = root_->GetObject(name);
    ASSERT_NE(object, nullptr) << name;
    object->SetPropertyInt("Mark", 1);
  }
  // "Mark" of the object as the file holds it.
  int32_t StoredMark(const std::string& path, const char* name) {
    // Reads through a database object of its own, not the request's, so it sees only what was
    // committed. It gives 0 when the object has no mark and -1 when the root object itself is not
    // there.
    CObjectDatabase database;
    EXPECT_TRUE(database.Open(path, CObjectDatabase::kModeReadOnly)) << path;
    CScriptObject* object = database.GetRootObject(name);
    return object ? object->GetProperty("Mark").AsInt() : -1;
  }
  std::string Database(const char* name) { return InstanceDatabasePath(instance_, name); }
  // A stored file of the module, queued for removal at the commit.
  std::string QueueRemovalOfStoredFile(const char* module, int32_t id) {
    // The file is really written, so that its absence later proves that the queued operation ran.
    // The queue belongs to the current root, so this must come after NewRequest.
    const std::string directory = instance_ + "/qrv4v2/file/" + module;
    platform::MakeDirectory(directory);
    const std::string path = directory + "/" + std::to_string(id);
    ScratchDir::WriteAll(path, "content");
    root_->QueueRemoveFile(module, nullptr, id, 0);
    return path;
  }
  // The file is named by the user's number, not by the login name.
  std::string PersonalPath() {
    return instance_ + "/qrv4v2/data/personal/" + std::to_string(user_id_) + ".odb";
  }

  ScratchDir scratch_;
  std::string instance_;
  int32_t user_id_ = 0;
  CCgiApplication program_;
  std::unique_ptr<CGroupwareOffice> root_;
};

// A module database is written on a POST and not on a GET, while Office needs to be made writable
// explicitly under either method. Each case uses its own mark only if an earlier one left none:
// Calendar goes from 0 to 1, and so does Office, so the order of the cases matters.
TEST_F(RootTest, DatabasesAreCommittedByOpenModeAndMethod) {
  const struct {
    const char* name;
    bool post;
    const char* rw;  // a database made writable by the request
    int32_t committed;
  } cases[] = {
      {"Calendar", false, nullptr, 0}, {"Calendar", true, nullptr, 1},
      {"Office", true, nullptr, 0},    {"Office", true, "Office", 1},
      {"Office", false, "Office", 1},  {"Address", true, nullptr, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.name) + (c.post ? " POST" : " GET") + (c.rw ? " rw" : ""));
    NewRequest(c.post);
    // Has to come before Mark, which opens the database with the mode found in the entry.
    if (c.rw) root_->GetDatabaseEntry(c.rw)->open_mode = CDatabaseEntry::kWritable;
    Mark(c.name);
    ASSERT_EQ(EndRequest(), 0);
    EXPECT_EQ(StoredMark(Database(c.name), c.name), c.committed);
  }
}

// The first access to "Personal" by a logged-in user creates the file with its two root objects
// and the default menus. Unlike a shared module database, it is then committed on a GET as well.
TEST_F(RootTest, PersonalIsMadeForANewUserAndCommittedOnAGet) {
  // Without a user the name gives nothing and, just as important, leaves no file behind.
  EXPECT_EQ(root_->GetObject("Personal"), nullptr) << "nobody logged in";
  EXPECT_FALSE(platform::GetFileStatus(PersonalPath()).exists);

  LogIn();
  Mark("Personal");
  ASSERT_EQ(EndRequest(), 0);

  CObjectDatabase personal;
  ASSERT_TRUE(personal.Open(PersonalPath(), CObjectDatabase::kModeReadOnly));
  CScriptObject* own = personal.GetRootObject("Personal");
  ASSERT_NE(own, nullptr);
  EXPECT_EQ(own->GetProperty("Mark").AsInt(), 1) << "committed on a GET";
  auto* folders = dynamic_cast<CPersistentObject*>(personal.GetRootObject("DistributionList"));
  ASSERT_NE(folders, nullptr);
  EXPECT_STREQ(folders->GetClassName(), "HDistributionListFolders");
  EXPECT_NE(GetObjectCollection(folders), nullptr);

  // The default header menus, in their order, without captions.
  CObjectCollection* menus =
      GetObjectCollection(own->GetObject("Config") ? own->GetObject("Config")->GetObject("HeaderMenus")
                                                   : nullptr);
  ASSERT_NE(menus, nullptr);
  ASSERT_EQ(menus->GetCount(), 10);
  // The enumerator is walked beside the table of default pages, so a wrong order fails as well as
  // a missing entry.
  CObjectEnumerator* walk = menus->GetEnumerator();
  for (const char* page : kDefaultHeaderMenuPages) {
    ASSERT_TRUE(walk->HasNext());
    CScriptObject* entry = walk->Next();
    EXPECT_STREQ(entry->GetProperty("Module").AsText(), page);
    EXPECT_STREQ(entry->GetProperty("Type").AsText(), "System");
    EXPECT_EQ(entry->GetProperty("Name").GetType(), CValue::kNull);
  }
}

TEST_F(RootTest, FreeSpaceFloorCountsTheGrowthTwiceAndA103KeepsNothing) {
  // A small change grows a file by at most one growth unit, and its mirror
  // as much again.
  constexpr int64_t kFloor = 10485760;
  // The file and its mirror may each grow by one unit, so the commit needs the floor plus two
  // units. With exactly that much it passes; with one byte less it ends with 103.
  constexpr int64_t kTwice = 2 * int64_t{CObjectDatabase::kGrowthUnit};
  const struct {
    int64_t free_bytes;
    bool post;
    int expected;
    bool kept;
  } cases[] = {
      {kFloor - 1, true, 103, false},          {kFloor, true, 103, false},
      {kFloor + kTwice - 1, true, 103, false}, {kFloor + kTwice, true, 0, true},
      // A view's own bookkeeping below the floor: skipped, without a word.
      {kFloor - 1, false, 0, false},           {kFloor + kTwice, false, 0, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.free_bytes) + (c.post ? " POST" : " GET"));
    NewRequest(c.post);
    // A GET would open Calendar read-only and have nothing to write, and the case would then say
    // nothing about free space.
    if (!c.post) root_->GetDatabaseEntry("Calendar")->open_mode = CDatabaseEntry::kWritable;
    platform::SetFreeDiskBytesForTest(c.free_bytes);
    Mark("Calendar");
    // Queued next to the database change to show that both share one fate: when the space check
    // stops the commit, the file operations do not run either.
    const std::string stored = QueueRemovalOfStoredFile("Address", 15);
    EXPECT_EQ(EndRequest(), c.expected);
    EXPECT_EQ(StoredMark(Database("Calendar"), "Calendar"), c.kept ? 1 : 0);
    EXPECT_EQ(platform::GetFileStatus(stored).exists, !c.kept) << "the file goes with the commit";
    // Put back for the next case.
    platform::SetFreeDiskBytesForTest(-1);
    // A case that was kept leaves the mark at 1, which would make a following case that must keep
    // nothing look wrong. A POST sets it back to 0 with the real free space in force.
    NewRequest(true);
    root_->GetObject("Calendar")->SetPropertyInt("Mark", 0);
    ASSERT_EQ(EndRequest(), 0);
  }
  // Nothing to write needs no room: a POST that changed nothing succeeds.
  NewRequest(true);
  platform::SetFreeDiskBytesForTest(0);
  // Opens the database writable but changes nothing, so there is no growth to find room for, even
  // with 0 free bytes.
  EXPECT_NE(root_->GetObject("Calendar"), nullptr);
  EXPECT_EQ(EndRequest(), 0);
}

// A view writes its personal database only for bookkeeping, so when space is short or another
// process reads the file, it opens it read-only and goes on. The page still gets its object, and
// the change is dropped without an error.
TEST_F(RootTest, ViewsBelowTheFloorAndBesideAReadersHoldReadThePersonalDatabase) {
  // The first view makes the personal database.
  NewRequest(false);
  LogIn();
  ASSERT_NE(root_->GetObject("Personal"), nullptr);
  ASSERT_EQ(EndRequest(), 0);
  const struct {
    const char* what;
    int64_t free_bytes;
    bool reader_holds;
    bool writes;
  } cases[] = {
      {"room, not held", -1, false, true},
      {"below the floor", 0, false, false},
      {"a reader's hold", -1, true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    platform::File reader;
    if (c.reader_holds) {
      platform::FileOpenMode mode;
      mode.access = platform::FileAccess::kRead;
      // Denying writers while reading keeps the view from opening the file for writing, but still
      // lets it read.
      mode.share = platform::FileShare::kDenyWrite;
      mode.creation = platform::FileCreation::kOpenExisting;
      ASSERT_TRUE(reader.Open(PersonalPath(), mode));
    }
    NewRequest(false);
    root_->SetDatabaseWaitLimit(3000);
    platform::SetFreeDiskBytesForTest(c.free_bytes);
    LogIn();
    // The clock starts before GetObject because that call opens the database, which is where a
    // wait for the reader would happen.
    const auto started = std::chrono::steady_clock::now();
    CScriptObject* personal = root_->GetObject("Personal");
    ASSERT_NE(personal, nullptr);
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(2)) << "no wait";
    CObjectDatabase& database = *root_->GetDatabase("Personal");
    EXPECT_EQ(database.GetMode() > CObjectDatabase::kModeReadOnly, c.writes);
    // In the read-only cases this changes the object in memory only, which is why the commit
    // succeeds and the stored value stays 0.
    personal->SetPropertyInt("Seen", 1);
    EXPECT_EQ(EndRequest(), 0);
    // The reader must let go before the POST further down writes to the same file.
    reader.Close();
    platform::SetFreeDiskBytesForTest(-1);
    CObjectDatabase stored;
    ASSERT_TRUE(stored.Open(PersonalPath(), CObjectDatabase::kModeReadOnly));
    EXPECT_EQ(stored.GetRootObject("Personal")->GetProperty("Seen").AsInt(), c.writes ? 1 : 0);
    stored.Close();
    // Put back for the next case.
    NewRequest(true);
    // The first case stores 1. Without this reset the two read-only cases would find that 1 and
    // fail although they wrote nothing.
    LogIn();
    root_->GetObject("Personal")->SetPropertyInt("Seen", 0);
    ASSERT_EQ(EndRequest(), 0);
  }
}

// The commit goes Office, Calendar, Address, then file operations. Calendar is made to fail, so
// what stands before it is stored and what comes after it is not: there is no rollback across
// databases.
TEST_F(RootTest, AFailedCommitLeavesTheLaterDatabases) {
  NewRequest(true);
  root_->GetOfficeEntry().open_mode = CDatabaseEntry::kWritable;
  Mark("Office");
  Mark("Calendar");
  Mark("Address");
  CScriptObject* calendar = root_->GetObject("Calendar");
  CObjectDatabase* calendar_db = root_->GetDatabase("Calendar");
  // Placed below the Calendar object, so that the commit of that database reaches the record and
  // fails on it with 403.
  ASSERT_EQ(calendar->SetObject("Bad", calendar_db->CreateObject("TestOversizedRecord")), 1);
  const std::string stored = QueueRemovalOfStoredFile("Address", 15);
  EXPECT_EQ(EndRequest(), 403);
  EXPECT_EQ(StoredMark(Database("Office"), "Office"), 1) << "before the failure";
  EXPECT_EQ(StoredMark(Database("Address"), "Address"), 0) << "after the failure";
  EXPECT_TRUE(platform::GetFileStatus(stored).exists) << "no file operation ran";
  // The broken commit left Calendar marked; its mirror still holds the
  // state before the request, which the next request's open restores.
  EXPECT_EQ(StoredMark(Database("Calendar") + ".mrr", "Calendar"), 0);
  // A plain GET is enough for the repair, since opening the database does it. Afterwards the main
  // file holds the old mark of 0 and a ".bak" file lies beside it.
  NewRequest(false);
  EXPECT_EQ(ErrorOf([&] { root_->GetObject("Calendar"); }), 0);
  EXPECT_EQ(StoredMark(Database("Calendar"), "Calendar"), 0);
  EXPECT_TRUE(platform::GetFileStatus(Database("Calendar") + ".bak").exists);
}

// The backup flag holds back the databases but not the queued operations, so the two must not be
// treated as one step in the commit.
TEST_F(RootTest, BackupRequestsCommitNoDatabase) {
  NewRequest(true);
  root_->SetBackupFlag(1);
  Mark("Calendar");
  const std::string stored = QueueRemovalOfStoredFile("Address", 15);
  EXPECT_EQ(EndRequest(), 0);
  EXPECT_EQ(StoredMark(Database("Calendar"), "Calendar"), 0);
  EXPECT_FALSE(platform::GetFileStatus(stored).exists) << "file operations still run";
}

// CreateDatabaseObject compares names exactly, while GetDatabase ignores case: "office" gives no
// new object from the one but finds the database with the other.
TEST_F(RootTest, DatabaseNamesAndNewObjects) {
  EXPECT_EQ(root_->CreateDatabaseObject("Object", "office"), nullptr) << "exact names only";
  EXPECT_EQ(root_->CreateDatabaseObject("Object", "Nowhere"), nullptr);
  EXPECT_EQ(root_->GetDatabase("office"), &root_->GetOfficeEntry().database);
  EXPECT_EQ(root_->GetDatabase("WORKFLOW"), root_->GetDatabase("WorkFlow"));
  EXPECT_EQ(root_->GetDatabase("Nowhere"), nullptr);

  CScriptObject* made = root_->CreateDatabaseObject("Object", "Office");
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(made->GetId(), 0) << "an id only once inserted";
  EXPECT_TRUE(root_->GetOfficeEntry().database.IsOpen());
  EXPECT_NE(RequireDatabaseObject("Object", "Calendar"), nullptr);
  // RequireDatabaseObject turns an empty result into error 502, for a name that does not match
  // exactly as well as for an unknown class.
  EXPECT_EQ(ErrorOf([] { RequireDatabaseObject("Object", "office"); }), 502);
  EXPECT_EQ(ErrorOf([] { RequireDatabaseObject("NoSuchClass", "Office"); }), 502);

  // A database gone from beside its whole mirror comes back from it; beside
  // a mirror that is not whole it is an error, also for a name: an empty
  // one in its place would show every page empty.
  ASSERT_TRUE(platform::RemoveFile(Database("Forum")));
  EXPECT_EQ(ErrorOf([&] { root_->GetObject("Forum"); }), 0);
  EXPECT_TRUE(root_->GetDatabase("Forum")->IsOpen());
  EXPECT_TRUE(platform::GetFileStatus(Database("Forum")).exists);
  EXPECT_NE(ScratchDir::ReadAll(instance_ + "/qrv4v2/data/recovery.log")
                .find("from its mirror (found: the database missing; its mirror whole)"),
            std::string::npos);
  // The database was reopened by the repair above; it is closed so that the next lookup has to
  // open it again and meets the damaged mirror.
  root_->CloseAll();
  ASSERT_TRUE(platform::RemoveFile(Database("Forum")));
  {
    std::string mirror = ScratchDir::ReadAll(Database("Forum") + ".mrr");
    mirror[2] = 1;  // a copy that broke off
    ScratchDir::WriteAll(Database("Forum") + ".mrr", mirror);
  }
  EXPECT_EQ(ErrorOf([&] { root_->GetObject("Forum"); }), 401);
  EXPECT_EQ(GetErrorDetail().values.GetValue("ODBCause").AsText(), std::string("missing"));
  EXPECT_FALSE(platform::GetFileStatus(Database("Forum")).exists);
  // One that never was (no mirror either) is an error for a new object,
  // nothing for a name.
  platform::RemoveFile(Database("Forum") + ".mrr");
  EXPECT_EQ(root_->GetObject("Forum"), nullptr);
  EXPECT_EQ(ErrorOf([&] { root_->CreateDatabaseObject("Object", "Forum"); }), 401);
}

// A new child has to pass two checks, a free name and an object stored in Office. The refusals
// return 0 and leave the existing child in place; stored names are found again in any case.
TEST_F(RootTest, SetObjectTakesOnlyNewNamesForOfficeObjects) {
  NewRequest(true);
  root_->GetOfficeEntry().open_mode = CDatabaseEntry::kWritable;
  CScriptObject* config = root_->GetObject("Config");
  ASSERT_NE(config, nullptr);
  CScriptObject* other = root_->CreateDatabaseObject("Object", "Office");
  EXPECT_EQ(root_->SetObject("Config", other), 0) << "the name is taken";
  EXPECT_EQ(root_->GetObject("Config"), config);
  CScriptObject* calendar_object = root_->CreateDatabaseObject("Object", "Calendar");
  EXPECT_EQ(root_->SetObject("Holidays", calendar_object), 0) << "another database";
  EXPECT_EQ(root_->SetObject("Holidays", other), 1);
  EXPECT_EQ(root_->GetObject("holidays"), other);
  EXPECT_EQ(root_->RemoveObject("Holidays"), 1);
  EXPECT_EQ(root_->GetObject("Holidays"), nullptr);
}

TEST_F(RootTest, CloseDatabaseOfOfficeEndsTheLoginOnAGetOnly) {
  CValueList office;
  CValue name;
  name.SetText("office");
  office.Add(name);
  // POST comes first and must change nothing. On the GET the Office database is closed, and the
  // login goes with it because the user is an object of that database.
  for (bool post : {true, false}) {
    SCOPED_TRACE(post ? "POST" : "GET");
    NewRequest(post);
    LogIn();
    root_->Invoke("CloseDatabase", &office);
    if (post) {
      EXPECT_NE(root_->GetCurrentUser(), nullptr);
      EXPECT_TRUE(root_->GetOfficeEntry().database.IsOpen());
      continue;
    }
    EXPECT_EQ(root_->GetCurrentUser(), nullptr);
    EXPECT_FALSE(root_->GetOfficeEntry().database.IsOpen());
    EXPECT_EQ(root_->GetObject("Users"), nullptr) << "Office stays closed for the request";
    EXPECT_EQ(root_->GetObject("Personal"), nullptr);
  }
}

// RemoveUserData only notes what to remove, and the removal happens at the commit of a POST. The
// GET case runs first and leaves everything in place, so the POST case finds the same files to
// delete.
TEST_F(RootTest, RemovingAUserTakesEffectAtTheCommitOfAPost) {
  // The user's personal database, its mirror and stored files.
  LogIn();
  ASSERT_NE(root_->GetObject("Personal"), nullptr);
  ASSERT_EQ(EndRequest(), 0);
  // Modules name the directory "Personal"; it is the same directory.
  const std::string files = instance_ + "/qrv4v2/file/Personal/" + std::to_string(user_id_);
  ASSERT_TRUE(platform::MakeDirectory(instance_ + "/qrv4v2/file/Personal"));
  ASSERT_TRUE(platform::MakeDirectory(files));
  ScratchDir::WriteAll(files + "/1", "attachment");
  ASSERT_TRUE(platform::GetFileStatus(PersonalPath() + ".mrr").exists);

  for (bool post : {false, true}) {
    SCOPED_TRACE(post ? "POST" : "GET");
    NewRequest(post);
    LogIn();
    // Removing the user who is logged in also ends the login at once, under both methods, although
    // the files stay until the commit.
    root_->RemoveUserData(root_->GetCurrentUser());
    EXPECT_EQ(root_->GetCurrentUser(), nullptr);
    ASSERT_EQ(EndRequest(), 0);
    EXPECT_EQ(platform::GetFileStatus(PersonalPath()).exists, !post);
    EXPECT_EQ(platform::GetFileStatus(PersonalPath() + ".mrr").exists, !post);
    EXPECT_EQ(platform::GetFileStatus(files).exists, !post);
  }
}

TEST_F(RootTest, RemovingAllPersonalDataEmptiesTheirDirectoryOnAPost) {
  LogIn();
  ASSERT_NE(root_->GetObject("Personal"), nullptr);
  ASSERT_EQ(EndRequest(), 0);
  const std::string directory = instance_ + "/qrv4v2/data/personal";
  for (bool post : {false, true}) {
    SCOPED_TRACE(post ? "POST" : "GET");
    NewRequest(post);
    LogIn();
    // As with a single user, the login ends at once and the files go only at the commit of a POST.
    root_->RemoveAllPersonalData();
    EXPECT_EQ(root_->GetCurrentUser(), nullptr);
    ASSERT_EQ(EndRequest(), 0);
    EXPECT_EQ(platform::GetFileStatus(PersonalPath()).exists, !post);
    EXPECT_TRUE(platform::GetFileStatus(directory).is_directory) << "the directory stays";
  }
}

TEST_F(RootTest, PrivateRecordsAreReadableByTheirGroupOnly) {
  int32_t group_id = 0;
  std::string error;
  ASSERT_TRUE(AddGroup(instance_, "Sales", {"alice"}, &group_id, &error)) << error;
  int32_t other_id = 0;
  ASSERT_TRUE(AddGroup(instance_, "Others", {}, &other_id, &error)) << error;
  NewRequest(false);
  CScriptObject* record = RequireDatabaseObject("Object", "Calendar");
  // Asks twice, through the script function "Readable" and through CanAccess with "Group", and
  // requires both to agree, so that templates and C++ code follow the same rule.
  const auto readable = [&] {
    CValueList args;
    CValue object;
    object.SetObjectRef(record);
    args.Add(object);
    const int32_t by_function = root_->Invoke("Readable", &args).AsInt();
    EXPECT_EQ(by_function, root_->CanAccess(record, "Group"));
    return by_function;
  };
  EXPECT_EQ(readable(), 1) << "not private";
  record->SetPropertyInt("Private", 1);
  record->SetPropertyInt("GID", group_id);
  EXPECT_EQ(readable(), 0) << "nobody logged in";
  LogIn();
  EXPECT_EQ(readable(), 1) << "a member";
  record->SetPropertyInt("GID", other_id);
  EXPECT_EQ(readable(), 0) << "not a member";
  // The same private record that the user's group may not read is open under the "Other" check, so
  // the two kinds of access are decided separately.
  EXPECT_EQ(root_->CanAccess(record, "Other"), 1);
  CValueList no_object;
  // A number where an object is expected gives null, not 0, so a caller can tell a wrong argument
  // from a refusal.
  no_object.Add(CValue(1));
  EXPECT_EQ(root_->Invoke("Readable", &no_object).GetType(), CValue::kNull);
}

TEST_F(RootTest, CommandContainerHoldsTheModuleCommandObjects) {
  CScriptObject* commands = root_->GetObject("command");
  ASSERT_EQ(commands, &root_->GetCommands());
  // A module's object is made when its name is first asked for, once.
  const int made = TestSyncCommands::made;
  // Calendar is asked for first, while the counter still has its starting value; a container that
  // built its objects all at once would raise the counter here.
  ASSERT_NE(commands->GetObject("Calendar"), nullptr);
  EXPECT_EQ(TestSyncCommands::made, made) << "no other module's object is made";
  CScriptObject* sync = commands->GetObject("SYNC");
  EXPECT_EQ(commands->GetObject("sync"), sync);
  EXPECT_EQ(TestSyncCommands::made, made + 1);
  std::vector<CScriptObject*> seen;
  for (const char* name : CCommandContainer::kModuleNames) {
    CScriptObject* module = commands->GetObject(name);
    ASSERT_NE(module, nullptr) << name;
    // The appended empty text yields the same name at another address, which shows that names are
    // compared by content and not by pointer.
    EXPECT_EQ(commands->GetObject(std::string(name).append("").c_str()), module);
    EXPECT_EQ(std::find(seen.begin(), seen.end(), module), seen.end()) << name;
    seen.push_back(module);
    EXPECT_EQ(module->Invoke("Anything", nullptr).GetType(), CValue::kNull);
  }
  EXPECT_NE(dynamic_cast<TestSyncCommands*>(commands->GetObject("sync")), nullptr)
      << "the module's own object replaces the framework's";
  EXPECT_EQ(commands->GetObject("Sync")->Invoke("PING", nullptr).AsInt(), 1);
  EXPECT_EQ(commands->GetObject("DISTRIBUTIONLIST"), commands->GetObject("DistributionList"));
  EXPECT_EQ(commands->GetObject("todo"), commands->GetObject("ToDo"));
  EXPECT_EQ(commands->GetObject("Office"), nullptr);
  EXPECT_FALSE(root_->GetOfficeEntry().database.IsOpen()) << "no database for these names";
}

// Whether addresses become links is decided at the first call and kept for the request, so each
// setting needs a new request.
TEST_F(RootTest, MailAddressesLinkToTheMailFormUnlessTheUserMailsElsewhere) {
  std::string link;
  EXPECT_EQ(root_->FormatMailLink(link, "a@b.jp"), 0) << "nobody logged in";
  EXPECT_EQ(root_->FormatMailLink(link, "a@b.jp"), 0) << "decided once per request";

  NewRequest(false);
  LogIn();
  // The address appears twice with different escaping. In the query "&" becomes "%26" and "@"
  // becomes "%40"; in the visible text "&" becomes "&amp;" and "<" becomes "&lt;".
  ASSERT_EQ(root_->FormatMailLink(link, "Ann <a&b@x.jp>"), 1);
  EXPECT_EQ(link,
            "<a href=\"qrv4.exe?page=MailSend&text=Ann%20%3Ca%26b%40x%2Ejp%3E\">"
            "Ann &lt;a&amp;b@x.jp&gt;</a>");

  NewRequest(false);
  LogIn();
  CScriptObject* config = root_->GetOfficeEntry().database.CreateObject("Object");
  ASSERT_EQ(root_->GetCurrentUser()->SetObject("Config", config), 1);
  // Must be set before the first FormatMailLink of this request, because a decision already taken
  // would not be changed by it.
  config->SetPropertyInt("BrowserMail", 1);
  EXPECT_EQ(root_->FormatMailLink(link, "a@b.jp"), 0);
}

// Ordinary output turns a line feed into carriage return and line feed, so "a\n" leaves as three
// bytes. The CSV break writes a single bare line feed and then returns to text mode, as the check
// of IsBinary confirms.
TEST_F(RootTest, CsvLineBreaksLeaveAsBareLineFeedsUnlessSyncOrCsv) {
  platform::OutputCapture capture;
  platform::StandardOutput().Write("a\n");
  EXPECT_EQ(root_->WriteCsvLineBreak(), 1);
  platform::StandardOutput().Write("b");
  EXPECT_EQ(capture.Take(), "a\r\n\nb");
  EXPECT_FALSE(platform::StandardOutput().IsBinary());

  root_->SetSyncFlag(1);
  EXPECT_EQ(root_->WriteCsvLineBreak(), 0);
  // Clearing the sync flag leaves the "csv" parameter as the sole reason for the next 0.
  root_->SetSyncFlag(0);
  GetRequestParameters().AddNamed("csv")->value = CValue(1);
  EXPECT_EQ(root_->WriteCsvLineBreak(), 0);
  EXPECT_EQ(capture.Take(), "");
}

TEST_F(RootTest, StampsNameTheUserOnlyWhenOneIsLoggedIn) {
  NewRequest(true);
  root_->GetDatabaseEntry("Calendar");
  CScriptObject* record = RequireDatabaseObject("Object", "Calendar");
  record->SetPropertyText("Creator", "earlier");
  // With nobody logged in only the time is written. The earlier creator stays, and neither a user
  // number nor a group is made up.
  StampCreated(record, "");
  EXPECT_EQ(record->GetProperty("CTime").GetType(), CValue::kTimeStamp);
  EXPECT_EQ(record->GetProperty("CTime").AsTimeStamp(), root_->GetRequestTime());
  EXPECT_STREQ(record->GetProperty("Creator").AsText(), "earlier") << "left alone";
  EXPECT_EQ(record->GetProperty("UID").GetType(), CValue::kNull);
  EXPECT_EQ(record->GetProperty("Group").GetType(), CValue::kNull);

  LogIn();
  StampModified(record, "Sales");
  EXPECT_EQ(record->GetProperty("MID").AsInt(), user_id_);
  EXPECT_STREQ(record->GetProperty("Modifier").AsText(), "Alice");
  EXPECT_STREQ(record->GetProperty("ModifierGroup").AsText(), "Sales");
  EXPECT_EQ(record->GetProperty("MTime").GetType(), CValue::kTimeStamp);
}

// Every change counts on the record; a save that sends the count it was
// opened at passes while the record still has it. The stamp a record made
// before counts were kept shows is 0. Anything else sent, a count older or
// newer than the record's or a text that is no count, is refused with
// 10110 and names who changed the record last; no stamp, or an empty one,
// is no check.
TEST_F(RootTest, AnEditStampPassesOnlyWhileTheRecordHasIt) {
  NewRequest(true);
  root_->GetDatabaseEntry("Calendar");
  CScriptObject* record = RequireDatabaseObject("Object", "Calendar");
  // Sends one stamp as the request's parameter, or none for a null pointer, and returns the error
  // code that CheckEditStamp throws, or 0. Old parameters are removed first, so that each call is
  // judged by its own stamp.
  const auto refusal = [&](const char* sent) -> int {
    GetRequestParameters().RemoveAll();
    if (sent) GetRequestParameters().AddNamed(kEditStampParameter)->value.SetText(sent);
    try {
      CheckEditStamp(record);
    } catch (int code) {
      return code;
    }
    return 0;
  };
  EXPECT_EQ(EditStampOf(record), 0) << "a record of before";
  EXPECT_EQ(refusal("0"), 0);
  CountChange(record);  // by a script: nobody named
  EXPECT_EQ(refusal("0"), kErrorEditedMeanwhile);
  EXPECT_EQ(root_->GetProperty("EditedBy").GetType(), CValue::kNull);
  EXPECT_EQ(root_->GetProperty("EditedAt").AsTimeStamp(), root_->GetRequestTime());

  LogIn();
  // The second change: CountChange took the count from 0 to 1 and this stamp takes it to 2, so
  // from here on only "2" matches.
  StampModified(record);
  EXPECT_EQ(EditStampOf(record), 2);
  // The stamp is read strictly: a trailing letter, a leading space, a sign or a number too large
  // for the count is refused, not cut down to something that might match.
  for (const char* sent : {"1", "3", "2x", " 2", "-2", "99999999999999999999", "two"}) {
    EXPECT_EQ(refusal(sent), kErrorEditedMeanwhile) << sent;
  }
  EXPECT_STREQ(root_->GetProperty("EditedBy").AsText(), "Alice");
  for (const char* sent : {"2", "", static_cast<const char*>(nullptr)}) {
    EXPECT_EQ(refusal(sent), 0) << (sent ? sent : "none");
  }
  CValueList arguments;
  CValue object;
  object.SetObjectRef(record);
  arguments.Add(object);
  EXPECT_EQ(root_->Invoke("EditStamp", &arguments).AsInt(), 2) << "what a form writes";
}

// "TimeStamp" is the request time as date and time of the session zone,
// "RequestTime" the same moment as the timestamp records keep.
TEST_F(RootTest, TheRequestTimeIsOfferedAsATimestamp) {
  const CValue& moment = root_->GetProperty("RequestTime");
  EXPECT_EQ(moment.GetType(), CValue::kTimeStamp);
  EXPECT_EQ(moment.AsTimeStamp(), root_->GetRequestTime());
  EXPECT_EQ(root_->GetProperty("TimeStamp").GetType(), CValue::kDateTime);
}

// The helper functions work on the current request's root object. They return a default or an
// error when something is missing, and create the mail objects on first use, so a second call
// gives the same object.
TEST_F(RootTest, ModuleServicesFindOrMakeTheirObjects) {
  EXPECT_EQ(GetDateHour(), 4) << "an Office object without DateHour";
  NewRequest(false);
  root_->GetObject("Office")->SetPropertyInt("DateHour", 6);
  EXPECT_EQ(GetDateHour(), 6);
  NewRequest(false);
  // With Office closed there is no object to ask, so the result is -1 and not the default of 4.
  root_->CloseOffice();
  EXPECT_EQ(GetDateHour(), -1);

  NewRequest(false);
  EXPECT_EQ(ErrorOf([] { GetPersonalConfig(); }), 501) << "nobody logged in";
  LogIn();
  CScriptObject* mail = GetPersonalMailObject();
  ASSERT_NE(mail, nullptr);
  EXPECT_EQ(GetPersonalMailObject(), mail);
  EXPECT_EQ(root_->GetObject("Personal")->GetObject("Mail"), mail);
  CScriptObject* mail_config = GetMailConfig();
  EXPECT_EQ(root_->GetObject("Config")->GetObject("Mail"), mail_config);
}

TEST_F(RootTest, ParametersAndOrderFunctions) {
  CValueList arguments;
  CValue name;
  name.SetText("item");
  arguments.Add(name);
  arguments.Add(CValue(1));
  root_->Invoke("AddParameter", &arguments);
  root_->Invoke("AddParameter", &arguments);
  EXPECT_EQ(GetRequestParameters().GetCount(), 2) << "added even when the name exists";
  CValueList remove;
  name.SetText("ITEM");
  remove.Add(name);
  // One call removes both entries named "item", whatever the case of the name given.
  root_->Invoke("RemoveParameter", &remove);
  EXPECT_EQ(GetRequestParameters().GetCount(), 0);

  // ChangeOrder moves a member by the first direction given.
  NewRequest(true);
  root_->GetOfficeEntry().open_mode = CDatabaseEntry::kWritable;
  CScriptObject* list = GetChildObject(root_->GetObject("Config"), "Menus", 5, "List");
  CObjectCollection* members = GetObjectCollection(list);
  int32_t ids[3];
  for (int32_t& id : ids) {
    CScriptObject* member = CreateObjectIn("Object", list);
    ASSERT_EQ(members->AddTail(member), 1);
    // The id is read after AddTail because an object gets one only when it is inserted.
    id = member->GetId();
  }
  // Passes the list, the member id and four direction flags of which one is set, then returns the
  // id now at the head. Flag 2 moves to the top and flag 3 to the bottom: from a, b, c, moving a
  // to the bottom gives b, c, a, and to the top again a, b, c.
  const auto order = [&](int32_t id, int32_t direction) {
    CValueList args;
    CValue collection;
    collection.SetObjectRef(list);
    args.Add(collection);
    args.Add(CValue(id));
    for (int32_t i = 0; i < 4; ++i) args.Add(i == direction ? CValue(1) : CValue());
    root_->Invoke("ChangeOrder", &args);
    return members->GetHead()->GetId();
  };
  EXPECT_EQ(order(0, 3), ids[0]) << "member id 0 does nothing";
  EXPECT_EQ(order(ids[0], 3), ids[1]) << "bottom";
  EXPECT_EQ(order(ids[0], 2), ids[0]) << "top";
}

// Root names in a page resolve through the root object: values are escaped for HTML, and an
// unknown name leaves an empty field without an error.
TEST_F(RootTest, PagesResolveTheirNamesThroughTheRootObject) {
  NewRequest(true);
  root_->GetOfficeEntry().open_mode = CDatabaseEntry::kWritable;
  root_->GetObject("Office")->SetPropertyText("Title", "Our <office>");
  LogIn();
  CTemplate page;
  page.SetPageName("page");
  page.SetRequestObjects(nullptr, root_.get());
  platform::OutputCapture output(true);
  platform::MemoryStream file(
      "$SlashImagePath|$Office.Title|$Login.Name|$Personal.id|"
      "$Nothing.Here|$System.ImagePath\n");
  page.Load(file);
  page.Render();
  EXPECT_EQ(output.Take(), "/qrv4v2|Our &lt;office&gt;|Alice|" +
                               std::to_string(root_->GetObject("Personal")->GetId()) +
                               "||qrv4v2\n");

  // ChangeOrder without directions reads the page's own "$Down".
  CScriptObject* list = GetChildObject(root_->GetObject("Config"), "Menus", 5, "List");
  CObjectCollection* members = GetObjectCollection(list);
  int32_t ids[2];
  for (int32_t& id : ids) {
    CScriptObject* member = CreateObjectIn("Object", list);
    ASSERT_EQ(members->AddTail(member), 1);
    id = member->GetId();
  }
  // Added after the page was rendered; ChangeOrder gets only the list and the id and has to find
  // the direction through the page. Moving the first of two members down puts the second at the
  // head.
  GetRequestParameters().AddNamed("Down")->value = CValue(1);
  SetPageTemplate(&page);
  CValueList args;
  CValue collection;
  collection.SetObjectRef(list);
  args.Add(collection);
  args.Add(CValue(ids[0]));
  root_->Invoke("ChangeOrder", &args);
  // The template is a local variable, so the shared pointer to it must be cleared before it goes
  // out of scope.
  SetPageTemplate(nullptr);
  EXPECT_EQ(members->GetHead()->GetId(), ids[1]);
}

}  // namespace
