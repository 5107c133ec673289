// The upload reader with a kind of the test's own, which records what each
// closed record asked for, and the relation store it saves, in requests
// against a temporary instance (server zone UTC0).
#include "modules/sync/sync_upload.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "framework/groupware/module_test_support.h"
#include "modules/admin/personal_data.h"
#include "modules/sync/sync_commands.h"
#include "store/records/record.h"

namespace {

constexpr int32_t kRequestTime = 1900000000;

// A kind with one field "x" (an integer, default 0) and one naming field
// "k"; creations get the ids 101, 102, ...
class TestKind : public sync_service::CUploadKind {
 public:
  // Only the field goes back to its default. The log and the id counter last as long as the kind,
  // so they run through a whole upload.
  void Reset() override { x_ = 0; }
  FieldUse ReadField(const char* name, const CValue& value) override {
    if (NameEquals(name, "k")) return kKeyField;
    if (!NameEquals(name, "x")) return kNotAField;
    // A value of another type leaves x_ alone, but the answer is still kField, so the record does
    // not count as a deletion.
    if (value.GetType() == CValue::kInt) x_ = value.AsInt();
    return kField;
  }
  // Logs one line per closed record: "delete 5", "change x=4 9" or "create x=1 0". The last number
  // is the server id, which is 0 for a creation.
  int32_t Apply(int32_t server_id, bool only_id) override {
    std::string step = only_id ? "delete " : server_id != 0 ? "change " : "create ";
    if (!only_id) step += "x=" + std::to_string(x_) + " ";
    step += std::to_string(server_id);
    log.push_back(step);
    // The counter is raised before it is added, so the first creation answers 101. Changes and
    // deletions answer 0, as CUploadKind asks.
    return server_id == 0 ? 100 + ++created_ : 0;
  }
  std::vector<std::string> log;

 private:
  int32_t x_ = 0;
  int32_t created_ = 0;
};

// Runs each test as the user ann in a request at kRequestTime. Tests fill the request parameters
// with SetParameters, call the sync code directly and compare the stored relation and the reply as
// short texts.
class SyncUploadTest : public ModuleTest {
 protected:
  void SetUp() override {
    ModuleTest::SetUp();
    // A fatal failure in the base SetUp only returns from that function, so it has to be asked for
    // here before the user is added.
    if (HasFatalFailure()) return;
    ann_ = AddOfficeUser("ann", "Ann");
    StartRequest();
  }

  // A test may call this again to go on in a new request; the login is repeated because it follows
  // each NewRequest.
  void StartRequest() {
    NewRequest(kRequestTime);
    LogIn(ann_);
  }

  // The request's parameters from "name=value" words.
  static void SetParameters(const std::vector<std::string>& words) {
    // Parameters of the case before must go, since a lookup by name answers the first one it
    // finds.
    GetRequestParameters().RemoveAll();
    for (const std::string& word : words) {
      // The split is at the first "=", so a value may hold more of them. A word without any would
      // become both the name and the value, so each word needs one.
      const size_t equals = word.find('=');
      Param(word.substr(0, equals).c_str(), word.substr(equals + 1));
    }
  }

  // The relation record of the application and label, or null.
  CRecord* Relation(const char* application, const char* label) {
    // Looks levels up without making them, so a relation that was never saved shows as null and
    // then as "none" in Describe.
    CScriptObject* level = root_->GetObject("Personal")->GetObject("Sync");
    for (const char* name : {"Relation", application, label}) {
      if (level == nullptr) return nullptr;
      level = level->GetObject(name);
    }
    return level != nullptr ? AsRecord(level) : nullptr;
  }

  // "TimeStamp;number=value;..." of the record.
  static std::string Describe(CRecord* record) {
    if (record == nullptr) return "none";
    std::string text = std::to_string(record->GetProperty("TimeStamp").AsTimeStamp());
    const CFieldList& fields = record->fields();
    for (int32_t i = 0; i < fields.GetCount(); ++i) {
      text += ";" + std::to_string(fields.GetAt(i)->number) + "=" + fields.GetAt(i)->value.AsText();
    }
    return text;
  }

  // Device id first, then server id, as in the printed reply and the other way round from
  // Describe.
  static std::string Pairs(const sync_service::UploadReply& reply) {
    std::string text;
    for (const sync_service::NewRecordPair& pair : reply.pairs) {
      text += std::to_string(pair.device_id) + "," + std::to_string(pair.server_id) + ";";
    }
    return text;
  }

  int32_t ann_ = 0;
};

// Most cases end in "i=0" before "rt" only to close the record under test. The record this opens
// is itself dropped at "rt", which is why no log ends with an extra creation. In the second case
// the second "i" applies x=1 and pairs device id 7 with 101, while x=2 and device id 8 are still
// open at "rt" and leave no trace.
TEST_F(SyncUploadTest, RecordsCloseAtTheNextIdAndTheOneOpenAtRtIsDropped) {
  struct Case {
    const char* what;
    std::vector<std::string> words;
    std::vector<std::string> log;
    int32_t time;
    const char* pairs;
  } cases[] = {
      {"an id alone deletes", {"Label=T", "i=5", "i=0", "rt=ts.100"}, {"delete 5"}, 100, ""},
      {"the record open at rt is dropped",
       {"Label=T", "i=0", "x=1", "s=7", "i=0", "x=2", "s=8", "rt=ts.100"},
       {"create x=1 0"},
       100,
       "7,101;"},
      {"a change keeps its server id",
       {"Label=T", "i=9", "x=4", "i=0", "rt=ts.1"},
       {"change x=4 9"},
       1,
       ""},
      {"an unknown name keeps a delete",
       {"Label=T", "i=5", "c=hello", "i=0", "rt=ts.1"},
       {"delete 5"},
       1,
       ""},
      {"the naming field keeps a delete",
       {"Label=T", "i=5", "k=da.2030.5.1", "i=0", "rt=ts.1"},
       {"delete 5"},
       1,
       ""},
      {"a device id makes no delete a change",
       {"Label=T", "i=5", "s=3", "i=0", "rt=ts.1"},
       {"change x=0 5"},
       1,
       ""},
      {"fields before the first id are lost",
       {"x=9", "Label=T", "i=0", "i=0", "rt=ts.1"},
       {"create x=0 0"},
       1,
       ""},
      {"a creation without a device id has no pair",
       {"Label=T", "i=0", "x=3", "i=0", "rt=ts.1"},
       {"create x=3 0"},
       1,
       ""},
      {"an id text that is no number opens a new record",
       {"Label=T", "i=abc", "x=2", "i=0", "rt=ts.1"},
       {"create x=2 0"},
       1,
       ""},
  };
  for (const Case& c : cases) {
    SetParameters(c.words);
    // A new kind for each case starts with an empty log and counts its ids from 101 again.
    TestKind kind;
    const sync_service::UploadReply reply =
        sync_service::ReadUpload(GetRequestParameters(), kind, "Test");
    EXPECT_EQ(kind.log, c.log) << c.what;
    EXPECT_EQ(reply.relation_time, c.time) << c.what;
    EXPECT_EQ(Pairs(reply), c.pairs) << c.what;
  }
}

// The first upload creates 101 for device id 4, and SaveRelation then adds 3=7 from the parameters
// after "rt". The second one never reaches "rt", so the record still says 101=4, although its own
// creation was also given 101 and is told as "6,101".
TEST_F(SyncUploadTest, WithoutRtTheReplyTimeIsZeroAndTheRelationIsKept) {
  SetParameters({"Label=T", "i=0", "x=1", "s=4", "i=0", "rt=ts.50", "i=3", "s=7"});
  TestKind first;
  sync_service::ReadUpload(GetRequestParameters(), first, "Test");
  SetParameters({"Label=T", "i=0", "x=1", "s=6", "i=0"});
  TestKind second;
  const sync_service::UploadReply reply =
      sync_service::ReadUpload(GetRequestParameters(), second, "Test");
  EXPECT_EQ(second.log, std::vector<std::string>{"create x=1 0"});
  EXPECT_EQ(reply.relation_time, 0);
  EXPECT_EQ(Pairs(reply), "6,101;") << "the new record is still told";
  EXPECT_EQ(Describe(Relation("Test", "T")), "50;3=7;101=4");
}

// The creation is applied and told to the device all the same; only the relation is left out. Not
// even the "Sync" object is made, because SaveRelation, which would make it, is never called.
TEST_F(SyncUploadTest, AnUploadWithoutLabelKeepsNoRelation) {
  SetParameters({"i=0", "s=2", "i=0", "rt=ts.9", "i=3", "s=7"});
  TestKind kind;
  const sync_service::UploadReply reply =
      sync_service::ReadUpload(GetRequestParameters(), kind, "Test");
  EXPECT_EQ(kind.log, std::vector<std::string>{"create x=0 0"});
  EXPECT_EQ(reply.relation_time, 0);
  EXPECT_EQ(Pairs(reply), "2,101;");
  EXPECT_EQ(root_->GetObject("Personal")->GetObject("Sync"), nullptr);
}

// All cases write the same record, so each also shows that the fields of the case before are gone.
// The date-time 2030-01-02 03:04:05 is 1893456000 for the start of 2030, plus 86400 for one day,
// plus 11045 for the time of day: 1893553445.
TEST_F(SyncUploadTest, SaveRelationReplacesTheRecordWithWhatItIsGiven) {
  CValue date_time;
  date_time.SetDateTime(CDateTime(CDate{2030, 1, 2}, CTimeOfDay{3, 4, 5, 0}));
  struct Case {
    const char* what;
    CValue time;
    std::vector<std::string> words;
    std::vector<sync_service::NewRecordPair> pairs;
    std::string stored;
  } cases[] = {
      {"ts.-1 is the request time", Value("ts.-1"), {}, {}, std::to_string(kRequestTime)},
      {"the integer -1 too", Value("-1"), {}, {}, std::to_string(kRequestTime)},
      {"a plain integer is no time", Value("5"), {}, {}, "0"},
      {"a text is no time", Value("soon"), {}, {}, "0"},
      {"the null value is no time", CValue(), {}, {}, "0"},
      {"a date-time is its instant in the server zone", date_time, {}, {}, "1893553445"},
      {"an i owns the parameter after it",
       Value("ts.100"),
       {"i=3", "s=7", "i=4", "i=5", "s=9"},
       {},
       "100;3=7"},
      {"zeros and other names are passed over",
       Value("ts.100"),
       {"i=0", "s=2", "x=1", "i=6", "s=0", "i=8", "s=1"},
       {},
       "100;8=1"},
      {"new pairs come last and replace",
       Value("ts.7"),
       {"i=42", "s=8", "i=3", "s=7"},
       {{5, 42}, {9, 11}},
       "7;42=5;3=7;11=9"},
  };
  for (const Case& c : cases) {
    SetParameters(c.words);
    const int32_t time =
        CSyncCommands::SaveRelation("App", "L", c.time, GetRequestParameters(), 0, c.pairs);
    EXPECT_EQ(Describe(Relation("App", "L")), c.stored) << c.what;
    // The returned time must equal the stored one, which is the text up to the first ";". Without
    // a ";" find answers npos and substr takes the whole text.
    EXPECT_EQ(std::to_string(time), c.stored.substr(0, c.stored.find(';'))) << c.what;
  }
}

TEST_F(SyncUploadTest, TheRelationIsDurableAtTheCommit) {
  SetParameters({"i=3", "s=7"});
  CSyncCommands::SaveRelation("App", "L", Value("ts.100"), GetRequestParameters(), 0, {});
  // The record is looked up again from a new request, so the answer does not come from the pointer
  // or the parameters of the request that saved it.
  StartRequest();
  EXPECT_EQ(Describe(Relation("App", "L")), "100;3=7");
}

// Each case starts with the session zone EST5EDT, which none of them stores, so an expected
// EST5EDT means that ApplyDeviceType left the zone alone. Only "1" as "DType" counts as a Palm
// device here.
TEST_F(SyncUploadTest, APalmDeviceReadsTheRequestInTheStoredZoneWhenTheZoneCheckTakesIt) {
  struct Case {
    const char* what;
    const char* stored;
    const char* device_type;
    const char* zone;
  } cases[] = {
      {"a Palm device", "JST-9", "1", "JST-9"},
      {"another device", "JST-9", "2", "EST5EDT"},
      {"the text Palm is no Palm device", "JST-9", "Palm", "EST5EDT"},
      {"no stored zone", "", "1", "EST5EDT"},
      {"a zone the check refuses", "../../etc/passwd", "1", "EST5EDT"},
      {"a zone with its rule", "NZST-12NZDT,M9.5.0,M4.1.0/3", "1", "NZST-12NZDT,M9.5.0,M4.1.0/3"},
      {"a zone by name", "Pacific/Auckland", "1", "Pacific/Auckland"},
  };
  for (const Case& c : cases) {
    StartRequest();
    SetSessionTimeZone("EST5EDT");
    CScriptObject* settings = admin::GetSyncConfig("PalmSyncTimezone");
    // The setting outlasts a case, so it is cleared first; otherwise the case without a stored
    // zone would find the one stored before it.
    settings->ResetProperty("PalmSyncTimezone");
    // Stored as it stands: the settings refuse a zone the check refuses,
    // but an older store may hold one.
    if (*c.stored != '\0') settings->SetPropertyText("PalmSyncTimezone", c.stored);
    SetParameters({std::string("DType=") + c.device_type});
    CSyncCommands::ApplyDeviceType();
    EXPECT_EQ(GetSessionTimeZone(), c.zone) << c.what;
  }
  StartRequest();
  // The zone name is misspelt on purpose: the settings command must refuse it with an integer
  // error, while the loop above wrote its zones straight into the property.
  SetParameters({"PalmSyncTimezone=Europe/Berln"});
  try {
    RunModuleCommand("Sync", "Config", {});
    // Reached only when the command returns normally, so a missing error fails the test too.
    ADD_FAILURE() << "a zone without a rule was stored";
  } catch (int code) {
    EXPECT_EQ(code, 8193);
  }
}

}  // namespace
