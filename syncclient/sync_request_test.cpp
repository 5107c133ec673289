/*
 * Tests the reply reader, the request classes and the sessions without a server. Small request
 * classes defined here turn lines into records, and reply bodies are passed straight to ReadReply
 * and ReadUploadReply, so parsing is checked apart from transport. The last error is shared
 * between calls, which is why tests set it to kSyncOk before a call whose error matters.
 * SyncSessionTest supplies an open, unconnected session to the tests that need one.
 */
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "syncclient/csv_field_list.h"
#include "syncclient/sync_errors.h"
#include "syncclient/sync_fields.h"
#include "syncclient/sync_http_session.h"
#include "syncclient/sync_list_request.h"

namespace syncclient {
namespace {

// Keeps the whole line, so that a test can compare exactly which lines became records.
struct LineRecord : SyncRecord {
  std::string text;
};

// A page of its own: a record per line whose first field is its id; lines
// starting with "#" are no records.
class LineRequest : public CSyncRecordRequest {
 public:
  using CSyncRecordRequest::CSyncRecordRequest;
  // Reset has to be called from this destructor: once a base destructor runs, the virtual call to
  // FreeRecord no longer reaches this class.
  ~LineRequest() override { Reset(); }

  SyncRecord* ParseRecordLine(const std::string& line) override {
    if (line[0] == '#') return nullptr;
    auto* record = new LineRecord;
    CCsvFieldList fields(line);
    record->id = ReadLeadingNumber(fields.NextField());
    record->text = line;
    return record;
  }
  void FreeRecord(SyncRecord* record) override {
    // Counts the deletions, so a test can tell whether records were freed and how often.
    ++freed;
    delete record;
  }
  // Copies the id along with the text; a record made from one with id 0 starts without a server
  // id.
  SyncRecord* NewRecordFrom(const SyncRecord& source) override {
    return new LineRecord(static_cast<const LineRecord&>(source));
  }
  void BuildDownloadUrl(std::string* url) override {
    *url = GetSession()->GetObjectPath() + "page=Test";
  }

  // The reader only views body, which outlives it here because both last for this call.
  int Read(const std::string& body) {
    CSyncReply reply(body);
    return ReadReply(reply);
  }
  int ReadUpload(const std::string& body) {
    CSyncReply reply(body);
    return ReadUploadReply(reply);
  }
  std::vector<std::string> Texts() const {
    std::vector<std::string> texts;
    for (SyncRecord* record : GetRecords()) texts.push_back(static_cast<LineRecord*>(record)->text);
    return texts;
  }
  // Gets a request past the loaded check of Upload without a download.
  void MarkLoaded() { SetLoaded(true); }

  int freed = 0;
};

// Every test gets a fresh session and closes it.
class SyncSessionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SyncSessionOpenRecord open;
    open.create = 1;
    open.timeout = 2000;
    // One attempt per operation, so a failing exchange is not repeated.
    open.retries = 1;
    session_ = SyncOpenSession(&open);
    ASSERT_NE(session_, nullptr);
  }
  void TearDown() override {
    // TearDown runs even when the assertion in SetUp has failed, so the pointer may still be null.
    if (session_ != nullptr) SyncCloseSession(session_->GetId());
  }
  CSyncHttpSession* session_ = nullptr;
};

TEST(SyncReplyTest, CrLfAndLfEndLinesAlike) {
  // The four bodies mix the line ends, leave out the last line feed and put a carriage return
  // inside a line. "a,\rb" must read as "a,b", and the empty line in the middle must be kept.
  for (const char* body : {"a,b\r\n\r\nc\r\n", "a,b\n\nc\n", "a,b\n\r\nc", "a,\rb\n\nc\r"}) {
    CSyncReply reply(body);
    std::vector<std::string> lines;
    std::string line;
    while (reply.NextLine(&line)) lines.push_back(line);
    EXPECT_EQ(lines, (std::vector<std::string>{"a,b", "", "c"})) << body;
  }
}

using Relations = std::vector<std::pair<int32_t, int32_t>>;

// Pairs are server id first, as in the relation part of a reply: the line "7,1" becomes {7, 1}.
Relations RelationsOf(const CSyncRecordRequest& request) {
  Relations pairs;
  for (const SyncRelation& relation : request.GetRelations()) {
    pairs.emplace_back(relation.server_id, relation.local_id);
  }
  return pairs;
}

TEST_F(SyncSessionTest, ReadsRecordRepliesWithTheirRelationPart) {
  struct Case {
    const char* body;
    int result;
    std::vector<std::string> records;
    Relations relations;
    int32_t timestamp;
  } cases[] = {
      {"1,a\n2,b\n\nrelation\n7,1\n8,2\nts.1234 \n", 1, {"1,a", "2,b"}, {{7, 1}, {8, 2}}, 1234},
      // "relation" not after an empty line is a record line; so is a "ts."
      // line before the relation part.
      {"1,a\nrelation\n7,1\nts.5\n", 1, {"1,a", "relation", "7,1", "ts.5"}, {}, 0},
      {"1,a\r\n\r\nRELATION\r\n7,1\r\n", 1, {"1,a"}, {{7, 1}}, 0},
      // Pairs and timestamps that are no unsigned decimals are skipped.
      {"\nrelation\n7,x\n-1,2\n3,4,5\n9,9\nts.-4\nts.x\nother\n", 1, {}, {{9, 9}}, 0},
      {"#no record\n\n\n3,c\n", 1, {"3,c"}, {}, 0},
      // An error line ends the reply at once; what was read stays.
      {"1,a\nErrorCode,10101\n2,b\n", 0, {"1,a"}, {}, 0},
      {"1,a\n\nrelation\n7,1\nErrorCode,5\n8,2\n", 0, {"1,a"}, {{7, 1}}, 0},
  };
  // A new request for each case, so records, relations and timestamps of one reply cannot show up
  // in the next.
  for (const Case& c : cases) {
    LineRequest request(session_);
    EXPECT_EQ(request.Read(c.body), c.result) << c.body;
    EXPECT_EQ(request.Texts(), c.records) << c.body;
    EXPECT_EQ(RelationsOf(request), c.relations) << c.body;
    EXPECT_EQ(request.GetTimestamp(), c.timestamp) << c.body;
  }
  LineRequest request(session_);
  // The error cases above have already set the last error, so it is cleared to prove that this
  // read sets it.
  SyncSetLastError(kSyncOk);
  EXPECT_EQ(request.Read("ErrorCode,10101\n"), 0);
  EXPECT_EQ(SyncGetLastError(), kSyncServerError);
  EXPECT_EQ(session_->GetLastStatus(), 10101);
}

TEST_F(SyncSessionTest, ReadsListRepliesLineByLine) {
  class ListRequest : public CSyncListRequest {
   public:
    using CSyncListRequest::CSyncListRequest;
    // Needed for the same reason as in LineRequest: the records must be freed while this class's
    // FreeRecord can still be called.
    ~ListRequest() override { Reset(); }
    SyncRecord* ParseRecordLine(const std::string& line) override {
      if (line == "skip") return nullptr;
      auto* record = new SyncRecord;
      record->id = ReadLeadingNumber(line);
      return record;
    }
    void FreeRecord(SyncRecord* record) override { delete record; }
    void BuildDownloadUrl(std::string* url) override { *url = "x"; }
  } request(session_);
  // A list page has no relation part, so the 2 after "relation" is still read as a record.
  CSyncReply reply("1\nskip\n\nrelation\n2\nErrorCode,3\n4\n");
  EXPECT_EQ(request.ReadReply(reply), 0);
  std::vector<int32_t> ids;
  for (SyncRecord* record = request.FirstRecord(); record; record = request.NextRecord()) {
    ids.push_back(record->id);
  }
  // Neither "skip" nor the error line leaves a record, and the 4 behind the error is not read. The
  // records before it stay, although ReadReply answered 0.
  EXPECT_EQ(ids, (std::vector<int32_t>{1, 0, 2}));
  EXPECT_EQ(session_->GetLastStatus(), 3);
}

TEST_F(SyncSessionTest, UploadRepliesGivePendingRecordsTheirServerIds) {
  LineRequest request(session_);
  // Starts from one known record, one relation and timestamp 10, so that the changes made by the
  // upload reply stand out.
  ASSERT_EQ(request.Read("5,old\n\nrelation\n5,1\nts.10\n"), 1);
  LineRecord fresh;
  fresh.text = "new";
  // The last argument is the local id, by which the upload reply refers to the new record.
  SyncRecord* added = request.AddNewRecord(fresh, 3);
  ASSERT_NE(added, nullptr);
  SyncRecord* other = request.AddNewRecord(fresh, 4);
  ASSERT_NE(other, nullptr);
  ASSERT_EQ(request.GetPendingRecords().size(), 2u);

  // Unknown local ids, zeros and lines of another shape are passed over.
  EXPECT_EQ(request.ReadUpload("57\n3,812\n9,900\n4,0\n0,4\nx\n"), 1);
  // Upload replies put the local id first: "3,812" gives the record added with local id 3 the
  // server id 812. The relation stored for it is the other way round, {812, 3}.
  EXPECT_EQ(added->id, 812);
  // "4,0" names this record but offers no server id, so its id stays 0 and no relation is added.
  EXPECT_EQ(other->id, 0);
  EXPECT_EQ(RelationsOf(request), (Relations{{5, 1}, {812, 3}}));
  EXPECT_EQ(request.GetTimestamp(), 57);
  // The list is emptied even though local id 4 got no server id.
  EXPECT_TRUE(request.GetPendingRecords().empty());
  EXPECT_EQ(request.Texts(), (std::vector<std::string>{"5,old", "new", "new"}));
  // Pending records are also in the record list, so leaving the pending list must not delete them.
  EXPECT_EQ(request.freed, 0);

  // No line at all keeps the timestamp; an error line fails the upload.
  EXPECT_EQ(request.ReadUpload(""), 1);
  EXPECT_EQ(request.GetTimestamp(), 57);
  EXPECT_EQ(request.ReadUpload("ErrorCode,10101\n"), 0);
  EXPECT_EQ(SyncGetLastError(), kSyncServerError);
  EXPECT_EQ(request.ReadUpload("60\nErrorCode,7\n"), 0);
  EXPECT_EQ(session_->GetLastStatus(), 7);

  request.Reset();
  // One record read and two added, each freed once. A higher count would mean that a record was
  // freed through both lists.
  EXPECT_EQ(request.freed, 3);
  EXPECT_TRUE(request.GetRelations().empty());
  EXPECT_EQ(request.GetTimestamp(), 0);
  EXPECT_FALSE(request.IsLoaded());
}

TEST_F(SyncSessionTest, RecordCopiesAreNotOfferedByDefault) {
  // Overrides only what it must, so NewRecordFrom and CopyRecord are the ones of the base class.
  class PlainRequest : public CSyncRecordRequest {
   public:
    using CSyncRecordRequest::CSyncRecordRequest;
    SyncRecord* ParseRecordLine(const std::string&) override { return nullptr; }
    void FreeRecord(SyncRecord* record) override { delete record; }
    void BuildDownloadUrl(std::string* url) override { *url = "x"; }
  } request(session_);
  SyncRecord record;
  EXPECT_EQ(request.AddNewRecord(record, 1), nullptr);
  EXPECT_EQ(SyncGetLastError(), kSyncNotOffered);
  // Cleared so that the error of AddNewRecord cannot satisfy the check after CopyRecord.
  SyncSetLastError(kSyncOk);
  EXPECT_EQ(request.CopyRecord(record, &record), 0);
  EXPECT_EQ(SyncGetLastError(), kSyncNotOffered);
  // The refused record must not be left in the pending list.
  EXPECT_TRUE(request.GetPendingRecords().empty());
}

TEST_F(SyncSessionTest, ConnectMakesTheObjectPath) {
  struct Case {
    const char* url;
    const char* object_path;
  } cases[] = {
      {"http://h.test/dir/prog", "/dir/prog?"},
      {"http://h.test/dir/prog?", "/dir/prog?"},
      {"http://h.test:8080/dir/prog.exe#part", "/dir/prog.exe?"},
      {"http://h.test", "/?"},
      // A query of the URL's own is followed by "&", so "page" stays a
      // parameter of its own.
      {"http://h.test/p?x=1", "/p?x=1&"},
      {"http://h.test/p?x=1&", "/p?x=1&"},
      {"https://h.test/a/../p", "/a/../p?"},
  };
  for (const Case& c : cases) {
    SyncSessionOpenRecord open;
    open.create = 1;
    // Each URL needs its own session, because a connected one refuses a second Connect. The hosts
    // need not exist, as Connect succeeds without reaching them.
    CSyncHttpSession* session = SyncOpenSession(&open);
    ASSERT_NE(session, nullptr);
    EXPECT_EQ(session->Connect(c.url), 1) << c.url;
    // The path has to end in "?" or "&", since the pages append "page=..." to it directly.
    EXPECT_EQ(session->GetObjectPath(), c.object_path) << c.url;
    // The URL is kept as it was given, with the port and fragment that the object path leaves out.
    EXPECT_EQ(session->GetServerUrl(), c.url);
    SyncCloseSession(session->GetId());
  }
}

TEST_F(SyncSessionTest, FailuresSetTheirErrors) {
  struct Case {
    const char* what;
    int result;
    int error;
  };
  std::vector<Case> cases;
  // The call under test runs while the arguments are evaluated, so its error is already set when
  // the body reads it. Setting kSyncOk afterwards makes a later call that sets no error show up,
  // instead of inheriting this one.
  auto check = [&](const char* what, int result) {
    cases.push_back({what, result, SyncGetLastError()});
    SyncSetLastError(kSyncOk);
  };
  LineRequest request(session_);

  SyncSessionOpenRecord open;
  // The comparison turns the pointer into the 0 or 1 that the table expects: 0 for no session.
  check("open id 0 without create", SyncOpenSession(&open) != nullptr);
  open.id = 999999;
  open.create = 1;
  check("open an unknown id", SyncOpenSession(&open) != nullptr);
  check("close an unknown id", SyncCloseSession(999999));
  check("user without name", session_->SetUserPassword("", "pw"));
  check("download unconnected", request.Download(false));
  check("upload not loaded", request.Upload());
  // Upload checks the loaded flag before the connection. With the flag set, the same call now
  // fails with 14 instead of 13.
  request.MarkLoaded();
  check("upload unconnected", request.Upload());
  check("locale cookie unconnected", session_->SetLocaleCookie("en_US.UTF-8"));
  // In order: no scheme, a scheme other than HTTP, no host, a port above 65535, and nothing at
  // all. They must leave the session unconnected, or the Connect further down would fail.
  for (const char* url : {"no url", "ftp://h.test/p", "http://", "http://h.test:99999/p", ""}) {
    check("bad url", session_->Connect(url));
  }
  check("bad cookie line", session_->SetExtraHeader("Cookie:Login=a b;path=/"));
  ASSERT_EQ(session_->SetUserPassword("user", "pw"), 1);
  ASSERT_EQ(session_->Connect("http://127.0.0.1:9/p"), 1);
  check("connect twice", session_->Connect("http://127.0.0.1:9/q"));
  check("user after connect", session_->SetUserPassword("other", "pw2"));
  // Nothing listens on the port: an attempt would be error 10.
  LineRequest fresh(session_);
  check("connected upload not loaded", fresh.Upload());
  // The refused calls above must not have changed the user or the path.
  EXPECT_EQ(session_->GetUser(), "user");
  EXPECT_EQ(session_->GetObjectPath(), "/p?");

  // Written as numbers rather than constants, so the test also fails when the value of an error
  // constant changes. The entries have to follow the order of the check calls.
  std::vector<Case> expected = {
      {"open id 0 without create", 0, 2}, {"open an unknown id", 0, 2},
      {"close an unknown id", 0, 2},      {"user without name", 0, 6},
      {"download unconnected", 0, 14},    {"upload not loaded", 0, 13},
      {"upload unconnected", 0, 14},      {"locale cookie unconnected", 0, 14},
      {"bad url", 0, 5},                  {"bad url", 0, 5},
      {"bad url", 0, 5},                  {"bad url", 0, 5},
      {"bad url", 0, 5},                  {"bad cookie line", 0, 16},
      {"connect twice", 0, 4},            {"user after connect", 0, 4},
      {"connected upload not loaded", 0, 13},
  };
  // Stops the test on a different count, since the loop indexes both vectors by the same i.
  ASSERT_EQ(cases.size(), expected.size());
  for (size_t i = 0; i < cases.size(); ++i) {
    EXPECT_EQ(cases[i].result, expected[i].result) << cases[i].what;
    EXPECT_EQ(cases[i].error, expected[i].error) << cases[i].what;
  }
}

TEST_F(SyncSessionTest, SessionsAreFoundByIdAndLabelled) {
  SyncSessionOpenRecord open;
  open.create = 1;
  open.retries = 0;
  CSyncHttpSession* second = SyncOpenSession(&open);
  ASSERT_NE(second, nullptr);
  EXPECT_GT(second->GetId(), session_->GetId());
  EXPECT_EQ(second->GetRetries(), 1u);  // a request is always tried once
  EXPECT_EQ(session_->GetRetries(), 1u);

  const uint32_t id = second->GetId();
  // Clears the create flag as well, so this open can only find the session and not make another.
  open = {};
  open.id = static_cast<int32_t>(id);
  EXPECT_EQ(SyncOpenSession(&open), second);
  EXPECT_EQ(SyncFindSession(id), second);
  EXPECT_EQ(SyncCloseSession(id), 1);
  // Cleared before the lookup of the closed session, so that an error set by it would be seen.
  SyncSetLastError(kSyncOk);
  EXPECT_EQ(SyncFindSession(id), nullptr);
  EXPECT_EQ(SyncGetLastError(), kSyncOk);  // finding sets no error
  EXPECT_EQ(SyncFindSession(0), nullptr);

  // The label is the name followed directly by the number; a null name leaves the number alone.
  EXPECT_EQ(session_->SetLabel("Fenwarp", 1), 1);
  EXPECT_EQ(session_->GetLabel(), "Fenwarp1");
  EXPECT_EQ(session_->SetLabel(nullptr, 7), 1);
  EXPECT_EQ(session_->GetLabel(), "7");
  EXPECT_STREQ(session_->GetModeSuffix(), "&csv=1&notimecard=1");
  // Sync mode replaces the whole suffix, so the "csv" and "notimecard" parameters are gone.
  session_->SetSyncMode(true);
  EXPECT_STREQ(session_->GetModeSuffix(), "&sync=1");
}

}  // namespace
}  // namespace syncclient
