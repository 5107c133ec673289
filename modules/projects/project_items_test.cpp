// The smaller pieces of a project and of a user's own project state: item
// definitions, comments and their take-back, links, the logo, message and
// memos, the personal view, and the option list of the tree.
#include "modules/projects/project_items.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "framework/files/file_paths.h"
#include "framework/files/uploaded_files.h"
#include "modules/projects/project_comments.h"
#include "modules/projects/project_documents.h"
#include "modules/projects/project_drafts.h"
#include "modules/projects/project_folders.h"
#include "modules/projects/project_messages.h"
#include "modules/projects/project_ops_test_support.h"
#include "modules/projects/project_path_options.h"
#include "modules/projects/projects_errors.h"
#include "platform/files/file_system.h"
#include "store/base/error_of.h"
#include "store/base/store_errors.h"
#include "store/objects/u_string.h"

namespace {

// Calls the operations directly on one project that Mia makes with Ann and Cai, then reads the
// records below it to see what was stored. As switches the current user and moves the test clock
// on by one, so stamps and notification times can be compared exactly. Queued file operations have
// taken effect after the next As, so the logo test calls it before looking at the disk. Refusals
// are thrown codes, which ErrorOf turns into numbers, with 0 for a call that went through.
CUString U(const char* text) { return CUString::FromLocal(text); }

class ItemsTest : public ProjectOpsTest {
 protected:
  void SetUp() override {
    ProjectOpsTest::SetUp();
    // The lines below need the office and the users of the base fixture, and a fatal failure there
    // does not stop this function by itself.
    if (HasFatalFailure()) return;
    pid_ = NewProjectOf(mia_, {ann_, cai_});
    // Each test starts as Mia, whoever was current while the project was made.
    As(mia_);
  }
  CScriptObject* ListMember(const char* list, int32_t id) {
    CObjectCollection* members = GetObjectCollection(Record(pid_)->GetObject(list));
    // Null stands both for a list that was never made and for an id that is not in it.
    return members ? members->Get(id) : nullptr;
  }
  static std::string Prop(CScriptObject* object, const char* name) {
    // The property is copied into a CValue that outlives the conversion, so the text is still
    // there when the string is built.
    return CValue(object->GetProperty(name)).AsText();
  }
  // A document below the project made by the current user that notifies
  // the users.
  int32_t NewDocument(std::initializer_list<int32_t> notify) {
    // The draft is the current user's own state and is filled step by step before AddDocument
    // turns it into a document, so the user must not change in between.
    InitDraft();
    SetDraft(Text("Plans"), Text("text"), false, nullptr);
    // AddDraftNotify reads the request's parameters, so leftovers from earlier steps are cleared
    // first, and these are cleared again afterwards.
    ClearParams();
    for (int32_t user : notify) Param("Master", std::to_string(user));
    AddDraftNotify(GetRequestParameters());
    ClearParams();
    // The leading :: picks the module's function even if a fixture class has a member of that
    // name.
    return ::AddDocument(pid_, RecordId(pid_));
  }
  // The user's notification time of the document (0: none).
  int32_t NoticeTime(int32_t user, int32_t document) {
    // The member keeps one field per document, numbered by the document's id; a member without the
    // record has had no notice.
    CRecord* times = FindRecord(FindProjectMember(Record(pid_), user), "DNTS");
    return times ? times->GetField(document).AsTimeStamp() : 0;
  }
  const CUploadedFile* Upload(const char* file_name) {
    CUploadedFiles& uploads = GetRequestUploads();
    std::memcpy(uploads.AllocateBody(4), "logo", 4);
    CUploadedFile* file = uploads.AddNew();
    file->name = "File";
    file->value = file_name;
    file->start = 0;
    // The end is the offset of the last byte and not one past it: 0 to 3 covers the four bytes of
    // "logo".
    file->end = 3;
    return file;
  }
  bool LogoFileExists(int32_t logo_id) {
    std::string path;
    // The image is stored under the id of the logo object, not under the uploaded file name.
    return root_->GetFilePaths().BuildFilePath({"Project", std::to_string(logo_id)}, path, false) &&
           platform::GetFileStatus(path).exists;
  }

  int32_t pid_ = 0;
};

TEST_F(ItemsTest, ItemDefinitionsAndLinks) {
  // The type is written in lower case on purpose: rows are kept for a text in any case. The blanks
  // around the name are trimmed off.
  const int32_t memo = AddProjectItem(pid_, U(" Memo "), U("text"), 40, 3);
  const int32_t flag = AddProjectItem(pid_, U("Flag"), U("Check"), 0, 3);
  EXPECT_EQ(Prop(ListMember("Items", memo), "Name"), "Memo");
  EXPECT_EQ(ListMember("Items", memo)->GetProperty("Rows").AsInt(), 3) << "rows of a text";
  EXPECT_TRUE(CValue(ListMember("Items", flag)->GetProperty("Rows")).IsEmpty());
  // A column count of 0 is stored as an empty property.
  EXPECT_TRUE(CValue(ListMember("Items", flag)->GetProperty("Cols")).IsEmpty());
  ModifyProjectItem(pid_, flag, U("Done"), U("Check"), 2, 0);
  EXPECT_EQ(Prop(ListMember("Items", flag), "Name"), "Done");

  const int32_t link = AddLink(pid_, U("Site"), U("https://example.org/"), true);
  EXPECT_EQ(Prop(ListMember("Links", link), "Creator"), "Mia");
  EXPECT_EQ(ListMember("Links", link)->GetProperty("Blank").AsInt(), 1);
  // Another member makes the change, so the modifier can be told from the creator, which has to
  // stay Mia.
  As(ann_);
  ModifyLink(pid_, link, U("Home"), U("https://example.org/home"), false);
  CScriptObject* changed = ListMember("Links", link);
  EXPECT_EQ(Prop(changed, "Name"), "Home");
  EXPECT_EQ(Prop(changed, "Modifier"), "Ann");
  EXPECT_EQ(Prop(changed, "Creator"), "Mia");
  EXPECT_TRUE(CValue(changed->GetProperty("Blank")).IsEmpty());
  EXPECT_EQ(Record(pid_)->GetProperty("LastMID").AsInt(), ann_) << "a change stamps the project";

  // The calls are only stored here and run in the loop below, after both lists have been filled.
  const struct {
    const char* what;
    std::function<void()> call;
    int error;
  } refusals[] = {
      {"an item without a name", [&] { AddProjectItem(pid_, U(""), U("text"), 1, 1); },
       kErrorBlankText},
      {"a link without a name", [&] { AddLink(pid_, U(""), U("u"), false); },
       kErrorBlankText},
      {"an item that is not there", [&] { ModifyProjectItem(pid_, 99999, U("X"), U(""), 0, 0); },
       kErrorObjectNotFound},
      {"a link that is not there", [&] { ModifyLink(pid_, 99999, U("X"), U(""), false); },
       kErrorObjectNotFound},
      {"a project that is not there", [&] { AddLink(99999, U("X"), U(""), false); },
       kErrorObjectNotFound},
      {"deleting an item that is not there", [&] { DeleteProjectItem(pid_, 99999); }, 0},
      {"deleting a link that is not there", [&] { DeleteLink(pid_, 99999); }, 0},
  };
  for (const auto& refusal : refusals)
    EXPECT_EQ(ErrorOf(refusal.call), refusal.error) << refusal.what;
  // The refused additions and the deletions of unknown ids have left both lists as they were.
  EXPECT_EQ(GetObjectCollection(Record(pid_)->GetObject("Items"))->GetCount(), 2);
  EXPECT_EQ(GetObjectCollection(Record(pid_)->GetObject("Links"))->GetCount(), 1);

  DeleteProjectItem(pid_, memo);
  DeleteLink(pid_, link);
  EXPECT_EQ(ListMember("Items", memo), nullptr);
  EXPECT_EQ(ListMember("Links", link), nullptr);
}

TEST_F(ItemsTest, CommentsNotifyAndTheirDeletionTakesTheNoticeBack) {
  // The next As moves the clock to this time, at which the document is then made.
  const int32_t created = clock_ + 1;
  As(mia_);
  const int32_t document = NewDocument({mia_, ann_});
  EXPECT_EQ(NoticeTime(ann_, document), created);

  As(mia_);
  EXPECT_EQ(AddComment(pid_, document, U("")), 0);
  // An empty comment does not even make the list.
  EXPECT_EQ(Node(pid_, "DocSet", document)->GetObject("Comments"), nullptr);
  EXPECT_EQ(NoticeTime(ann_, document), created) << "an empty comment tells nobody";

  As(mia_);
  // Taken after As, so it is the very time the first comment gets.
  const int32_t first_time = clock_;
  const int32_t first = AddComment(pid_, document, U("First"));
  As(mia_);
  const int32_t second = AddComment(pid_, document, U("Second"));
  EXPECT_EQ(NoticeTime(ann_, document), clock_);
  CScriptObject* comments = Node(pid_, "DocSet", document)->GetObject("Comments");
  EXPECT_EQ(MemberIds(comments), (std::vector<int32_t>{second, first})) << "newest first";
  CScriptObject* newest = GetObjectCollection(comments)->Get(second);
  EXPECT_EQ(Prop(newest, "User"), "Mia");
  EXPECT_EQ(newest->GetProperty("UID").AsInt(), mia_);
  EXPECT_EQ(Prop(newest, "Contents"), "Second");

  As(mia_);
  DeleteComment(pid_, document, 99999);
  // With the document made at t, the first comment falls at t+2, the second at t+3 and this As at
  // t+4. The notice still shows t+3, so deleting an unknown comment moved nothing.
  EXPECT_EQ(NoticeTime(ann_, document), clock_ - 1) << "a comment that is not there";
  DeleteComment(pid_, document, second);
  // The time goes back from t+3 to t+2, that of the first comment.
  EXPECT_EQ(NoticeTime(ann_, document), first_time) << "back to the newest comment left";
  DeleteComment(pid_, document, first);
  // With no comment left, the notice falls back to t and is not removed.
  EXPECT_EQ(NoticeTime(ann_, document), created) << "back to the document's creation";
  EXPECT_EQ(ErrorOf([&] { AddComment(pid_, 99999, U("x")); }), kErrorObjectNotFound);
  EXPECT_EQ(ErrorOf([&] { DeleteComment(pid_, 99999, first); }), kErrorObjectNotFound);
}

TEST_F(ItemsTest, LogoMessageAndMemo) {
  // Only the file name is judged: the same four bytes pass below as "logo.PNG", whose ending is
  // accepted in upper case.
  EXPECT_EQ(ErrorOf([&] { SetProjectLogo(pid_, Upload("notes.txt")); }), kErrorNotImageFileName);
  EXPECT_EQ(Record(pid_)->GetObject("Logo"), nullptr);
  SetProjectLogo(pid_, Upload("logo.PNG"));
  // The id is kept now, because the file has to be looked for after the logo object is gone.
  const int32_t logo = Record(pid_)->GetObject("Logo")->GetId();
  EXPECT_EQ(Prop(Record(pid_)->GetObject("Logo"), "FileName"), "logo.PNG");
  As(mia_);
  EXPECT_TRUE(LogoFileExists(logo));

  // A null upload means that the logo is to be removed.
  SetProjectLogo(pid_, nullptr);
  EXPECT_EQ(Record(pid_)->GetObject("Logo"), nullptr);
  As(mia_);
  EXPECT_FALSE(LogoFileExists(logo)) << "removing the logo removes its image";

  SetProjectMessage(pid_, U("Kick-off on Monday"));
  EXPECT_EQ(Prop(Record(pid_), "Memo"), "Kick-off on Monday");
  SetMemberMemo(pid_, ann_, U("Draws"));
  EXPECT_EQ(Prop(FindProjectMember(Record(pid_), ann_), "Memo"), "Draws");
  EXPECT_EQ(ErrorOf([&] { SetMemberMemo(pid_, 99999, U("x")); }), kErrorObjectNotFound);
  EXPECT_EQ(FindProjectMember(Record(pid_), 99999), nullptr) << "nobody made a member";
}

TEST_F(ItemsTest, PersonalViewFoldersAndReadMarks) {
  // The project's record is itself a node, and its id is the parent of the top themes.
  const int32_t top = RecordId(pid_);
  const int32_t theme = NewThemeIn(pid_, top);
  const int32_t other = NewThemeIn(pid_, top);
  SetPersonalView(pid_, 2, 1, 0, 5, Day(2024, 11, 3));
  CScriptObject* state = GetPersonalProjectState(pid_);
  // 0 is passed as a value above, so "no change" needs -1.
  SetPersonalView(pid_, -1, -1, -1, -1, NoDate());
  EXPECT_EQ(state->GetProperty("View").AsInt(), 2) << "-1 and the empty date leave all";
  EXPECT_EQ(state->GetProperty("AD").AsInt(), 0);
  EXPECT_EQ(state->GetProperty("AT").AsInt(), 5);
  EXPECT_EQ(CValue(state->GetProperty("vDate")).AsDate().day, 3);

  // Opened before CloseAllFolders to show that closing all drops the marks of single folders: only
  // the theme opened afterwards has a field.
  OpenFolder(pid_, other);
  CloseAllFolders(pid_);
  OpenFolder(pid_, theme);
  CRecord* folders = FindRecord(state, "Folder");
  // While "Close" is 1, nodes without a field count as closed, and the fields hold the exceptions.
  EXPECT_EQ(state->GetProperty("Close").AsInt(), 1);
  EXPECT_EQ(folders->GetFieldCount(), 1) << "every other node closed";
  EXPECT_EQ(folders->GetField(theme).AsInt(), 1);
  CloseFolder(pid_, theme);
  EXPECT_EQ(folders->GetField(theme).AsInt(), 0);
  // A folder closed by hand keeps a field with 0, which is not the same as having no field.
  EXPECT_FALSE(folders->GetField(theme).IsEmpty());
  OpenAllFolders(pid_);
  EXPECT_TRUE(CValue(state->GetProperty("Close")).IsEmpty());
  // Opening all removes the closed default and the single marks together.
  EXPECT_EQ(folders->GetFieldCount(), 0);

  InitDraft();
  EXPECT_EQ(ValueIds(GetPersonalProjectDraft()->GetObject("Notify")), std::vector<int32_t>{mia_})
      << "InitDraft notifies the current user alone";

  MarkItemRead(pid_, theme);
  EXPECT_EQ(FindRecord(state, "Read")->GetField(theme).AsTimeStamp(), clock_);
}

TEST_F(ItemsTest, PathOptions) {
  const int32_t top = RecordId(pid_);
  const int32_t design = NewThemeIn(pid_, top);
  // The names "A<B" and "\"Draw\"" hold characters that must be escaped in the option text.
  const int32_t sketch = NewThemeIn(pid_, design, Day(2024, 11, 1), Day(2024, 12, 31), "A<B");
  const int32_t draw = NewTaskIn(pid_, design, {}, Day(2024, 11, 1), Day(2024, 11, 30), "\"Draw\"");
  const int32_t loose = NewTaskIn(pid_, top, {}, Day(2024, 11, 1), Day(2024, 11, 30), "Loose");
  auto options = [&](bool tasks, int32_t selected, int32_t left_out) {
    CUString out;
    BuildPathOptions(Record(pid_), CUString(), out, tasks, selected, left_out, false);
    // Copied into a string of its own, since the text belongs to a local object that ends with the
    // lambda.
    return std::string(out.ToLocal());
  };
  auto option = [](int32_t id, const char* mark, const char* text) {
    // The options have no closing tag; a line break ends each one.
    return "<option value=\"" + std::to_string(id) + "\"" + mark + ">" + text + "\n";
  };
  // The expected order is a walk down the tree, with a parent's tasks before its themes: Loose,
  // Design, then Draw and A<B below Design. Leaving out Design takes Draw and A<B with it, and
  // leaving out the project's own node leaves an empty text.
  const struct {
    const char* what;
    bool tasks;
    int32_t selected;
    int32_t left_out;
    std::string expected;
  } rows[] = {
      {"themes only", false, sketch, 0,
       option(design, "", "Apollo &gt; Design") +
           option(sketch, " selected", "Apollo &gt; Design &gt; A&lt;B")},
      {"tasks before the themes of their parent", true, 0, 0,
       option(loose, "", "Apollo &gt; Loose") + option(design, "", "Apollo &gt; Design") +
           option(draw, "", "Apollo &gt; Design &gt; &quot;Draw&quot;") +
           option(sketch, "", "Apollo &gt; Design &gt; A&lt;B")},
      {"a branch left out", true, loose, design, option(loose, " selected", "Apollo &gt; Loose")},
      {"the project left out", true, 0, top, ""},
  };
  for (const auto& row : rows)
    EXPECT_EQ(options(row.tasks, row.selected, row.left_out), row.expected) << row.what;
}

}  // namespace
