// The cabinet folder and file list classes: group names, paths, top
// levels, the text search, the rights of the three kinds of tree, and the
// five orders of a folder's files.
#include "modules/folders/cabinet/shared_folder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include <string>
#include <vector>

#include "modules/folders/cabinet/cabinet_test_support.h"
#include "modules/folders/cabinet/file_index.h"
#include "modules/folders/cabinet/file_list.h"
#include "store/base/byte_text.h"
#include "store/objects/name_value_list.h"
#include "store/values/search_item_list.h"
#include "store/values/value_list.h"

namespace {

using cabinet::AddCabinetFolder;

// The helpers take folder ids and resolve them through Folder on each call, so a test can go on
// using an id after Next.
class SharedFolderTest : public CabinetTest {
 protected:
  // Grants each user id its level on the folder, as the access page does.
  void Grant(int32_t folder_id, std::vector<std::pair<int32_t, int32_t>> grants) {
    // Each parameter is named by the user id in decimal and holds the level, so a user left out of
    // the grants is left out of the list.
    CNameValueList parameters;
    for (const auto& [id, level] : grants) {
      parameters.AddNamed(std::to_string(id).c_str())->value.SetInt(level);
    }
    SetAccessList(Folder(folder_id), nullptr, parameters);
    // A folder asked before the grant still holds its old lookup. Without this, the shared tree
    // test would go on reading "rf" after its first grant.
    CSharedFolder::ForgetAccessLookups();
  }
  // "r" and "f" for the read and full rights the user has on the folder.
  static std::string RightsOf(int32_t folder_id, int32_t user_id) {
    CSharedFolder* folder = Folder(folder_id);
    // The two levels are asked separately, and IsDenied answers 1 for a missing right. A reader
    // gives "r", full rights give "rf" and no rights give an empty string.
    std::string rights;
    if (!folder->IsDenied(CAccess::kRead, user_id)) rights += "r";
    if (!folder->IsDenied(CAccess::kFull, user_id)) rights += "f";
    return rights;
  }
  static std::string Path(int32_t folder_id) { return Text(Folder(folder_id), "Path"); }
  static int32_t TopLevelId(int32_t folder_id) {
    CScriptObject* top = Folder(folder_id)->GetObject("TopLevel");
    // 0 stands for no top level, the answer expected for the cabinet root.
    return top ? top->GetId() : 0;
  }
  static std::vector<std::string> Subjects(CScriptObject* list) {
    std::vector<std::string> subjects;
    CObjectEnumerator* walk = GetObjectCollection(list)->GetEnumerator();
    while (walk->HasNext()) subjects.push_back(Text(walk->Next(), "Subject"));
    return subjects;
  }
};

TEST_F(SharedFolderTest, GroupTopFolderIsNamedAfterItsGroupWhileItExists) {
  const int32_t top = cabinet::GetGroupCabinetFolder(sales_)->GetId();
  EXPECT_EQ(Text(Folder(top), "Name"), "Sales");
  // The group's name is looked up when asked for and not stored in the folder, which is why the
  // later steps can change what "Name" gives without touching the folder's own name.
  EXPECT_TRUE(Folder(top)->GetOwnName().IsEmpty());

  // The group is deleted as administration deletes it: moved, with its id,
  // to the office's "DeleteGroups".
  NextWritingOffice(ann_);
  CScriptObject* group = GetObjectCollection(root_->GetObject("Groups"))->Get(sales_);
  CScriptObject* deleted = GetChildObject(root_->GetObject("Config"), "DeleteGroups",
                                          kInterfaceObjectCollection, "List");
  ASSERT_TRUE(GetObjectCollection(root_->GetObject("Groups"))->RemoveWithoutReleasing(group));
  ASSERT_TRUE(GetObjectCollection(deleted)->AddWithoutStoring(group));
  Next(ann_);
  EXPECT_EQ(Text(Folder(top), "Name"), "(Sales)");

  // A top folder of a group in neither list has no name at all.
  Folder(top)->SetPropertyInt("GID", 9999);
  // The type is checked because the answer must be null, not an empty pair of parentheses around a
  // name that was not found.
  EXPECT_EQ(Folder(top)->GetProperty("Name").GetType(), CValue::kNull);
}

TEST_F(SharedFolderTest, PathJoinsEscapedNamesBelowTheRootAndBelowAGroupTop) {
  const std::vector<int32_t> shared = Chain(0, 3);
  EXPECT_EQ(Path(shared[2]), "L1 &gt; L2 &gt; L3");
  EXPECT_EQ(Path(shared[0]), "L1");
  // The root has neither a name nor a parent, so its path is empty text without a separator.
  EXPECT_EQ(Path(cabinet::GetCabinetRoot()->GetId()), "");

  const int32_t top = cabinet::GetGroupCabinetFolder(sales_)->GetId();
  const std::vector<int32_t> group = Chain(top, 3);
  // A group's top folder has no parent either, but it has a name, so the walk puts "Sales" in
  // front before it ends. The unnamed root above the shared chain adds nothing.
  EXPECT_EQ(Path(group[2]), "Sales &gt; L1 &gt; L2 &gt; L3");
  EXPECT_EQ(Path(top), "Sales");

  const int32_t marked = AddCabinetFolder("<b>&\"x\"", "", shared[0]);
  // The name's own markup is escaped once and the separator is left as it is, so no "&amp;gt;" may
  // appear.
  EXPECT_EQ(Path(marked), "L1 &gt; &lt;b&gt;&amp;&quot;x&quot;");
}

TEST_F(SharedFolderTest, TopLevelIsTheFolderBelowTheRootOrTheGroupTopWithinTenSteps) {
  // deep[0] lies directly below the root, so the root is twelve parents above deep[11] and ten
  // above deep[9].
  const std::vector<int32_t> deep = Chain(0, 12);
  // Twelve levels down the tenth step still finds a parent: the folder
  // nine steps up is the answer.
  EXPECT_EQ(TopLevelId(deep[11]), deep[2]);
  // The longest chain that still reaches the root: ten parents up the walk stands on the root,
  // finds nothing above it and answers the folder it came from.
  EXPECT_EQ(TopLevelId(deep[9]), deep[0]);
  EXPECT_EQ(TopLevelId(deep[0]), deep[0]);
  EXPECT_EQ(TopLevelId(cabinet::GetCabinetRoot()->GetId()), 0);

  const int32_t top = cabinet::GetGroupCabinetFolder(sales_)->GetId();
  const std::vector<int32_t> group = Chain(top, 10);
  // Also ten parents up, but here the walk ends on a folder with a "GID", which is itself the
  // answer rather than the folder below it.
  EXPECT_EQ(TopLevelId(group[9]), top);
  EXPECT_EQ(TopLevelId(group[0]), top);
  EXPECT_EQ(TopLevelId(top), top);
}

TEST_F(SharedFolderTest, HitTestNeedsASearchTextAndAnObjectArgument) {
  const int32_t id = AddCabinetFolder("Quarterly reports", "", 0);
  CSharedFolder* folder = Folder(id);
  CScriptObject* file = AddFile(id, "Budget plan", "plan.txt");
  // An empty argument list asks about the folder itself, while with_file asks about the file. The
  // same search text can thus hit one and miss the other.
  CValueList none;
  CValueList with_file;
  CValue reference;
  reference.SetObjectRef(file);
  with_file.Add(reference);
  CValueList with_text;
  with_text.Add(TextValue("plan"));

  // The folder is matched by "Name" and the file by "Subject", so both items are needed for the
  // two kinds of target.
  static_cast<CSearchItemList*>(folder->GetObject("SearchItems"))->Add(TextValue("Name"));
  static_cast<CSearchItemList*>(folder->GetObject("SearchItems"))->Add(TextValue("Subject"));
  EXPECT_EQ(folder->Invoke("HitTest", &none).GetType(), CValue::kNull) << "no search text";
  EXPECT_EQ(folder->Invoke("HitTest", &with_file).GetType(), CValue::kNull);

  folder->SetProperty("SearchText", TextValue("REPORTS"));
  // "REPORTS" hits "Quarterly reports", and "hittest" reaches the method, so letter case counts in
  // neither. The file's subject, "Budget plan", is a miss for the same text.
  EXPECT_EQ(folder->Invoke("hittest", &none).AsInt(), 1);
  EXPECT_EQ(folder->Invoke("HitTest", &with_file).GetType(), CValue::kNull);
  folder->SetProperty("SearchText", TextValue("budget"));
  EXPECT_EQ(folder->Invoke("HitTest", &with_file).AsInt(), 1);
  EXPECT_EQ(folder->Invoke("HitTest", &none).GetType(), CValue::kNull);
  EXPECT_EQ(folder->Invoke("HitTest", &with_text).GetType(), CValue::kNull) << "not an object";
}

TEST_F(SharedFolderTest, SharedTreeFollowsTheNearestAccessListAlongTheWholeChain) {
  const int32_t reports = AddCabinetFolder("Reports", "", 0);
  const std::vector<int32_t> deep = Chain(reports, 12);
  EXPECT_EQ(RightsOf(deep[11], bob_), "rf") << "no access list: open to all";
  EXPECT_EQ(Folder(deep[11])->GetProperty("DenyRead").GetType(), CValue::kNull);

  // Set at the top of the chain, further above deep[11] than kMaxTopLevelSteps. That limit is for
  // TopLevel and must not cut the rights walk short.
  Grant(reports, {{ann_, CAccess::kFull}, {bob_, CAccess::kRead}});
  EXPECT_EQ(RightsOf(deep[11], ann_), "rf");
  EXPECT_EQ(RightsOf(deep[11], bob_), "r") << "thirteen steps up, not ten";
  EXPECT_EQ(RightsOf(deep[11], cid_), "");

  // A nearer list replaces the one above instead of adding to it: Ann has full rights from the
  // list on Reports, yet loses them below deep[5] because this list does not name her.
  Grant(deep[5], {{cid_, CAccess::kFull}});
  EXPECT_EQ(RightsOf(deep[11], cid_), "rf") << "the nearest list rules";
  EXPECT_EQ(RightsOf(deep[11], ann_), "");

  // "DenyRead" and "DenyFull" ask for the current user, so Bob has to be that user. deep[2] lies
  // above deep[5], so the list on Reports still rules there and gives him read only.
  Next(bob_);
  EXPECT_EQ(Folder(deep[2])->GetProperty("DenyFull").AsInt(), 1);
  EXPECT_EQ(Folder(deep[2])->GetProperty("DenyRead").GetType(), CValue::kNull);
}

TEST_F(SharedFolderTest, PrivateCabinetsAreTheOwnersAndWhatAnAccessListInsideGrants) {
  const int32_t shared = AddCabinetFolder("Shared", "", 0);
  const int32_t own = cabinet::AddCabinetFolderEx("Ann (private)", "", shared, ann_);
  const std::vector<int32_t> inside = Chain(own, 2);
  Grant(shared, {{bob_, CAccess::kFull}});
  // Folders made inside carry the owner too. The rights walk takes the first folder whose parent
  // has no "Private" for the cabinet's top, so a gap in between would end it early.
  EXPECT_EQ(Folder(inside[1])->GetProperty("Private").AsInt(), ann_);

  EXPECT_EQ(RightsOf(inside[1], ann_), "rf");
  EXPECT_EQ(RightsOf(inside[1], bob_), "") << "the list above the cabinet does not reach in";
  EXPECT_EQ(RightsOf(inside[1], cid_), "");

  // Ann is listed with level 0 on purpose: the owner is recognised before the list is asked, so
  // the entry must not lower her rights.
  Grant(inside[0], {{cid_, CAccess::kRead}, {ann_, 0}});
  EXPECT_EQ(RightsOf(inside[1], cid_), "r");
  EXPECT_EQ(RightsOf(inside[1], ann_), "rf") << "the owner keeps full rights";
  // The list sits on inside[0], below this folder. Lookups only go up, so Cid gains nothing at the
  // cabinet's top.
  EXPECT_EQ(RightsOf(own, cid_), "");

  // With no current user, id 0 resolves to nobody: it does not equal the owner, and the list on
  // inside[0] grants it nothing.
  Next(0);
  EXPECT_EQ(RightsOf(inside[1], 0), "") << "nobody logged in";
}

TEST_F(SharedFolderTest, GroupTreesAreTheMembersUntilAnAccessListSaysOtherwise) {
  const int32_t top = cabinet::GetGroupCabinetFolder(sales_)->GetId();
  const std::vector<int32_t> inside = Chain(top, 2);
  // Ann and Cid have the group's rights and Bob has none, with no list anywhere in the tree.
  EXPECT_EQ(RightsOf(inside[1], ann_), "rf");
  EXPECT_EQ(RightsOf(inside[1], cid_), "rf");
  EXPECT_EQ(RightsOf(inside[1], bob_), "");

  // From here down the list decides alone. Cid is still a member but is not named, so he loses his
  // rights, while Bob gains read without being a member.
  Grant(inside[0], {{bob_, CAccess::kRead}, {ann_, CAccess::kFull}});
  EXPECT_EQ(RightsOf(inside[1], bob_), "r");
  EXPECT_EQ(RightsOf(inside[1], ann_), "rf");
  EXPECT_EQ(RightsOf(inside[1], cid_), "");
  // The top folder lies above the list, so membership still decides there.
  EXPECT_EQ(RightsOf(top, cid_), "rf");
}

// The rights walk from B goes to A and back to B, finds B already seen and denies everyone,
// although no access list exists. The path stops at the same point, with each name shown once.
TEST_F(SharedFolderTest, ACyclicChainGrantsNothing) {
  const int32_t a = AddCabinetFolder("A", "", 0);
  const int32_t b = AddCabinetFolder("B", "", a);
  // A damaged file: A's parent is its own child.
  GetRelationObject(Folder(b), "Folders", 2, "Parent", "Relation");
  ASSERT_TRUE(Stored(Folder(a))->AddRelation("Parent", Folder(b), "Folders", 1));
  CSharedFolder::ForgetAccessLookups();
  EXPECT_EQ(RightsOf(b, ann_), "");
  EXPECT_EQ(Path(b), "A &gt; B");
}

TEST_F(SharedFolderTest, FileListSortsByEachOrderAndRunsBackwardsOnReverse) {
  const int32_t id = AddCabinetFolder("Files", "", 0);
  // The numbers are size, creation time and change time. A change time of 0 leaves the creation
  // time as the file's time, so the three files count as 1000, 4000 and 3000.
  AddFile(id, "beta", "z.txt", 300, 1000, 0);
  AddFile(id, "", "alpha.txt", 100, 1000, 4000);
  AddFile(id, "Gamma", "b.txt", 200, 3000, 0);
  CScriptObject* list = Stored(Folder(id))->GetRelationOfKind("Files", 2);
  ASSERT_NE(dynamic_cast<CFileList*>(list), nullptr);
  // The chosen order stays set on the list after the call, so later walks without a new "Sort"
  // still follow it.
  auto sort = [&](const char* order) {
    list->SetProperty("Sort", TextValue(order));
    return Subjects(list);
  };
  const std::vector<std::string> by_subject = {"", "beta", "Gamma"};  // "" sorts as alpha.txt
  EXPECT_EQ(Subjects(list), by_subject);
  EXPECT_EQ(sort("SIZE"), (std::vector<std::string>{"", "Gamma", "beta"}));
  // Asked straight after "SIZE", so this shows that an unknown name goes back to the subject order
  // instead of keeping the last one.
  EXPECT_EQ(sort("Bogus"), by_subject);
  EXPECT_EQ(sort("FileName"), (std::vector<std::string>{"", "Gamma", "beta"}));
  list->SetProperty("Reverse", CValue(1));
  EXPECT_EQ(sort("TimeStamp"), (std::vector<std::string>{"", "Gamma", "beta"}))
      << "the most recently changed first";

  // A file that joins the list is taken in at the next enumeration.
  AddFile(id, "delta", "d.txt", 50, 5000, 0);
  // The time order and "Reverse" are both still in force, so the new file, with time 5000, comes
  // ahead of 4000, 3000 and 1000.
  EXPECT_EQ(Subjects(list), (std::vector<std::string>{"delta", "", "Gamma", "beta"}));
}

TEST_F(SharedFolderTest, FileListOrdersByWhoChangedTheFileLast) {
  const int32_t id = AddCabinetFolder("Files", "", 0);
  CScriptObject* changed = AddFile(id, "one", "1", 0, 1000, 2000);
  changed->SetPropertyText("Modifier", "Aaron");
  changed->SetPropertyText("Creator", "Zed");
  CScriptObject* created = AddFile(id, "two", "2", 0, 1000, 0);
  created->SetPropertyText("Modifier", "Zoe");
  created->SetPropertyText("Creator", "Bea");
  CScriptObject* list = Stored(Folder(id))->GetRelationOfKind("Files", 2);
  list->SetProperty("Sort", TextValue("user"));
  // A changed file goes by its "Modifier" and one with change time 0 by its "Creator", so the
  // names compared are "Aaron" and "Bea".
  EXPECT_EQ(Subjects(list), (std::vector<std::string>{"one", "two"}));
}

// The order a walk hands out, from any place and either way, is the one
// a stable sort of the whole list by the order's key gives: ties (and,
// with an empty text, which equals every other) in list order.
TEST_F(SharedFolderTest, FileListWalksGiveTheWholeListsStableSortFromEveryPlace) {
  constexpr const char* kOrders[] = {"Subject", "FileName", "User", "TimeStamp", "Size"};
  // Few distinct keys, so that ties abound; letter case and non-letters
  // test the comparison's own order.
  const char* kTexts[] = {"alpha", "Alpha", "beta", "b", "BETA2", "_x", "9 lives", "zeta", "Ze"};
  for (const bool with_empty : {false, true}) {
    SCOPED_TRACE(with_empty ? "with empty texts" : "without empty texts");
    const int32_t id = AddCabinetFolder(with_empty ? "Empty" : "Plain", "", 0);
    // Fixed seeds give the same random sequence on each run, so a failure can be repeated. The
    // expected order is worked out from the stored files, so it holds whatever was drawn.
    std::mt19937 random(with_empty ? 11 : 7);
    auto pick = [&](size_t count) { return static_cast<size_t>(random() % count); };
    for (int32_t n = 0; n < 150; ++n) {
      const char* subject = kTexts[pick(std::size(kTexts))];
      if (with_empty && pick(10) == 0) subject = "";
      // About half the files get no change time, which mixes creation and change times in the time
      // order, and creators and modifiers in the user order.
      const int32_t mtime = pick(2) ? 0 : 1000 + static_cast<int32_t>(pick(5));
      CScriptObject* file = AddFile(id, subject, kTexts[pick(std::size(kTexts))],
                                    static_cast<int32_t>(pick(6)) * 100,
                                    1000 + static_cast<int32_t>(pick(5)), mtime);
      file->SetPropertyText("Creator", kTexts[pick(std::size(kTexts))]);
      file->SetPropertyText("Modifier", with_empty && pick(8) == 0 ? "" : kTexts[pick(4)]);
    }
    auto* list = dynamic_cast<CFileList*>(Stored(Folder(id))->GetRelationOfKind("Files", 2));
    ASSERT_NE(list, nullptr);
    for (int32_t order = 0; order < static_cast<int32_t>(std::size(kOrders)); ++order) {
      SCOPED_TRACE(kOrders[order]);
      // The whole list sorted at once, as the list did before it sorted
      // only what a walk reads.
      struct Key {
        int32_t id;
        std::string text;
        int64_t number;
      };
      std::vector<Key> keys;
      // Keys are gathered in list order, because the stable sort leaves ties as it finds them and
      // that is the tie rule being tested.
      for (int32_t i = 0; i < list->GetCount(); ++i) {
        const FileIndexRow row = FileIndexRow::Of(list->GetDatabase()->LoadObject(list->GetIdAt(i)));
        std::string text = order == 0 ? row.subject.Local()
                           : order == 1 ? row.file_name.Local()
                                        : row.user.Local();
        // Only the subject order falls back to the file name. An empty user or file name stays
        // empty and compares equal to any other.
        if (order == 0 && text.empty()) text = row.file_name.Local();
        // The number matters for orders 3 and 4 alone; the text orders carry the size along
        // unused.
        keys.push_back({row.id, text, order == 3 ? row.time : row.size});
      }
      std::stable_sort(keys.begin(), keys.end(), [order](const Key& a, const Key& b) {
        if (order >= 3) return a.number < b.number;
        return CompareTextNoCase(a.text.c_str(), b.text.c_str(), static_cast<int32_t>(a.text.size()),
                                 static_cast<int32_t>(b.text.size())) < 0;
      });
      std::vector<int32_t> whole;
      for (const Key& key : keys) whole.push_back(key.id);

      list->SetProperty("Sort", TextValue(kOrders[order]));
      // Pages of 21 (a page and the look past it) from places across the
      // list, forwards and backwards in turn on the same sorting, then the
      // whole list each way.
      for (const int32_t start : {0, 20, 140, 60, 149, 100, 0}) {
        // Switching direction at each place makes the list sort from both its ends in turn, and
        // neither end may disturb what the other has settled.
        for (const int32_t reverse : {0, 1}) {
          list->SetProperty("Reverse", CValue(reverse));
          list->SetProperty("Start", CValue(start));
          std::vector<int32_t> page;
          CObjectEnumerator* walk = list->GetEnumerator();
          while (walk->HasNext() && page.size() < 21) page.push_back(walk->Next()->GetId());
          std::vector<int32_t> expected = whole;
          if (reverse) std::reverse(expected.begin(), expected.end());
          // The start is taken off after the reversal, since "Start" counts from the end at which
          // the walk begins: reversed from 20, the first file is the 21st from the back.
          expected.erase(expected.begin(), expected.begin() + start);
          // The minimum keeps this from growing a short page, which would pad it with ids of 0.
          expected.resize(std::min<size_t>(expected.size(), 21));
          EXPECT_EQ(page, expected) << "from " << start << (reverse ? " reversed" : "");
        }
      }
      // Back to 0 so that the full walks cover all 150 files, including any middle part the pages
      // left unsorted.
      list->SetProperty("Start", CValue(0));
      for (const int32_t reverse : {1, 0}) {
        list->SetProperty("Reverse", CValue(reverse));
        std::vector<int32_t> expected = whole;
        if (reverse) std::reverse(expected.begin(), expected.end());
        std::vector<int32_t> walked;
        CObjectEnumerator* walk = list->GetEnumerator();
        while (walk->HasNext()) walked.push_back(walk->Next()->GetId());
        EXPECT_EQ(walked, expected) << (reverse ? "reversed" : "forwards");
      }
      list->SetProperty("Reverse", CValue(0));
    }
  }
}

}  // namespace
