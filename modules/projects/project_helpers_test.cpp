#include "modules/projects/project_helpers.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/cgi/request_parameters.h"
#include "modules/projects/project_notify.h"
#include "modules/projects/project_test_support.h"
#include "modules/projects/projects_errors.h"
#include "store/base/error_of.h"
#include "store/base/store_errors.h"
#include "store/objects/object_database.h"

namespace {

class HelpersTest : public ProjectTest {};

using Ids = std::vector<int32_t>;

CUString U(const char* text) { return CUString::FromLocal(text); }

TEST_F(HelpersTest, ItemDefinitions) {
  const struct {
    const char* name;
    const char* type;
    int32_t cols, rows;
    const char* stored_name;
    int32_t stored_cols, stored_rows;  // 0: absent
  } cases[] = {
      {"Size", "Text", 0, 3, "Size", 0, 3}, {"Size", "text", 0, 3, "Size", 0, 3},
      {"Size", "List", 0, 3, "Size", 0, 0}, {"  Size ", "Text", 20, 0, "Size", 20, 0},
      {"   ", "Text", -1, -1, "   ", 0, 0},
  };
  CScriptObject* item = GetChildObject(GetProjectModuleRoot(), "Item", 2, "Object");
  for (const auto& c : cases) {
    SetItemDefinition(item, U(c.name), U(c.type), c.cols, c.rows);
    EXPECT_STREQ(CValue(item->GetProperty("Name")).AsText(), c.stored_name) << c.name;
    EXPECT_STREQ(CValue(item->GetProperty("Type")).AsText(), c.type);
    EXPECT_EQ(item->GetProperty("Cols").AsInt(), c.stored_cols) << c.name << c.type;
    EXPECT_EQ(item->GetProperty("Rows").AsInt(), c.stored_rows) << c.name << c.type;
  }
  EXPECT_EQ(ErrorOf([&] { SetItemDefinition(item, U(""), U("Text"), 1, 1); }),
            kErrorBlankText);
  CScriptObject* link = GetChildObject(GetProjectModuleRoot(), "Link", 2, "Object");
  SetLinkFields(link, U(" Home "), U("https://example.org/"), 1);
  EXPECT_STREQ(CValue(link->GetProperty("Name")).AsText(), "Home");
  EXPECT_EQ(link->GetProperty("Blank").AsInt(), 1);
  SetLinkFields(link, U("Home"), U(""), 0);
  EXPECT_TRUE(link->GetProperty("Blank").IsEmpty());
  EXPECT_EQ(ErrorOf([&] { SetLinkFields(link, U(""), U("x"), 0); }), kErrorBlankText);
}

TEST_F(HelpersTest, TaskItemValuesFollowTheDefinitions) {
  CScriptObject* project = NewProject("P");
  CScriptObject* items = GetProjectItemList(Pid(project));
  int32_t ids[2] = {};
  for (int32_t& id : ids) {
    CScriptObject* definition = CreateObjectIn("Object", items);
    GetObjectCollection(items)->Add(definition);
    id = definition->GetId();
  }
  CScriptObject* task = AddTask(project, project, "T");
  CRecord* record = AsRecord(task);
  record->SetField(ids[1], Text("old"));
  Param(("ITEM" + std::to_string(ids[0])).c_str(), "large");
  SetTaskItemValues(project, task, GetRequestParameters());
  EXPECT_STREQ(CValue(record->GetField(ids[0])).AsText(), "large");
  EXPECT_TRUE(record->GetField(ids[1]).IsEmpty());
}

TEST_F(HelpersTest, DatesOfChildren) {
  CScriptObject* project = NewProject("P");
  CScriptObject* theme = AddTheme(project, project, "Theme", Date(2024, 11, 1), Date(2024, 11, 30));
  AddTask(project, theme, "Task", Date(2024, 11, 10), Date(2024, 11, 20));
  EXPECT_EQ(AreChildrenWithinDates(theme), 1);
  EXPECT_EQ(AreChildrenWithinDates(project), 1);
  theme->SetProperty("EndDate", Date(2024, 11, 19));
  EXPECT_EQ(AreChildrenWithinDates(theme), 0);
  CDate first, last;
  first.Set(2024, 11, 1);
  last.Set(2024, 11, 19);
  EXPECT_EQ(IsWithinDates(theme, first, last), 1);
  last.Set(2024, 11, 20);
  EXPECT_EQ(IsWithinDates(theme, first, last), 0);
  first.Set(2024, 10, 31);
  last.Set(2024, 11, 19);
  EXPECT_EQ(IsWithinDates(theme, first, last), 0);
}

TEST_F(HelpersTest, DeletingABranch) {
  LogIn(mia_);
  CScriptObject* project = NewProject("P");
  CScriptObject* theme = AddTheme(project, project, "Theme");
  CScriptObject* nested = AddTheme(project, theme, "Nested");
  CScriptObject* first = AddTask(project, theme, "first");
  CScriptObject* second = AddTask(project, nested, "second");
  CScriptObject* document = AddDocument(project, theme, "D");
  document->SetProperty("FileName", Text("plan.pdf"));
  CScriptObject* kept = AddTask(project, project, "kept");
  for (CScriptObject* task : {first, second, kept}) {
    AddMember(project, task, ann_);
    NotifyTaskMember(project, task, ann_);
  }
  const int32_t kept_id = kept->GetId();
  const int32_t theme_id = theme->GetId();

  EXPECT_EQ(DeleteProjectBranch(project, theme), 0);
  GetObjectCollection(project->GetObject("ThemeSet"))->Remove(theme_id);
  EXPECT_EQ(MemberIds(project->GetObject("ThemeSet")), Ids{});
  EXPECT_EQ(MemberIds(project->GetObject("TaskSet")), Ids{kept_id});
  EXPECT_EQ(MemberIds(project->GetObject("DocSet")), Ids{});
  EXPECT_EQ(Notified(project, ann_, "TaskNotified"), Ids{kept_id});
  CRecord* times = FindRecord(FindProjectMember(project, ann_), "TNTS");
  EXPECT_EQ(times->GetFieldCount(), 1);
  ASSERT_EQ(root_->GetFileQueue().entries().size(), 1u);
  Begin(kNow);
  EXPECT_EQ(root_->GetDatabase("Project")->LoadObject(theme_id), nullptr);
}

// A document in a theme's "Documents" that its project's "DocSet" does not
// hold is deleted by itself; the walk does not loop.
TEST_F(HelpersTest, DocumentMissingFromItsSetIsDeletedWithoutLooping) {
  CScriptObject* project = NewProject("P");
  CScriptObject* theme = AddTheme(project, project, "Theme");
  CScriptObject* elsewhere = GetChildObject(GetProjectModuleRoot(), "Elsewhere", 5, "List");
  CScriptObject* stray = CreateObjectIn("ProjectDoc", elsewhere);
  ASSERT_TRUE(GetObjectCollection(elsewhere)->Add(stray));
  ASSERT_TRUE(GetObjectCollection(GetRelationObject(theme, "Documents", 2, "Parent", "Relation"))
                  ->Add(stray));
  const int32_t stray_id = stray->GetId();
  EXPECT_EQ(DeleteProjectBranch(project, theme), 0);
  EXPECT_EQ(MemberIds(AsGenericObject(theme)->GetRelation("Documents")), Ids{});
  EXPECT_EQ(root_->GetDatabase("Project")->LoadObject(stray_id), nullptr);
}

TEST_F(HelpersTest, DocumentDraft) {
  LogIn(mia_);
  CScriptObject* project = NewProject("P");
  CScriptObject* document = AddDocument(project, project, "Old");
  document->SetProperty("FileName", Text("old.txt"));
  EXPECT_EQ(ErrorOf([&] { ApplyDocumentDraft(document); }), kErrorObjectNotFound);

  CScriptObject* draft = GetPersonalProjectDraft();
  EXPECT_EQ(ErrorOf([&] { ApplyDocumentDraft(document); }), kErrorBlankText);
  draft->SetProperty("Name", Text("Plan"));
  draft->SetProperty("Contents", Text("Text"));
  CScriptObject* file = GetChildObject(draft, "File", 2, "Object");
  file->SetProperty("FileName", Text("plan.pdf"));
  const int32_t file_id = file->GetId();
  CValueCollection* notify = GetValueCollection(GetChildObject(draft, "Notify", 3, "Items"));
  for (int32_t user : {ann_, 9999, ann_, cai_}) notify->Add(CValue(user));

  ApplyDocumentDraft(document);
  EXPECT_STREQ(CValue(document->GetProperty("Name")).AsText(), "Plan");
  EXPECT_STREQ(CValue(document->GetProperty("Contents")).AsText(), "Text");
  EXPECT_STREQ(CValue(document->GetProperty("FileName")).AsText(), "plan.pdf");
  EXPECT_EQ(ValueIds(document->GetObject("Notify")), (Ids{ann_, cai_}));
  EXPECT_EQ(GetPersonalProjectRoot()->GetObject("Draft"), nullptr);
  const auto& entries = root_->GetFileQueue().entries();
  ASSERT_EQ(entries.size(), 2u);
  const std::string document_id = std::to_string(document->GetId());
  EXPECT_EQ(entries[0].parts, (CPathParts{"Project", document_id}));
  EXPECT_EQ(entries[1].parts,
            (CPathParts{"Personal", std::to_string(mia_), std::to_string(file_id)}));
  EXPECT_EQ(entries[1].destination, (CPathParts{"Project", document_id}));
}

}  // namespace

namespace {

TEST_F(HelpersTest, Lookups) {
  CScriptObject* project = NewProject("P");
  const int32_t pid = Pid(project);
  CScriptObject* outer = AddTheme(project, project, "T1");
  CScriptObject* inner = AddTheme(project, outer, "T2");
  CScriptObject* task = AddTask(project, outer, "K");
  AddTask(project, project, "Top");

  EXPECT_EQ(FindOfficeUser(ann_, U("Cai"))->GetId(), ann_);
  EXPECT_EQ(FindOfficeUser(0, U("Cai"))->GetId(), cai_);
  EXPECT_EQ(FindOfficeUser(9999, U("Cai"))->GetId(), cai_);
  EXPECT_EQ(FindOfficeUser(9999, U("Nobody")), nullptr);
  EXPECT_EQ(FindThemeByName(pid, project->GetId(), U("T1")), outer);
  EXPECT_EQ(FindThemeByName(pid, outer->GetId(), U("T2")), inner);
  EXPECT_EQ(FindThemeByName(pid, project->GetId(), U("T2")), nullptr);
  EXPECT_EQ(FindThemeByName(pid, inner->GetId(), U("T1")), nullptr);
  EXPECT_EQ(FindTaskByName(pid, outer->GetId(), U("K")), task);
  // Tasks are looked for below themes only.
  EXPECT_EQ(FindTaskByName(pid, project->GetId(), U("Top")), nullptr);
  EXPECT_EQ(ErrorOf([&] { GetProjectRecord(pid + 1000, 0); }), kErrorObjectNotFound);
  EXPECT_EQ(GetProjectRecord(pid, 0), project);
}

}  // namespace
