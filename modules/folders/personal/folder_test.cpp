/*
 * Checks the folder base through "MyFolder" objects in a temporary database. The fixture gives
 * each test a nameless root; Make adds a folder and links it to its parent, Chain stacks folders
 * one below the other, and Walk turns an enumeration into short texts that can be compared. Two
 * tests also link a folder to another parent after the tree is built, to see how the climbs cope
 * with a loop and with a move.
 */
#include "modules/folders/personal/folder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "modules/folders/personal/my_folder_records.h"
#include "store/base/error_of.h"
#include "store/base/scratch_dir.h"
#include "store/objects/object_collection.h"
#include "store/objects/object_database.h"
#include "store/objects/value.h"
#include "store/records/store_access.h"

namespace {

constexpr int32_t kReadWrite = 3;

// A tree of personal folders in a temporary database: a nameless root and
// the folders the test makes below it.
class FolderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(database_.Create(dir_.Path("folders.odb"), kReadWrite));
    list_ = database_.CreateObject("List");
    ASSERT_TRUE(database_.SetRootObject("Folders", list_));
    root_ = Make(nullptr, nullptr);
  }

  // A folder of that name (none for null) below `parent` (none for null).
  CFolder* Make(const char* name, CFolder* parent) {
    auto* folder = static_cast<CFolder*>(CreateObjectIn("MyFolder", list_));
    EXPECT_EQ(GetObjectCollection(list_)->AddTail(folder), 1);
    if (name) folder->SetPropertyText("Name", name);
    if (parent) {
      // Runs before the link, so that the parent has its "Folders" side when the child is added; a
      // folder that gets no child has none.
      GetRelationObject(parent, "Folders", 2, "Parent", "Relation");
      EXPECT_TRUE(folder->AddRelation("Parent", parent, "Folders", 1));
    }
    return folder;
  }
  // A chain of `length` folders "f1" (top-level) to "fN" below the root.
  std::vector<CFolder*> Chain(int length) {
    // Index i holds the folder i + 1 links below the root, so chain[0] is top-level.
    std::vector<CFolder*> chain;
    CFolder* parent = root_;
    for (int i = 1; i <= length; ++i) {
      parent = Make(("f" + std::to_string(i)).c_str(), parent);
      chain.push_back(parent);
    }
    return chain;
  }

  // The walk of the folder as "name:rank" items.
  static std::vector<std::string> Walk(CFolder* folder) {
    std::vector<std::string> seen;
    CObjectEnumerator* walk = GetObjectCollection(folder)->GetEnumerator();
    while (walk->HasNext()) {
      // Rank is read right after Next because the walk sets it. The folder the walk starts from is
      // not listed itself.
      CScriptObject* next = walk->Next();
      seen.push_back(std::string(next->GetProperty("Name").AsText()) + ":" +
                     std::to_string(next->GetProperty("Rank").AsInt()));
    }
    return seen;
  }
  // Copies the text, since a property may come back in a shared value that a later read
  // overwrites.
  static std::string Text(CScriptObject* object, const char* name) {
    return object->GetProperty(name).AsText();
  }

  // Members are destroyed in reverse order, so the database goes before the directory that holds
  // its file.
  ScratchDir dir_;
  CObjectDatabase database_;
  CScriptObject* list_ = nullptr;
  CFolder* root_ = nullptr;
};

using Strings = std::vector<std::string>;

TEST_F(FolderTest, PathRunsFromTheTopLevelFolderWithEscapedNames) {
  CFolder* work = Make("Work", root_);
  CFolder* sub = Make("Sub", work);
  CFolder* markup = Make("<b>&\"", sub);
  struct Case {
    const char* what;
    CFolder* folder;
    const char* path;
  } cases[] = {
      {"the root shows its own (empty) name", root_, ""},
      {"a top-level folder shows its name only", work, "Work"},
      {"two levels down", sub, "Work &gt; Sub"},
      {"markup in a name is escaped", markup, "Work &gt; Sub &gt; &lt;b&gt;&amp;&quot;"},
  };
  for (const Case& c : cases) EXPECT_EQ(Text(c.folder, "PATH"), c.path) << c.what;
  EXPECT_STREQ(root_->GetClassName(), "MyFolder");
}

TEST_F(FolderTest, PathEndsOnALoopThatMissesTheFolder) {
  // A damaged chain: a and b are each other's parents below c.
  CFolder* a = Make("a", root_);
  CFolder* b = Make("b", a);
  CFolder* c = Make("c", b);
  GetRelationObject(b, "Folders", 2, "Parent", "Relation");
  // After this a points to b and b to a. From c the climb adds b, then a, and stops when b comes
  // up again; a check for c alone would never end it.
  ASSERT_TRUE(a->AddRelation("Parent", b, "Folders", 1));
  EXPECT_EQ(Text(c, "Path"), "a &gt; b &gt; c");
}

TEST_F(FolderTest, MembersAreKeptInMemoryAndClamped) {
  CFolder* folder = Make("Work", root_);
  // The third case has its base above the rank and gives no indent, just as equal values do.
  struct Case {
    int rank;
    int base;
    const char* indent;
  } indents[] = {{3, 1, "&nbsp;&nbsp;"}, {1, 1, ""}, {0, 2, ""}, {2, 0, "&nbsp;&nbsp;"}};
  for (const Case& c : indents) {
    folder->SetProperty("Rank", CValue(c.rank));
    folder->SetProperty("indentbase", CValue(c.base));
    EXPECT_EQ(Text(folder, "Indent"), c.indent) << c.rank << " over " << c.base;
  }
  folder->SetProperty("Rank", CValue(-5));
  EXPECT_EQ(folder->GetProperty("Rank").GetType(), CValue::kInt);
  EXPECT_EQ(folder->GetProperty("Rank").AsInt(), 0);
  folder->SetPropertyInt("isopen", 0);
  // The addresses are compared: the flag is answered with the shared constants, and a non-zero
  // value such as 2 reads as true.
  EXPECT_EQ(&folder->GetProperty("IsOpen"), &CValue::False);
  folder->SetProperty("IsOpen", CValue(2));
  EXPECT_EQ(&folder->GetProperty("IsOpen"), &CValue::True);
  // None of them is stored: the name is the folder's only property.
  EXPECT_EQ(folder->properties().GetCount(), 1);
}

TEST_F(FolderTest, TopLevelFollowsAtMostElevenLinks) {
  std::vector<CFolder*> eleven = Chain(11);
  EXPECT_EQ(root_->GetObject("TopLevel"), nullptr);
  EXPECT_EQ(eleven[0]->GetObject("toplevel"), eleven[0]);
  // Ten links lead from f11 to f1, the eleventh to the root.
  EXPECT_EQ(eleven[10]->GetTopLevel(), eleven[0]) << "the eleventh link reaches the root";

  // Twelve below the root: the deepest stops at its tenth ancestor.
  CFolder* top = Make("t1", root_);
  CFolder* at = top;
  std::vector<CFolder*> chain{top};
  // The assignment inside the call makes each new folder the parent of the next.
  for (int i = 2; i <= 12; ++i) chain.push_back(at = Make(("t" + std::to_string(i)).c_str(), at));
  EXPECT_EQ(chain[11]->GetTopLevel(), chain[1]);

  // Kept once found: a later move does not change the answer.
  EXPECT_EQ(eleven[1]->GetTopLevel(), eleven[0]);
  GetRelationObject(top, "Folders", 2, "Parent", "Relation");
  ASSERT_TRUE(eleven[1]->AddRelation("Parent", top, "Folders", 1));
  EXPECT_EQ(eleven[1]->GetTopLevel(), eleven[0]);
  // f3 was not asked before, so it climbs the changed chain: f2, then t1, then the root.
  EXPECT_EQ(eleven[2]->GetTopLevel(), top);
}

TEST_F(FolderTest, WalkListsTheOpenSubtreeInPreOrder) {
  CFolder* lone = Make("Lone", root_);
  EXPECT_EQ(Walk(lone), Strings{}) << "a folder without \"Folders\"";

  CFolder* a = Make("A", root_);
  CFolder* a1 = Make("A1", a);
  Make("A1a", a1);
  Make("A2", a);
  Make("B", root_);
  EXPECT_EQ(Walk(root_), (Strings{"Lone:1", "A:1", "A1:2", "A1a:3", "A2:2", "B:1"}));

  a1->SetProperty("IsOpen", CValue(0));
  EXPECT_EQ(Walk(root_), (Strings{"Lone:1", "A:1", "A1:2", "A2:2", "B:1"}))
      << "a closed child is listed without its descendants";

  // The walk counts on from the rank of the folder it starts at, so 2 puts the children at 3.
  root_->SetProperty("Rank", CValue(2));
  EXPECT_EQ(Walk(root_), (Strings{"Lone:3", "A:3", "A1:4", "A2:4", "B:3"}));

  // HasNext asked twice still hands out every folder once.
  a1->SetProperty("IsOpen", CValue(1));
  CObjectEnumerator* walk = GetObjectCollection(a)->GetEnumerator();
  ASSERT_TRUE(walk->HasNext());
  ASSERT_TRUE(walk->HasNext());
  EXPECT_EQ(Text(walk->Next(), "Name"), "A1");
  EXPECT_EQ(Text(walk->Next(), "Name"), "A1a");
  EXPECT_EQ(Text(walk->Next(), "Name"), "A2");
  EXPECT_FALSE(walk->HasNext());
  EXPECT_EQ(ErrorOf([&] { walk->Next(); }), 1);
}

TEST_F(FolderTest, WalkExpandsAChildOnlyWhileItsParentIsBelowRankTen) {
  // The folder at rank 10 still lists its children; they are not expanded.
  Chain(14);
  Strings expected;
  for (int i = 1; i <= 11; ++i) {
    expected.push_back("f" + std::to_string(i) + ":" + std::to_string(i));
  }
  EXPECT_EQ(Walk(root_), expected);
}

TEST_F(FolderTest, WalkEndsWhenTheChildrenLeaveMemory) {
  CFolder* a = Make("A", root_);
  Make("A1", a);
  Make("B", root_);
  // Leaves no unsaved change, so that both objects can be unloaded below.
  ASSERT_TRUE(database_.Commit(false));
  CObjectEnumerator* walk = GetObjectCollection(root_)->GetEnumerator();
  ASSERT_TRUE(walk->HasNext());
  EXPECT_EQ(Text(walk->Next(), "Name"), "A");
  // The relation and the child are dropped as a clean object may be.
  auto* relation = root_->GetRelationOfKind("Folders", 2);
  ASSERT_TRUE(a->Unload());
  ASSERT_TRUE(relation->Unload());
  // B was not listed yet, but the relation that leads to it is gone from memory.
  EXPECT_FALSE(walk->HasNext());
}

TEST_F(FolderTest, NameAndMemoAreStoredBeforeTheBlankCheck) {
  CFolder* folder = Make(nullptr, root_);
  EXPECT_TRUE(HasEmptyName(folder));
  SetFolderNameAndMemo(folder, "Work", "");
  EXPECT_EQ(Text(folder, "Name"), "Work");
  EXPECT_EQ(folder->GetProperty("Memo").GetType(), CValue::kUString) << "an empty memo is kept";
  EXPECT_FALSE(HasEmptyName(folder));
  // The name is refused after both writes, so the next line still finds the new memo.
  EXPECT_EQ(ErrorOf([&] { SetFolderNameAndMemo(folder, " \t ", "m"); }), 10204);
  EXPECT_EQ(Text(folder, "Memo"), "m");
  EXPECT_EQ(ErrorOf([&] { SetFolderNameAndMemo(folder, "", "m"); }), 10204);
  EXPECT_TRUE(HasEmptyName(folder));
}

}  // namespace
