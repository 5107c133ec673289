/*
 * Runs documents and drafts through a project led by Mia with Ann and Cai as members, checking
 * parents, edit locks, stored files and who is notified. A document is made the way the program
 * makes it, by writing a draft and then adding it. File work is only queued during a request, so
 * the tests switch user with As, even to the same user, before they look at stored files. The last
 * test plays a table of events in order on one project and compares the notifications of all three
 * users after each.
 */
#include "modules/projects/project_documents.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "framework/files/uploaded_files.h"
#include "framework/office/office.h"
#include "modules/projects/project_drafts.h"
#include "modules/projects/project_notify.h"
#include "modules/projects/project_ops_test_support.h"
#include "modules/projects/projects_errors.h"
#include "platform/files/file_system.h"
#include "store/base/error_of.h"
#include "store/base/store_errors.h"

namespace {

using Ids = std::vector<int32_t>;

// Each test starts as Mia with a fresh project. Mia leads it but is not one of its members, which
// matters wherever member parameters decide who stays on a list.
class DocumentsTest : public ProjectOpsTest {
 protected:
  void SetUp() override {
    ProjectOpsTest::SetUp();
    // A fatal failure in the base SetUp only returns from that function, so it has to be checked
    // here before the project is made.
    if (HasFatalFailure()) return;
    pid_ = NewProjectOf(mia_, {ann_, cai_});
    top_ = RecordId(pid_);
    As(mia_);
  }
  CScriptObject* Document(int32_t id) { return Node(pid_, "DocSet", id); }
  // Belongs to whoever is the current user, so the answer changes with As; null once the draft has
  // been cleared or used up.
  CScriptObject* Draft() { return GetPersonalProjectRoot()->GetObject("Draft"); }

  // Plays a request whose body is nothing but the file. `end` is the index of the last byte, not
  // one past it: "first" has 5 bytes, so start is 0 and end is 4.
  void Upload(const std::string& bytes, const char* file_name) {
    CUploadedFiles& uploads = GetRequestUploads();
    std::memcpy(uploads.AllocateBody(bytes.size()), bytes.data(), bytes.size());
    CUploadedFile* file = uploads.AddNew();
    file->name = "File";
    file->value = file_name;
    file->start = 0;
    file->end = static_cast<int32_t>(bytes.size()) - 1;
  }
  // The current user's draft named `name` that notifies the users.
  void WriteDraft(const char* name, std::initializer_list<int32_t> notify,
                  const CUploadedFile* file = nullptr) {
    // InitDraft puts the current user on the list, so the draft notifies that user as well as the
    // ones given: as Mia, {ann_, cai_} ends as Mia, Ann, Cai.
    InitDraft();
    SetDraft(Text(name), Text("text"), false, file);
    ClearParams();
    for (int32_t user : notify) Param("Master", std::to_string(user));
    AddDraftNotify(GetRequestParameters());
    // Cleared again so that a later call given GetRequestParameters() does not see the "Master"
    // entries.
    ClearParams();
  }
  int32_t NewDocument(int32_t pos, std::initializer_list<int32_t> notify, const char* name = "Plans") {
    WriteDraft(name, notify);
    return ::AddDocument(pid_, pos);
  }
  // The stored file at the parts, or "" when there is none.
  std::string Stored(CPathParts parts) {
    // An empty stored file would read the same as a missing one, which is why the tests store
    // files with some bytes in them.
    std::string path;
    std::string bytes;
    if (!root_->GetFilePaths().BuildFilePath(parts, path, false)) return "";
    return platform::ReadWholeFile(path, &bytes) ? bytes : "";
  }
  std::string DocumentFile(int32_t id) { return Stored({"Project", std::to_string(id)}); }

  int32_t pid_ = 0;
  // The id of the project record, used as `pos` for a document or task directly below the project.
  int32_t top_ = 0;
};

// Goes from refused calls to a move out of a locked state and then to changes of the notify list,
// each part building on the document made first.
TEST_F(DocumentsTest, ParentsLocksAndNotifyLists) {
  const int32_t task = NewTaskIn(pid_, top_, {});
  const int32_t below_task = NewDocument(task, {mia_, ann_});
  EXPECT_EQ(GetProjectParent(Document(below_task))->GetId(), task);
  EXPECT_TRUE(Notified(Record(pid_), mia_, "DocNotified").empty()) << "the author";
  EXPECT_EQ(Notified(Record(pid_), ann_, "DocNotified"), Ids{below_task});
  // The draft is valid here, so the two errors that follow can only come from the unknown
  // position.
  WriteDraft("Other", {});
  EXPECT_EQ(ErrorOf([&] { ::AddDocument(pid_, 99999); }), kErrorObjectNotFound);
  EXPECT_EQ(ErrorOf([&] { ModifyDocument(pid_, below_task, 99999); }), kErrorObjectNotFound);
  ClearDraft();
  EXPECT_EQ(ErrorOf([&] { ::AddDocument(pid_, top_); }), kErrorObjectNotFound) << "no draft";
  // SetDraft makes a draft again after ClearDraft, this time with a blank name, so the error
  // changes from 501 to 10204.
  SetDraft(Text(""), Text("x"), false, nullptr);
  EXPECT_EQ(ErrorOf([&] { ::AddDocument(pid_, top_); }), kErrorBlankText);
  EXPECT_EQ(MemberIds(Record(pid_)->GetObject("DocSet")), Ids{below_task}) << "nothing was made";

  // Ann locks; Mia's modify moves the document to the top, releases the
  // lock and notifies nobody.
  As(ann_);
  LockDocument(pid_, below_task);
  EXPECT_EQ(Document(below_task)->GetProperty("EID").AsInt(), ann_);
  As(mia_);
  // Cai is new to the document's list through this draft, which makes the empty "DocNotified"
  // below show that a modify notifies nobody, not even added users.
  WriteDraft("Plans 2", {ann_, cai_});
  ModifyDocument(pid_, below_task, top_);
  EXPECT_TRUE(Document(below_task)->GetProperty("EID").IsEmpty());
  EXPECT_EQ(GetProjectParent(Document(below_task))->GetId(), top_);
  EXPECT_TRUE(Notified(Record(pid_), cai_, "DocNotified").empty());
  EXPECT_EQ(ValueIds(Document(below_task)->GetObject("Notify")), (Ids{mia_, ann_, cai_}));

  // No member parameters: every member leaves the list and loses this
  // document's notification only; Mia, who is no member, stays.
  const int32_t other = NewDocument(top_, {ann_});
  As(mia_);
  // WriteDraft has cleared the parameters, so no member is wanted. Ann held notifications of both
  // documents and must keep the one of `other`.
  SetDocumentNotify(pid_, below_task, GetRequestParameters());
  EXPECT_EQ(ValueIds(Document(below_task)->GetObject("Notify")), Ids{mia_});
  EXPECT_EQ(Notified(Record(pid_), ann_, "DocNotified"), Ids{other});
  EXPECT_EQ(ErrorOf([&] { SetDocumentNotify(pid_, 99999, GetRequestParameters()); }),
            kErrorObjectNotFound);

  // Deleting Ann's last pending item takes the project off her list.
  EXPECT_EQ(NotifyList(ann_), Ids{pid_});
  DeleteDocument(pid_, other);
  // An unknown id is passed over here, where SetDocumentNotify above throws 501.
  DeleteDocument(pid_, 99999);
  EXPECT_TRUE(NotifyList(ann_).empty());
}

// Follows the bytes from upload to draft, from draft to document, back into a new draft as a copy,
// and through a replacement to the final delete.
TEST_F(DocumentsTest, TheFileGoesFromTheDraftToTheDocumentAndBack) {
  Upload("first", "a.txt");
  WriteDraft("Plans", {ann_}, GetRequestUploads().GetAt(0));
  // The "File" object and its id exist as soon as SetDraft returns; the bytes are in place only
  // after the As that follows.
  const int32_t file_id = Draft()->GetObject("File")->GetId();
  As(mia_);
  const std::string draft_file = std::to_string(mia_);
  EXPECT_EQ(Stored({"Personal", draft_file, std::to_string(file_id)}), "first");

  const int32_t document = ::AddDocument(pid_, top_);
  EXPECT_EQ(Draft(), nullptr) << "the draft went into the document";
  As(mia_);
  EXPECT_EQ(DocumentFile(document), "first");
  // The draft's file was moved, so nothing remains under its old id.
  EXPECT_EQ(Stored({"Personal", draft_file, std::to_string(file_id)}), "");
  EXPECT_STREQ(CValue(Document(document)->GetProperty("FileName")).AsText(), "a.txt");

  CopyDocumentToDraft(pid_, document);
  // The copy has an id of its own below the user's directory, so the document's file and the
  // draft's file can change independently.
  const int32_t copy_id = Draft()->GetObject("File")->GetId();
  EXPECT_EQ(ValueIds(Draft()->GetObject("Notify")), (Ids{mia_, ann_}));
  As(mia_);
  EXPECT_EQ(Stored({"Personal", draft_file, std::to_string(copy_id)}), "first");
  EXPECT_EQ(DocumentFile(document), "first") << "copied, not moved";

  // A new upload replaces the draft's copy; the modify replaces the file.
  Upload("second", "b.txt");
  // `remove_file` is false, yet the old copy must go, because an upload alone is enough to replace
  // it.
  SetDraft(Text("Plans"), Text("new"), false, GetRequestUploads().GetAt(0));
  As(mia_);
  EXPECT_EQ(Stored({"Personal", draft_file, std::to_string(copy_id)}), "");
  ModifyDocument(pid_, document, top_);
  As(mia_);
  EXPECT_EQ(DocumentFile(document), "second");
  EXPECT_STREQ(CValue(Document(document)->GetProperty("Contents")).AsText(), "new");

  DeleteDocument(pid_, document);
  As(mia_);
  EXPECT_EQ(DocumentFile(document), "");
  // Once the document is gone its id cannot be copied from, and the call throws before it touches
  // a draft.
  EXPECT_EQ(ErrorOf([&] { CopyDocumentToDraft(pid_, document); }), kErrorObjectNotFound);
}

TEST_F(DocumentsTest, ADraftFileNeedsItsDirectory) {
  // A plain file stands where the user's directory of draft files belongs.
  std::string personal;
  // Only the directory part of the path is made, so this creates "Personal" for the plain file
  // written next; "x" itself is not needed.
  ASSERT_TRUE(root_->GetFilePaths().BuildFileDirPath({"Personal", "x"}, personal, true));
  ScratchDir::WriteAll(instance_ + "/qrv4v2/file/Personal/" + Id(mia_), "");
  Upload("bytes", "a.txt");
  // The error comes from SetDraft itself and not from the commit, since the directory is made
  // before the write is queued.
  EXPECT_EQ(ErrorOf([&] {
              SetDraft(Text("Plans"), Text(""), false, GetRequestUploads().GetAt(0));
            }),
            kErrorUnexpected);
}

TEST_F(DocumentsTest, DraftNotifyHoldsPositiveIdsOnce) {
  InitDraft();
  EXPECT_EQ(ValueIds(Draft()->GetObject("Notify")), Ids{mia_});
  // None of these is a positive id: "0" is zero, "-3", "abc" and "7x" hold something other than
  // digits, and "" is empty.
  for (const char* value : {"0", "-3", "abc", "", "7x"}) Param("Master", value);
  // Ann comes in twice, under two spellings of the name, and Mia is on the list since InitDraft;
  // each must still stand there once.
  Param("master", std::to_string(ann_));
  Param("Master", std::to_string(mia_));
  GetRequestParameters().AddNamed("Master")->value.SetText(std::to_string(ann_).c_str());
  AddDraftNotify(GetRequestParameters());
  CValueCollection* notify = GetValueCollection(Draft()->GetObject("Notify"));
  EXPECT_EQ(ValueIds(Draft()->GetObject("Notify")), (Ids{mia_, ann_}));
  for (int32_t i = 0; i < notify->GetCount(); ++i) {
    EXPECT_EQ(notify->GetAt(i).GetType(), CValue::kInt) << "integers, so a user stands once";
  }
  ClearParams();
  // The id is sent as text while the list holds integers, so the removal works only because
  // RemoveDraftNotify converts it first.
  GetRequestParameters().AddNamed("Member")->value.SetText(std::to_string(mia_).c_str());
  RemoveDraftNotify(GetRequestParameters());
  EXPECT_EQ(ValueIds(Draft()->GetObject("Notify")), Ids{ann_});
  ClearDraft();
  EXPECT_EQ(Draft(), nullptr);
}

// Who is notified of what, event by event, in one project: Mia leads it
// and acts unless a row says otherwise; Ann and Cai are members.
TEST_F(DocumentsTest, WhoIsNotified) {
  // Gives each object a letter, filled in by the row that makes it. The actions look the ids up
  // when they run, so a row may use what an earlier one made.
  std::map<std::string, int32_t> ids;
  const std::string ann = std::to_string(ann_);
  const std::string cai = std::to_string(cai_);
  auto modify_task = [&](std::initializer_list<std::pair<const char*, std::string>> extra,
                         CDate start = NoDate(), CDate finish = NoDate()) {
    // Starts from no parameters so that members named by an earlier row do not linger; a member
    // left out of `extra` is dropped from the task. Without a `finish` argument the task ends up
    // with no finish date, which the "finish cleared" row relies on.
    ClearParams();
    Params({{"Name", "Draw"}, {"Pos", std::to_string(top_)}});
    Params(extra);
    ModifyTask(pid_, ids["T"], GetRequestParameters(), Day(2024, 11, 1), Day(2024, 11, 30), start,
               finish);
  };
  // A member missing from `users` leaves the document's list, so each row names everyone who is to
  // stay.
  auto notify_document = [&](std::initializer_list<std::pair<const char*, std::string>> users) {
    ClearParams();
    Params(users);
    SetDocumentNotify(pid_, ids["D"], GetRequestParameters());
  };
  // What one user must hold after a row; an empty text means no notifications of that kind.
  struct Expected {
    const char* tasks;      // the ids of TaskNotified, as names
    const char* documents;  // the ids of DocNotified
    bool pending;           // the project is on the user's Notify list
  };
  // The rows share one project and each starts from the state the row before it left, so moving or
  // removing one changes what the later ones must expect.
  const struct {
    const char* event;
    int32_t actor;
    std::function<void()> act;
    Expected mia, ann, cai;
  } rows[] = {
      {"task created", mia_, [&] { ids["T"] = NewTaskIn(pid_, top_, {mia_, ann_}); },
       {"", "", false}, {"T", "", true}, {"", "", false}},
      {"member added", mia_, [&] { modify_task({{ann.c_str(), "1"}, {cai.c_str(), "1"}}); },
       {"", "", false}, {"T", "", true}, {"T", "", true}},
      {"member dropped", mia_, [&] { modify_task({{ann.c_str(), "1"}}); },
       {"", "", false}, {"T", "", true}, {"", "", false}},
      {"task finished", cai_, [&] {
         // A task that never started cannot be finished, so the start is set first. Cai acts here,
         // which is why Mia is notified for once.
         SetTaskStart(pid_, ids["T"], Day(2024, 11, 1));
         FinishTask(pid_, ids["T"]);
       },
       {"T", "", true}, {"T", "", true}, {"", "", false}},
      {"finish cleared", cai_, [&] { modify_task({{ann.c_str(), "1"}}, Day(2024, 11, 1)); },
       {"", "", false}, {"", "", false}, {"", "", false}},
      {"document added", mia_, [&] { ids["D"] = NewDocument(top_, {mia_, ann_, cai_}); },
       {"", "", false}, {"", "D", true}, {"", "D", true}},
      {"document modified", mia_, [&] {
         // Ann and Cai hold D from the row before; the modify must neither remove it nor add
         // anything for Mia.
         WriteDraft("Plans 2", {ann_, cai_});
         ModifyDocument(pid_, ids["D"], top_);
       },
       {"", "", false}, {"", "D", true}, {"", "D", true}},
      {"user dropped from the document", mia_, [&] { notify_document({{ann.c_str(), "1"}}); },
       {"", "", false}, {"", "D", true}, {"", "", false}},
      {"user added to the document", mia_,
       [&] { notify_document({{ann.c_str(), "1"}, {cai.c_str(), "1"}}); },
       {"", "", false}, {"", "D", true}, {"", "D", true}},
      {"another task", mia_, [&] { ids["U"] = NewTaskIn(pid_, top_, {ann_, cai_}); },
       {"", "", false}, {"U", "D", true}, {"U", "D", true}},
      {"document deleted", mia_, [&] { DeleteDocument(pid_, ids["D"]); },
       {"", "", false}, {"U", "", true}, {"U", "", true}},
      {"project finished", mia_, [&] { FinishProject(pid_); },
       {"", "", false}, {"U", "", false}, {"U", "", false}},
      {"project resumed", mia_, [&] { ResumeProject(pid_); },
       {"", "", false}, {"U", "", true}, {"U", "", true}},
      {"member leaves the project", mia_, [&] {
         // Name and leader are repeated because a blank one is refused. Cai's id is missing, which
         // takes Cai out of the project along with the pending U.
         ClearParams();
         Params({{"Name", "Apollo"}, {"UID", std::to_string(mia_)}, {ann.c_str(), "1"}});
         ModifyProject(pid_, GetRequestParameters(), Day(2024, 11, 1), Day(2024, 12, 31));
       },
       {"", "", false}, {"U", "", true}, {"", "", false}},
      {"read and then changed by the reader", ann_, [&] {
         // The reading time lies after the notification of U, so the task counts as read; the
         // change made by the reader afterwards must not bring it back.
         MarkRead(Record(pid_), Node(pid_, "TaskSet", ids["U"]), kNow + 1000);
         TouchProject(pid_);
       },
       {"", "", false}, {"", "", false}, {"", "", false}},
      {"task deleted", mia_, [&] {
         // V is made and deleted within one row, so the notification Ann gets from the first call
         // must be gone after the second.
         ids["V"] = NewTaskIn(pid_, top_, {ann_});
         DeleteTask(pid_, ids["V"]);
       },
       {"", "", false}, {"", "", false}, {"", "", false}},
  };
  // Turns a list of ids into their letters in list order, so a list holding only the second task
  // reads "U".
  auto names = [&](const Ids& list) {
    std::string text;
    for (int32_t id : list) {
      for (const auto& [name, value] : ids) {
        if (value == id) text += name;
      }
    }
    return text;
  };
  for (const auto& row : rows) {
    As(row.actor);
    row.act();
    // Ends the actor's request before anything is compared and reads the results as Mia, whoever
    // acted.
    As(mia_);
    const std::pair<int32_t, const Expected*> users[] = {
        {mia_, &row.mia}, {ann_, &row.ann}, {cai_, &row.cai}};
    // All three users are compared after each event, so a row also proves who was not told.
    for (const auto& [user, expected] : users) {
      EXPECT_EQ(names(Notified(Record(pid_), user, "TaskNotified")), expected->tasks)
          << row.event << ", user " << user;
      EXPECT_EQ(names(Notified(Record(pid_), user, "DocNotified")), expected->documents)
          << row.event << ", user " << user;
      // Checked apart from the two lists because they can differ: after "project finished" Ann
      // still holds U, but the project is no longer on her list.
      EXPECT_EQ(!NotifyList(user).empty(), expected->pending) << row.event << ", user " << user;
    }
  }
}

}  // namespace
