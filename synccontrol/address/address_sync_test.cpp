// The address sync's two stores and its coordinator: the contact store over
// the desktop PIM stand-in in a temporary directory, the server store and
// the coordinator against reply fixtures of a loopback server of the test's
// own, which answers each page with the reply it was given and keeps every
// request it got.
#include <unistd.h>
#include <utime.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "platform/pim/application.h"
#include "syncclient/sync_fixture_server.h"
#include "syncclient/sync_lists.h"
#include "synccontrol/address/address_sync_coordinator.h"
#include "synccontrol/address/outlook_address.h"
#include "synccontrol/address/quorvane_address.h"
#include "synccontrol/base/activex_input_parameters.h"
#include "synccontrol/base/connection.h"
#include "synccontrol/base/log_report.h"
#include "synccontrol/base/window_registry_mgr.h"

namespace synccontrol {
namespace {

namespace fs = std::filesystem;
using platform::pim::ContactItem;


// Takes the setter as a member pointer, so one helper serves each text parameter of the
// process-wide instance. The converted text stays alive in a local until the setter has returned.
void SetParameter(void (CActivexInputParameters::*setter)(platform::BSTR), const std::string& value) {
  platform::BStr text(syncclient::ConvertAnsiToBSTR(value.c_str(), static_cast<int>(value.size())));
  (CActivexInputParameters::GetInstance().*setter)(text.get());
}

// The settings line of the desktop type: item 15 (field 14, the first mail)
// to Mail, item 28 (field 27, the home city) to City, item 38 (field 37,
// the notes) to Memo, item 6 (field 5) to the user-defined column 5.
std::string SettingsReply() {
  std::string ids;
  // Each turn writes its own leading comma, so the hundred ids can be appended directly to the
  // timestamp. The loop counts items from 1 while field numbers start at 0, which is why item 15
  // is field 14; a 0 leaves an item unmapped.
  for (int i = 1; i <= 100; ++i) {
    ids += i == 15 ? ",-10" : i == 28 ? ",-4" : i == 38 ? ",-11" : i == 6 ? ",5" : ",0";
  }
  return "s,Down,13,0\nt,Sync,,\na,Sync,1,38,0,0,ts.1" + ids + "\n";
}

// The columns the server knows. An id missing from this list, such as 999 in a later test, is left
// out of an upload.
const char kItems[] =
    "FirstName,Text,,,\"FirstName\"\nLastName,Text,,,\"LastName\"\nCity,Text,,,\"City\"\n"
    "Mail,Text,,,\"Mail\"\nMemo,Text,,,\"Memo\"\n5,Text,,,\"Nickname\"\n";

// Every file of a directory and its bytes.
std::map<std::string, std::string> Snapshot(const std::string& dir) {
  // A map keyed by file name makes two snapshots comparable whatever order the directory is listed
  // in.
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::directory_iterator(dir)) {
    std::ifstream in(entry.path(), std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    files[entry.path().filename().string()] = bytes.str();
  }
  return files;
}

struct AddressLine {
  int32_t server_id, local_id, side;
  std::string first, last, mail;
  bool operator==(const AddressLine&) const = default;
};

// Gives each test a temporary directory for contacts, calendar and registry, and a fixture server
// that already answers the settings and item pages. The connection, the input parameters and the
// log report are shared by the whole process, so SetUp points them at this test's directory and
// server, and TearDown closes what a test left open. Tests add their own replies for the address
// page.
class AddressSyncTest : public ::testing::Test {
 protected:
  // A fixed time zone keeps the results independent of the machine that runs the tests.
  static void SetUpTestSuite() { setenv("TZ", "UTC", 1); }

  void SetUp() override {
    // A writable array, because mkdtemp replaces the X characters in place with the name it chose.
    char pattern[] = "/tmp/address-sync-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    root_ = pattern;
    fs::create_directories(root_ + "/contacts");
    fs::create_directories(root_ + "/calendar");
    // The process's registry manager is made at its first use, after this.
    setenv("FENWARP_REGISTRY_DIR", (root_ + "/registry").c_str(), 1);
    // Has to be set before a test connects, as the PIM is then opened on these directories.
    CConnection::GetInstance().SetPimDirectories(root_ + "/contacts", root_ + "/calendar");
    SetParameter(&CActivexInputParameters::SetServerUrl, server_.Url());
    SetParameter(&CActivexInputParameters::SetCookieLogin, "k3y");
    SetParameter(&CActivexInputParameters::SetCookiePath, "/");
    // The report outlives a test, so without the reset its line counts would include those of
    // earlier tests.
    CLogReport::GetAddressReport().Reset();
    CLogReport::GetAddressReport().SetIterationLimit(50);
    server_.Reply("GET SyncSetting", SettingsReply());
    server_.Reply("GET SyncAddressItem", kItems);
  }

  // The PIM and the server session are shut first and the directory removed last, since the PIM
  // keeps its files there.
  void TearDown() override {
    CConnection::GetInstance().DisconnectOutlook();
    // A connect that found the PIM open leaves it running at a disconnect
    // (the was-open rule); the next test's PIM works on other directories.
    try {
      platform::pim::Application::Create(root_ + "/contacts", root_ + "/calendar")->Quit();
    } catch (const platform::pim::PimError&) {
    }
    CConnection::GetInstance().CloseServerSession();
    fs::remove_all(root_);
  }

  // A failed assertion here is reported, but it ends only this helper and not the test that called
  // it.
  void Connect() { ASSERT_EQ(CConnection::GetInstance().ConnectOutlook(), S_OK); }

  static ContactRef NewContact(const std::string& first, const std::string& last, int32_t local_id = 0,
                               const std::string& mail = "") {
    auto contact = std::dynamic_pointer_cast<ContactItem>(
        CConnection::GetInstance().GetApplication()->CreateItem(platform::pim::kContactItemType));
    contact->Set("FirstName", first);
    contact->Set("LastName", last);
    if (!mail.empty()) contact->Set("Email1Address", mail);
    // Mirrors what the store writes for its own contacts, the same property name and type 3. With
    // local_id 0 the property is not added at all, so the contact looks like one no sync has seen.
    if (local_id != 0) contact->GetUserProperties().Add("VelkarRecordID", 3)->SetValue(local_id);
    contact->Save();
    return contact;
  }

  // Puts an item of another kind into the contacts folder; the stores must neither sync nor delete
  // it.
  static void NewDistList(const std::string& name) {
    auto list = std::dynamic_pointer_cast<platform::pim::DistListItem>(
        CConnection::GetInstance().GetApplication()->CreateItem(platform::pim::kDistListItemType));
    list->SetDLName(name);
    list->Save();
  }

  // Moves a contact's file time back, as if it was last saved long ago.
  void Age(const ContactRef& contact, int64_t seconds_ago) {
    const std::string path = root_ + "/contacts/" + contact->FileName();
    const time_t when = std::time(nullptr) - seconds_ago;
    // Sets the access and modification times alike. A later Save writes the file again and gives
    // it the current time, so a contact must be aged after its last save, or saved once more on
    // purpose to count as changed.
    utimbuf times{when, when};
    ASSERT_EQ(utime(path.c_str(), &times), 0);
  }

  // Reads the folder through a store of its own, so the result shows what the contacts really
  // carry and not what a tested store remembers. A contact without an id appears as 0, and
  // distribution lists are left out.
  static std::vector<int32_t> LocalIds() {
    std::vector<int32_t> ids;
    COutlookAddressImp store;
    std::shared_ptr<platform::pim::Items> items = store.GetContactItems();
    // Stops at once when the folder could not be opened, which gives an empty list; the items are
    // counted from 1.
    for (int i = 1; items && i <= items->Count(); ++i) {
      auto contact = std::dynamic_pointer_cast<ContactItem>(items->Item(i));
      if (!contact) continue;
      int32_t id = 0;
      store.GetLocalId(contact, &id);
      ids.push_back(id);
    }
    return ids;
  }

  // Reads the counter from the registry. It holds the id given out last, not the next free one, so
  // right after a contact is created it equals that contact's id.
  static int32_t Counter() {
    uint32_t value = 0;
    CWindowRegistryMgr::GetInstance().store().QueryDword(kFenwarpKeyPath, kAddressIdValueName, &value);
    return static_cast<int32_t>(value);
  }

  syncclient::SyncFixtureServer server_;
  std::string root_;
};

// The contact store ------------------------------------------------------

TEST_F(AddressSyncTest, FirstCategoryIsTheFirstInByteOrder) {
  Connect();
  COutlookAddressImp store;
  struct Case {
    const char* categories;
    const char* first;
  } cases[] = {
      {"", ""},
      {"Work", "Work"},
      {"Work, Friends, Banks", "Banks"},  // not the one written first
      {"b, B, a", "B"},                   // byte order, not letter order
      {"Zeta, ", ""},
  };
  // The comparison goes by byte value: in "b, B, a" the capital B is 0x42 and comes before a at
  // 0x61. In "Zeta, " the part after the comma is an empty category, which sorts before any other
  // and so becomes the result.
  for (const Case& c : cases) {
    ContactRef contact = NewContact("A", "B");
    contact->Set("Categories", c.categories);
    EXPECT_EQ(store.GetFirstCategory(contact), c.first) << c.categories;
  }
  EXPECT_EQ(store.GetFirstCategory(nullptr), "");
}

// Shows that CreateContact uses up exactly one id and stores it on the contact as a type 3
// property, where GetLocalId finds it again.
TEST_F(AddressSyncTest, NewContactTakesOneIdFromTheCounter) {
  Connect();
  COutlookAddressImp store;
  int32_t first = 0;
  // The first contact brings the counter to a known value, from which the second must be exactly
  // one step away.
  ASSERT_TRUE(store.CreateContact(&first));
  const int32_t before = Counter();
  EXPECT_EQ(before, first);
  int32_t id = 0;
  ContactRef contact = store.CreateContact(&id);
  ASSERT_TRUE(contact);
  EXPECT_EQ(Counter(), before + 1);
  EXPECT_EQ(id, before + 1);
  int32_t read = 0;
  EXPECT_EQ(store.GetLocalId(contact, &read), S_OK);
  EXPECT_EQ(read, id);
  std::shared_ptr<platform::pim::UserProperty> property = contact->GetUserProperties().Find("VelkarRecordID");
  ASSERT_TRUE(property);
  EXPECT_EQ(property->Type(), 3);

  // Without the property: 0 and E_FAIL; the name is case-sensitive.
  ContactRef bare = NewContact("No", "Id");
  // The property exists and holds 4, but its name is written in lower case, so the lookup must
  // miss it.
  bare->GetUserProperties().Add("velkarrecordid", 3)->SetValue(4.0);
  EXPECT_EQ(store.GetLocalId(bare, &read), E_FAIL);
  EXPECT_EQ(read, 0);
}

// Tries the three special numbers for the names and categories, both ends of the range 0 to 37,
// and numbers just outside. Each accepted number is written through the store, checked on the
// contact itself and then read back through the store.
TEST_F(AddressSyncTest, FieldNumbers) {
  Connect();
  COutlookAddressImp store;
  ContactRef contact = NewContact("Taro", "Yamada", 0, "t@example.com");
  struct Case {
    int number;
    const char* property;  // null: refused
  } cases[] = {
      {-1, "FirstName"},    {-2, "LastName"},       {14680063, "Categories"}, {0, "CompanyName"},
      {14, "Email1Address"}, {27, "HomeAddressCity"}, {37, "Body"},            {38, nullptr},
      {-3, nullptr},        {100, nullptr},
  };
  for (const Case& c : cases) {
    // The preset text shows that a refused read leaves the caller's string alone.
    std::string text = "kept";
    // The field number makes each value different, so text written to a wrong field would be
    // noticed, and the first letter takes more than one byte in UTF-8.
    const std::string value = "Åre " + std::to_string(c.number);
    if (c.property == nullptr) {
      EXPECT_EQ(store.GetField(contact, &text, c.number), E_FAIL) << c.number;
      EXPECT_EQ(text, "kept");
      EXPECT_EQ(store.SetField(contact, value, c.number), E_FAIL) << c.number;
      continue;
    }
    ASSERT_EQ(store.SetField(contact, value, c.number), S_OK) << c.number;
    // Read by property name and not through the store; otherwise a wrong number used for both
    // writing and reading would go unnoticed.
    EXPECT_EQ(contact->Get(c.property), value);
    ASSERT_EQ(store.GetField(contact, &text, c.number), S_OK);
    EXPECT_EQ(text, value) << c.number;
  }
  std::string text;
  EXPECT_EQ(store.GetField(nullptr, &text, 27), E_FAIL);
  EXPECT_EQ(store.GetField(contact, nullptr, 27), E_FAIL);
  // Text that is no UTF-8 reaches the contact as an empty one.
  ASSERT_EQ(store.SetField(contact, "\xff\xfe", 27), S_OK);
  EXPECT_EQ(contact->Get("HomeAddressCity"), "");
}

// Classification weighs each contact's id against the relations and its file time against the time
// of the last sync. It also changes the folder: a contact without an id is given one, and a
// contact whose id has no relation is removed.
TEST_F(AddressSyncTest, ContactClassification) {
  Connect();
  ContactRef stale = NewContact("Stale", "Seven", 7);
  ContactRef old = NewContact("Old", "Five", 5);
  ContactRef changed = NewContact("Changed", "Nine", 9);
  ContactRef fresh = NewContact("Fresh", "New");
  NewDistList("Team");
  Age(old, 100);
  Age(changed, 100);
  // Saving again cancels the ageing above, so this contact's file time is now while the one with
  // id 5 stays 100 seconds back.
  changed->Set("JobTitle", "Chief");
  changed->Save();

  COutlookAddressImp store;
  // Both maps must hold the same pairs, once for each direction. Local id 3 has no contact in the
  // folder, so it stands for one the user deleted.
  store.SetLocalToServerMap({{3, 30}, {5, 50}, {9, 90}});
  store.SetServerToLocalMap({{30, 3}, {50, 5}, {90, 9}});
  // The last sync is placed 50 seconds ago, between the aged file at 100 seconds and the freshly
  // saved ones, which leaves a wide margin on a slow machine.
  store.SetTimestamp(static_cast<int32_t>(std::time(nullptr)) - 50);
  ASSERT_EQ(store.ClassifyChanges(), S_OK);

  // Relations 3, 5 and 9; only 5 and 9 have contacts.
  EXPECT_EQ(store.GetDeletedIds(), (std::list<int32_t>{3}));
  // 5 was changed before the last sync: in no list.
  ASSERT_EQ(store.GetUpdatedContacts().size(), 1u);
  EXPECT_EQ(store.GetUpdatedContacts().begin()->first, 9);
  // The new contact got one id, the next of the counter.
  ASSERT_EQ(store.GetAddedContacts().size(), 1u);
  EXPECT_EQ(store.GetAddedContacts().begin()->first, Counter());
  EXPECT_EQ(store.GetAddedContacts().begin()->second, fresh);
  // Id 7 has no relation: the contact is gone, without a log line.
  EXPECT_EQ(store.FindContact(7), nullptr);
  EXPECT_EQ(store.FindContact(5), old);
  std::vector<int32_t> ids = LocalIds();
  // Sorted because the folder's order is no part of what is tested.
  std::sort(ids.begin(), ids.end());
  std::vector<int32_t> expected{5, 9, Counter()};
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(ids, expected);
  EXPECT_EQ(CLogReport::GetAddressReport().GetTotalAddressDetailLogCount(), 0);

  store.Clear();
  EXPECT_TRUE(store.GetAddedContacts().empty());
  EXPECT_TRUE(store.GetLocalToServerMap().empty());
  EXPECT_NE(store.GetTimestamp(), 0) << "the timestamp stays";
}

TEST_F(AddressSyncTest, DeleteAllContactsLogsEachAndLeavesDistributionLists) {
  Connect();
  NewContact("Taro", "Yamada", 4, "t@example.com");
  NewDistList("Team");
  // A contact that never got an id is deleted and logged like the others.
  NewContact("Hanako", "", 0);
  COutlookAddressImp store;
  ASSERT_EQ(store.DeleteAllContacts(), S_OK);
  EXPECT_TRUE(LocalIds().empty());
  EXPECT_EQ(store.GetContactItems()->Count(), 1) << "the distribution list stays";
  CLogReport& report = CLogReport::GetAddressReport();
  // Two lines for two contacts; the distribution list adds none.
  EXPECT_EQ(report.GetTotalAddressDetailLogCount(), 2);
  const std::string page = report.GetNextAddressDetailLogReport();
  EXPECT_NE(page.find("Taro"), std::string::npos) << page;
  EXPECT_NE(page.find("t@example.com"), std::string::npos) << page;
  EXPECT_NE(page.find("Hanako"), std::string::npos) << page;
}

// The server store -------------------------------------------------------

TEST_F(AddressSyncTest, ServerClassification) {
  // With a last sync of 50, card 10 carries the same stamp and is unchanged, card 11 at 51 is
  // updated and card 14 at 1 is old. Card 12 has no relation and so is added in spite of its stamp
  // of 10, and the relation of 13 has no card, which makes it deleted.
  server_.Reply("GET SyncAddress", std::string("0,,,,FirstName,LastName,Mail\n"
                                               "10,ts.50,1,,Equal,Stamp,\n11,ts.51,1,,Newer,Stamp,\n"
                                               "12,ts.10,1,\"Friends\",Not,Related,\n14,ts.1,1,,x,y,\n"
                                               "\nrelation\n10,1\n11,2\n13,3\n14,4\nts.50\n"));
  CQuorvaneAddressImp store;
  ASSERT_EQ(store.Open(), S_OK);
  ASSERT_EQ(store.Load(), S_OK);
  EXPECT_NE(server_.LastCookie().find("Login=k3y"), std::string::npos) << server_.LastCookie();
  EXPECT_EQ(store.GetTimestamp(), 50);
  // The relation lines fill both maps, one the reverse of the other, and include pair 13 although
  // its card is missing.
  EXPECT_EQ(store.GetServerToLocalMap(), (RelationMap{{10, 1}, {11, 2}, {13, 3}, {14, 4}}));
  EXPECT_EQ(store.GetLocalToServerMap(), (RelationMap{{1, 10}, {2, 11}, {3, 13}, {4, 14}}));
  ASSERT_EQ(store.ClassifyChanges(), S_OK);
  EXPECT_EQ(store.GetAddedRecords().size(), 1u);
  EXPECT_EQ(store.GetAddedRecords().count(12), 1u);
  ASSERT_EQ(store.GetUpdatedRecords().size(), 1u) << "a stamp equal to the stored one is no change";
  EXPECT_EQ(store.GetUpdatedRecords().count(11), 1u);
  EXPECT_EQ(store.GetDeletedIds(), (std::list<int32_t>{13})) << "the missing card, once";
  ASSERT_EQ(store.Close(), S_OK);
  EXPECT_EQ(store.GetTimestamp(), 50) << "only the stamp outlives Close";
  EXPECT_TRUE(store.GetDeletedIds().empty());
}

// Follows a new card from PutRecord through the upload to the relation made from the server's
// answer.
TEST_F(AddressSyncTest, PutRecordThenCommitRelatesTheLocalId) {
  server_.Reply("GET SyncAddress", "0,,,,FirstName,LastName,Mail\n\nrelation\nts.20\n");
  // The second line of the answer pairs local id 17 with 40, the id the server gave the new card.
  server_.Reply("POST SyncAddress", "70\n17,40\n");
  CQuorvaneAddressImp store;
  ASSERT_EQ(store.Open(), S_OK);
  ASSERT_EQ(store.Load(), S_OK);
  syncclient::SyncAddressRecord record;
  record.group.Set("Work");
  // 999 names no address item: it is left out and not counted.
  ASSERT_EQ(store.PutRecord(&record, {{-10, "m@x"}, {-1, "Ann"}, {999, "lost"}}, 17), S_OK);
  ASSERT_EQ(store.Commit(), S_OK);
  // The card goes up with i=0 as a new one, its columns in ascending order of their ids, so -10
  // stands before -1. c=2 counts the two known columns, and s=17 is the local id the server hands
  // back.
  EXPECT_EQ(server_.LastUpload(),
            "page=SyncAddress&label=Fenwarp1&i=0&t=1&g=Work&c=2&-10=m%40x&-1=Ann&s=17&i=0&rt=ts.-1"
            "&csv=1&notimecard=1&rw=1");
  // Read through the session, because the store's own maps do not yet show the new pair. Here the
  // server id comes first: 40 and then 17.
  syncclient::CSyncAddressList list(CConnection::GetInstance().GetServerSession());
  std::vector<std::pair<int32_t, int32_t>> pairs;
  for (const syncclient::SyncRelation* pair = list.FirstRelation(); pair != nullptr; pair = list.NextRelation()) {
    pairs.emplace_back(pair->server_id, pair->local_id);
  }
  EXPECT_EQ(pairs, (std::vector<std::pair<int32_t, int32_t>>{{40, 17}}));
  EXPECT_TRUE(store.GetLocalToServerMap().empty()) << "the maps wait for the next Load";

  // An upload the server refuses is the commit's failure.
  server_.Reply("POST SyncAddress", "ErrorCode,10101,refused\n");
  // The put itself still succeeds, as the refusal only arrives when Commit uploads.
  ASSERT_EQ(store.PutRecord(&record, {{-1, "Bob"}}, 18), S_OK);
  EXPECT_EQ(store.Commit(), E_FAIL);
}

TEST_F(AddressSyncTest, ServerStoreRefusals) {
  CQuorvaneAddressImp store;
  // Neither Open nor Load has run, so there is nothing a relation or a session could be taken
  // from.
  EXPECT_EQ(store.SetRelation(5, 6), E_FAIL) << "not loaded";
  EXPECT_EQ(store.EnsureSession(), E_FAIL);
  store.Close();

  // Every download must be answered for Load to succeed.
  struct Case {
    const char* name;
    const char* page;
    const char* reply;
  } cases[] = {
      {"cards error line", "GET SyncAddress", "ErrorCode,10101,x\n"},
      {"items error line", "GET SyncAddressItem", "ErrorCode,2,x\n"},
      {"settings error line", "GET SyncSetting", "ErrorCode,2,x\n"},
  };
  for (const Case& c : cases) {
    // All three pages get a good reply again in each turn before one is replaced, so every case
    // fails by its own page and not by an error left from the case before.
    server_.Reply("GET SyncSetting", SettingsReply());
    server_.Reply("GET SyncAddressItem", kItems);
    server_.Reply("GET SyncAddress", "0,,,,FirstName\n1,ts.2,1,,a\n\nrelation\n1,1\nts.5\n");
    server_.Reply(c.page, c.reply);
    ASSERT_EQ(store.Open(), S_OK);
    EXPECT_EQ(store.Load(), E_FAIL) << c.name;
    EXPECT_FALSE(store.IsLoaded());
    // Closed in each turn so that the next Open starts a new run.
    store.Close();
  }
  // Points the next Open at a port without a server. The result of Open is not checked, because
  // the failure looked for is that of Load.
  SetParameter(&CActivexInputParameters::SetServerUrl, "http://127.0.0.1:1/q/qrv4.exe");
  store.Open();
  EXPECT_EQ(store.Load(), E_FAIL) << "no server";
  store.Close();
}

// Runs the same store twice, to show that Close drops both the downloaded cards and the pending
// changes.
TEST_F(AddressSyncTest, TwoRunsDownloadTwice) {
  server_.Reply("GET SyncAddress",
                "0,,,,FirstName,LastName,Mail\n10,ts.5,1,,A,B,a@x\n11,ts.5,1,,C,D,\n\nrelation\n10,1\nts.9\n");
  server_.Reply("POST SyncAddress", "12\n");
  CQuorvaneAddressImp store;
  ASSERT_EQ(store.Open(), S_OK);
  ASSERT_EQ(store.Load(), S_OK);
  ASSERT_EQ(store.DeleteAllRecords(), S_OK);
  ASSERT_EQ(store.Commit(), S_OK);
  // Each deleted card goes up as its bare id, 10 and 11, and the relation of 10 with 1 is not sent
  // along.
  EXPECT_EQ(server_.LastUpload(),
            "page=SyncAddress&label=Fenwarp1&i=10&i=11&i=0&rt=ts.-1&csv=1&notimecard=1&rw=1");
  CLogReport& report = CLogReport::GetAddressReport();
  EXPECT_EQ(report.GetTotalAddressDetailLogCount(), 2);
  const std::string page = report.GetNextAddressDetailLogReport();
  EXPECT_NE(page.find("a@x"), std::string::npos) << page;
  store.Close();

  ASSERT_EQ(store.Open(), S_OK);
  ASSERT_EQ(store.Load(), S_OK);
  // Two requests for each page show that the second Load asked the server again and did not reuse
  // the first answer.
  EXPECT_EQ(server_.Count("GET /q/qrv4.exe?page=SyncAddress&"), 2);
  EXPECT_EQ(server_.Count("GET /q/qrv4.exe?page=SyncAddressItem&"), 2);
  // Both cards are back because the fixture server repeats its reply whatever was uploaded.
  EXPECT_EQ(store.GetRecords()->size(), 2u);
  ASSERT_EQ(store.Commit(), S_OK);
  // With nothing changed, the upload carries only the relation that was loaded, server id 10 with
  // local id 1.
  EXPECT_EQ(server_.LastUpload(),
            "page=SyncAddress&label=Fenwarp1&i=0&rt=ts.-1&i=10&s=1&csv=1&notimecard=1&rw=1")
      << "the first run's deletions are not sent again";
  store.Close();
}

// The coordinator --------------------------------------------------------

TEST_F(AddressSyncTest, ServerToDesktopReplacesTheContacts) {
  Connect();
  // Ids 1 to 5 are set by hand, so the server's old relation of 21 with 1 names a contact that
  // really exists before the run and is deleted by it.
  for (int i = 1; i <= 5; ++i) NewContact("Old" + std::to_string(i), "Contact", i);
  NewDistList("Team");
  server_.Reply("GET SyncAddress",
                "0,,,,FirstName,LastName,Mail,City,5,Memo\n"
                "21,ts.5,1,\"Friends\",Taro,Yamada,t@x,Kyoto,Tarchan,line\n"
                "22,ts.5,1,,Hanako,Sato,,,,\n23,ts.5,1,,Jiro,,,,,\n\nrelation\n21,1\nts.9\n");
  server_.Reply("POST SyncAddress", "30\n");
  {
    // The inner block destroys the coordinator, which disconnects the PIM. The test then connects
    // anew and so reads what was written to the folder.
    CAddressSyncCoordinatorImp coordinator;
    ASSERT_EQ(coordinator.SyncServerToOutlook(), S_OK);
  }
  Connect();
  COutlookAddressImp store;
  std::vector<int32_t> ids = LocalIds();
  ASSERT_EQ(ids.size(), 3u);
  const std::string upload = server_.LastUpload();
  // The new local ids are not known beforehand, so the upload is searched for the pair of each
  // server id. The ampersand after the id keeps 1 from matching 12.
  for (int32_t server_id : {21, 22, 23}) {
    ContactRef contact;
    for (int32_t id : ids) {
      if (upload.find("&i=" + std::to_string(server_id) + "&s=" + std::to_string(id) + "&") != std::string::npos) {
        contact = store.FindContact(id);
      }
    }
    ASSERT_TRUE(contact) << "no relation of " << server_id << " in " << upload;
    if (server_id == 21) {
      EXPECT_EQ(contact->Get("FirstName"), "Taro");
      EXPECT_EQ(contact->Get("Email1Address"), "t@x");
      EXPECT_EQ(contact->Get("HomeAddressCity"), "Kyoto");
      // Column 5 is mapped to field 5, which is this property; the name the server gives the
      // column plays no part.
      EXPECT_EQ(contact->Get("HomeTelephoneNumber"), "Tarchan");
      EXPECT_EQ(contact->Get("Body"), "line");
      EXPECT_EQ(contact->Get("Categories"), "Friends");
    }
  }
  EXPECT_EQ(upload.find("&i=21&s=1&"), std::string::npos) << "the old relation is gone";
  // Three new contacts and the distribution list make four items.
  EXPECT_EQ(store.GetContactItems()->Count(), 4) << "the distribution list stays";
  // The summary's rows: 5 deleted and 3 added on the desktop side.
  CLogReport& report = CLogReport::GetAddressReport();
  EXPECT_EQ(report.GetTotalAddressDetailLogCount(), 8);
}

// Checks the whole upload of a full replacement: first the deletion of card 50, then one new card
// for each contact.
TEST_F(AddressSyncTest, DesktopToServerSendsEveryContact) {
  Connect();
  ContactRef named = NewContact("Taro", "Yamada", 4, "t@x");
  named->Set("Categories", "Work, Friends");
  named->Set("HomeAddressCity", "Kyoto");
  named->Save();
  NewContact("", "Sato");
  NewDistList("Team");
  server_.Reply("GET SyncAddress", "0,,,,FirstName,LastName,Mail\n50,ts.5,1,,Gone,Card,\n\nrelation\n50,4\nts.9\n");
  server_.Reply("POST SyncAddress", "30\n");
  CAddressSyncCoordinatorImp coordinator;
  ASSERT_EQ(coordinator.SyncOutlookToServer(), S_OK);
  // Walked last to first, each with a new id.
  const int32_t last = Counter();
  const std::string upload = server_.LastUpload();
  // A missing first name goes up as a blank, encoded as a plus sign, and is counted in c=2. Of the
  // categories "Work, Friends" only Friends is sent, as the first in byte order, and the contact
  // without a category has no g at all.
  EXPECT_EQ(upload,
            "page=SyncAddress&label=Fenwarp1&i=50&i=0&t=1&c=2&-2=Sato&-1=+&s=" + std::to_string(last - 1) +
                "&i=0&t=1&g=Friends&c=4&-10=t%40x&-4=Kyoto&-2=Yamada&-1=Taro&s=" + std::to_string(last) +
                "&i=0&rt=ts.-1&csv=1&notimecard=1&rw=1");
  std::vector<int32_t> ids = LocalIds();
  std::sort(ids.begin(), ids.end());
  // Id 4 is gone: a full upload gives new ids even to contacts that already had one.
  EXPECT_EQ(ids, (std::vector<int32_t>{last - 1, last}));
}

TEST_F(AddressSyncTest, NothingIsDeletedWhenTheServerDidNotAnswer) {
  Connect();
  NewContact("Taro", "Yamada", 1);
  NewContact("Hanako", "Sato");
  // Taken after both contacts are saved. One of them has no id, so a run that merely assigned ids
  // before failing would already change its file.
  const auto before = Snapshot(root_ + "/contacts");
  server_.Reply("GET SyncAddress", "ErrorCode,10101,Not signed in\n");
  CAddressSyncCoordinatorImp coordinator;
  // One coordinator makes all three runs, which also shows that a failed run does not keep the
  // next from starting.
  EXPECT_EQ(coordinator.SyncServerToOutlook(), E_FAIL);
  EXPECT_EQ(coordinator.SyncBothWays(), E_FAIL);
  EXPECT_EQ(coordinator.SyncOutlookToServer(), E_FAIL);
  // Counts uploads to any page, since only the method is given.
  EXPECT_EQ(server_.Count("POST "), 0) << "nothing uploaded";
  EXPECT_EQ(Snapshot(root_ + "/contacts"), before);
  EXPECT_EQ(CLogReport::GetAddressReport().GetTotalAddressDetailLogCount(), 0);
}

// Covers both ways a contact can get an id during a run: as a newly found contact in the two-way
// sync, and as one of all contacts in the full upload.
TEST_F(AddressSyncTest, FailedUploadGivesTheIdsBack) {
  Connect();
  NewContact("Taro", "Yamada", 4);
  NewContact("Hanako", "Sato");
  // The relation of 50 with 4 protects the first contact, because classification removes a contact
  // whose id has no relation.
  server_.Reply("GET SyncAddress", "0,,,,FirstName,LastName\n50,ts.5,1,,Taro,Yamada\n\nrelation\n50,4\nts.9\n");
  server_.Reply("POST SyncAddress", "ErrorCode,10101,Not signed in\n");
  CAddressSyncCoordinatorImp coordinator;
  // Both ways: the new contact got an id, which the server never related.
  EXPECT_EQ(coordinator.SyncBothWays(), E_FAIL);
  std::vector<int32_t> ids = LocalIds();
  std::sort(ids.begin(), ids.end());
  // The 0 belongs to the second contact, which is again without an id and will count as new in the
  // next run; the 4 was never replaced.
  EXPECT_EQ(ids, (std::vector<int32_t>{0, 4}));
  // Desktop to server: every contact had a new id; the old ones come back.
  EXPECT_EQ(coordinator.SyncOutlookToServer(), E_FAIL);
  ids = LocalIds();
  std::sort(ids.begin(), ids.end());
  // Here both contacts had been given new ids, so the 4 shows that an earlier id is restored and
  // not just removed.
  EXPECT_EQ(ids, (std::vector<int32_t>{0, 4}));
}

}  // namespace
}  // namespace synccontrol
