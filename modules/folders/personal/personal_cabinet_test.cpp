/*
 * Runs the personal cabinet against a test office with two users, Mia and Ann. The tests make
 * folders as Mia, start new requests to see what was stored, and then check the tree, the folder
 * list, the element map and the subscription set. Refused calls are checked twice: for their error
 * or answer, and for having changed nothing. The static helpers read the cabinet of whoever is
 * logged in, so their results depend on the last call of Next.
 */
#include "modules/folders/personal/personal_cabinet.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/groupware/module_test_support.h"
#include "modules/folders/personal/folder.h"
#include "store/objects/map_index.h"
#include "store/objects/object_collection.h"
#include "store/objects/store_object.h"
#include "store/objects/value.h"
#include "store/records/store_access.h"
#include "store/values/value_collection.h"

namespace {

using Strings = std::vector<std::string>;

CStoreObject* Stored(CScriptObject* object) {
  return static_cast<CStoreObject*>(object->GetInterface(kInterfaceNamedLists));
}

CMapIndex* Index(CScriptObject* object) {
  return static_cast<CMapIndex*>(object->GetInterface(kInterfaceMapIndex));
}

CValue Stamp(int32_t seconds) {
  CValue value;
  value.SetTimeStamp(seconds);
  return value;
}

class PersonalCabinetTest : public ModuleTest {
 protected:
  void SetUp() override {
    ModuleTest::SetUp();
    // A fatal failure in the base SetUp returns only from that function, so it has to be asked for
    // here before users are added.
    if (HasFatalFailure()) return;
    mia_ = AddOfficeUser("mia", "Mia");
    ann_ = AddOfficeUser("ann", "Ann");
    Next(mia_);
  }
  // Commits and starts the next request as that user.
  void Next(int32_t user) {
    // A new request starts with nobody logged in, so LogIn must follow before the cabinet is used.
    NewRequest();
    LogIn(user);
  }

  // Gives 0 for a folder without a parent link, which no real folder id equals.
  static int32_t ParentId(int32_t folder_id) {
    CPersistentObject* parent = Stored(GetMyFolder(folder_id))->GetRelationOfKind("Parent", 1);
    return parent ? parent->GetId() : 0;
  }
  // The ids of a folder's children, in order.
  static std::vector<int32_t> Children(CScriptObject* folder) {
    std::vector<int32_t> ids;
    CPersistentObject* relation = Stored(folder)->GetRelationOfKind("Folders", 2);
    // A missing relation counts as no children, so a folder that never had any and one that lost
    // them compare equal.
    if (!relation) return ids;
    CObjectEnumerator* walk = GetObjectCollection(relation)->GetEnumerator();
    while (walk->HasNext()) ids.push_back(walk->Next()->GetId());
    return ids;
  }
  static bool InFolderList(int32_t id) {
    return GetObjectCollection(GetMyFolderList())->Contains(id);
  }
  // The subscription set: texts as they are, ids as "#id".
  static Strings Subscriptions() {
    Strings values;
    CValueEnumerator* walk = GetValueCollection(GetMyFolderSubscriptions())->GetEnumerator();
    while (walk->HasNext()) {
      const CValue& value = walk->Next();
      // The "#" keeps an integer key apart from a text with the same digits.
      values.push_back(value.GetType() == CValue::kInt ? "#" + std::to_string(value.AsInt())
                                                       : value.AsText());
    }
    return values;
  }
  static std::string Name(int32_t folder_id) {
    return GetMyFolder(folder_id)->GetProperty("Name").AsText();
  }
  // A memo filed in the folder as the element filing does: in the
  // cabinet's map and in the folder's "Elements" index.
  static int32_t File(CScriptObject* folder, int32_t seconds) {
    // The same seconds go into the "CTime" property and both index keys, so the element can be
    // found by its own time in either place. The checks are EXPECT because ASSERT cannot be used
    // in a function that returns a value.
    CScriptObject* map = GetMyFolderMap();
    CScriptObject* element = CreateObjectIn("MyFolderElement", map);
    element->SetPropertyTimeStamp("CTime", seconds);
    EXPECT_EQ(Index(map)->Add(Stamp(seconds), element), 1);
    CScriptObject* index = GetRelationObject(folder, "Elements", 4, "Folder", "MyFolderRelation");
    EXPECT_EQ(Index(index)->Add(Stamp(seconds), element), 1);
    return element->GetId();
  }

  int32_t mia_ = 0;
  int32_t ann_ = 0;
};

TEST_F(PersonalCabinetTest, TheFirstFolderMakesRootAndTheSubscriptions) {
  const int32_t work = AddMyFolder("Work", "m", 0);
  // AddMyFolder has already made Root, so this finds it and makes nothing.
  CScriptObject* root = GetRootFolder();
  EXPECT_EQ(ParentId(work), root->GetId());
  EXPECT_TRUE(IsRootFolder(root));
  EXPECT_FALSE(IsRootFolder(GetMyFolder(work)));
  EXPECT_EQ(GetMyFolder(work)->GetProperty("Memo").AsCString(), "m");
  // Root was made too but has no entry: making a fixed folder does not subscribe it. The new
  // folder's id comes after the three defaults.
  EXPECT_EQ(Subscriptions(), (Strings{"inbox", "sent", "trash", "#" + std::to_string(work)}));
  EXPECT_STREQ(static_cast<CPersistentObject*>(GetMyFolder(work))->GetClassName(), "MyFolder");

  // Refusals come before anything is made.
  const int32_t count = GetObjectCollection(GetMyFolderList())->GetCount();
  EXPECT_EQ(ErrorOf([] { AddMyFolder("  ", "", 0); }), 10204);
  // 99999 is an id that no folder of this small office has.
  EXPECT_EQ(ErrorOf([] { AddMyFolder("X", "", 99999); }), 501);
  EXPECT_EQ(GetObjectCollection(GetMyFolderList())->GetCount(), count);

  // Ids are looked up among the user's folders only: the cabinet itself is
  // no folder, and another user reaches none of these.
  const int32_t cabinet = GetPersonalCabinet()->GetId();
  EXPECT_EQ(ErrorOf([&] { GetMyFolder(cabinet); }), 501);
  Next(ann_);
  EXPECT_EQ(ErrorOf([&] { ModifyMyFolder(work, "Mine", "", 0); }), 501);
  EXPECT_EQ(ErrorOf([&] { DeleteMyFolder(work, true, true); }), 501);
  Next(mia_);
  EXPECT_EQ(Name(work), "Work");

  NewRequest();
  EXPECT_EQ(ErrorOf([] { GetPersonalCabinet(); }), 501) << "nobody logged in";
}

TEST_F(PersonalCabinetTest, FixedFoldersAreMadeOnceAndStayAsTheyAre) {
  const int32_t inbox = GetInboxFolder()->GetId();
  // Both ways in use the cabinet's "Inbox" relation, so they must meet at one folder, also in the
  // next request.
  EXPECT_EQ(GetFixedMyFolder("Inbox")->GetId(), inbox);
  Next(mia_);
  EXPECT_EQ(GetInboxFolder()->GetId(), inbox);
  EXPECT_NE(GetTrashFolder()->GetId(), inbox);
  EXPECT_TRUE(HasEmptyName(GetMyFolder(inbox)));
  EXPECT_EQ(ParentId(inbox), 0) << "fixed folders are not below Root";

  // A fixed folder is refused with 0 and not with an exception, and the name stays empty. If it
  // were written, the folder would no longer count as fixed and could be deleted.
  EXPECT_EQ(ModifyMyFolder(inbox, "Renamed", "m", 0), 0);
  EXPECT_TRUE(HasEmptyName(GetMyFolder(inbox)));
  // DeleteMyFolder returns before it looks at the contents.
  EXPECT_EQ(DeleteMyFolder(inbox, true, true), 0);
  EXPECT_TRUE(InFolderList(inbox));
  EXPECT_TRUE(IsNamelessFolder(0));
  EXPECT_TRUE(IsNamelessFolder(inbox));

  // A folder may be made below a fixed folder.
  const int32_t below = AddMyFolder("Kept", "", inbox);
  EXPECT_EQ(ParentId(below), inbox);
  EXPECT_FALSE(IsNamelessFolder(below));
}

TEST_F(PersonalCabinetTest, ModifyKeepsOrMovesTheParentButNeverBelowItself) {
  // Builds Root > Work > Sub > Leaf, with Other beside Work.
  const int32_t work = AddMyFolder("Work", "", 0);
  const int32_t sub = AddMyFolder("Sub", "", work);
  const int32_t leaf = AddMyFolder("Leaf", "", sub);
  const int32_t other = AddMyFolder("Other", "", 0);
  Next(mia_);

  EXPECT_EQ(ModifyMyFolder(sub, "Sub2", "n", work), 1) << "the current parent";
  EXPECT_EQ(Name(sub), "Sub2");
  EXPECT_EQ(Children(GetMyFolder(work)), std::vector<int32_t>{sub});
  // Here 0 means that the parent stays; for AddMyFolder it means Root.
  EXPECT_EQ(ModifyMyFolder(sub, "Sub3", "", 0), 1) << "no new parent";
  EXPECT_EQ(ParentId(sub), work);

  // The three targets are the folder itself, its child and its grandchild. Walking up from each
  // reaches Work, after one, two and three folders.
  for (int32_t below : {work, sub, leaf}) {
    EXPECT_EQ(ErrorOf([&] { ModifyMyFolder(work, "Moved", "x", below); }), 501) << below;
  }
  EXPECT_EQ(ErrorOf([&] { ModifyMyFolder(work, "Moved", "", 99999); }), 501);
  EXPECT_EQ(ErrorOf([&] { ModifyMyFolder(work, " ", "", 0); }), 10204);
  // Name and parent are both read back, because the checks must come before the first of the two
  // writes.
  EXPECT_EQ(Name(work), "Work") << "a refused change writes nothing";
  EXPECT_EQ(ParentId(work), GetRootFolder()->GetId());

  // Allowed, since the walk up from Other meets Other and Root but not Sub. Leaf comes along
  // without a change of its own, because it is linked to Sub and not to Work.
  EXPECT_EQ(ModifyMyFolder(sub, "Sub", "", other), 1);
  Next(mia_);
  EXPECT_EQ(ParentId(sub), other);
  EXPECT_EQ(ParentId(leaf), sub);
  EXPECT_EQ(Children(GetMyFolder(work)), std::vector<int32_t>{});
  EXPECT_EQ(Children(GetMyFolder(other)), std::vector<int32_t>{sub});
}

TEST_F(PersonalCabinetTest, DeleteTakesTwoLevelsOfSubfoldersAndTheirElements) {
  const int32_t work = AddMyFolder("Work", "", 0);
  const int32_t sub = AddMyFolder("Sub", "", work);
  const int32_t leaf = AddMyFolder("Leaf", "", sub);
  const int32_t second = AddMyFolder("Second", "", work);
  const int32_t kept = AddMyFolder("Kept", "", 0);
  // Two elements of Leaf share the time 200, so deletion must take both although their keys are
  // equal. The one in Kept shows that other folders' elements stay in the shared map.
  const std::vector<int32_t> elements = {File(GetMyFolder(work), 100),
                                         File(GetMyFolder(leaf), 200),
                                         File(GetMyFolder(leaf), 200),
                                         File(GetMyFolder(kept), 300)};
  // A filter that files into Sub.
  CScriptObject* filters = GetMyFolderFilters();
  CScriptObject* filter = CreateObjectIn("Object", filters);
  ASSERT_EQ(GetObjectCollection(filters)->AddTail(filter), 1);
  // The folder's end of the link has to exist before the filter can be linked to it.
  GetRelationObject(GetMyFolder(sub), "Filters", 2, "Folder", "Relation");
  ASSERT_TRUE(Stored(filter)->AddRelation("Folder", GetMyFolder(sub), "Filters", 1));
  const int32_t filter_id = filter->GetId();
  Next(mia_);

  // Sub is the first child, so Leaf goes first, then Sub, then Second, and Work last when it has
  // no children left.
  EXPECT_EQ(DeleteMyFolder(work, true, true), 1);
  for (int32_t gone : {work, sub, leaf, second}) EXPECT_FALSE(InFolderList(gone)) << gone;
  EXPECT_TRUE(InFolderList(kept));
  CMapIndex* map = Index(GetMyFolderMap());
  EXPECT_FALSE(map->Contains(Stamp(100), elements[0]));
  EXPECT_FALSE(map->Contains(Stamp(200), elements[1]));
  EXPECT_FALSE(map->Contains(Stamp(200), elements[2]));
  EXPECT_TRUE(map->Contains(Stamp(300), elements[3]));
  EXPECT_EQ(Children(GetRootFolder()), std::vector<int32_t>{kept});
  Next(mia_);
  CScriptObject* left = GetObjectCollection(GetMyFolderFilters())->Get(filter_id);
  ASSERT_NE(left, nullptr) << "the filter stays";
  // The link to the deleted folder is gone from the filter, so it does not point at a folder that
  // no longer exists.
  EXPECT_EQ(Stored(left)->GetRelationOfKind("Folder", 1), nullptr);
}

TEST_F(PersonalCabinetTest, DeletionStopsAtAChildItCannotRemove) {
  const int32_t work = AddMyFolder("Work", "", 0);
  const int32_t sub = AddMyFolder("Sub", "", work);
  // A damaged tree: a fixed folder below a user folder.
  CScriptObject* trash = GetTrashFolder();
  // Linked after Sub, so it comes second among the children of Work.
  ASSERT_TRUE(Stored(trash)->AddRelation("Parent", GetMyFolder(work), "Folders", 1));

  // The first pass removes Sub. The second gets 0 for the nameless trash folder, and the third
  // finds it first again and stops. Work still has one child then, so RemoveEmptyMyFolder answers
  // 0 and Work stays.
  EXPECT_EQ(DeleteMyFolder(work, true, true), 0);
  EXPECT_FALSE(InFolderList(sub));
  EXPECT_TRUE(InFolderList(trash->GetId())) << "the loop ended at the child it could not remove";
  EXPECT_TRUE(InFolderList(work));
  EXPECT_EQ(Children(GetMyFolder(work)), std::vector<int32_t>{trash->GetId()});
}

TEST_F(PersonalCabinetTest, SubscriptionsKeepEachKeyOnce) {
  CScriptObject* trash = GetTrashFolder();
  // "Inbox" and "Sent" are relation names and not keys, so they are dropped. The ids 12 and 15 are
  // stored as given and need no folders behind them.
  SetMyFolderSubscriptions({"Inbox", "trash", "Sent"}, {12, 15});
  EXPECT_EQ(Subscriptions(), (Strings{"trash", "#12", "#15"})) << "the texts are exact";
  SubscribeMyFolder(trash, false);
  EXPECT_EQ(Subscriptions(), (Strings{"#12", "#15"}));
  SubscribeMyFolder(trash, true);
  SubscribeMyFolder(trash, true);
  // The second call adds nothing. The key returns at the end and not at its old place, as
  // subscribing appends.
  EXPECT_EQ(Subscriptions(), (Strings{"#12", "#15", "trash"}));

  const int32_t work = AddMyFolder("Work", "", 0);
  SubscribeMyFolder(GetMyFolder(work), false);
  // AddMyFolder had subscribed the folder under its id; removing that key leaves the others in
  // their order.
  EXPECT_EQ(Subscriptions(), (Strings{"#12", "#15", "trash"}));
  SetMyFolderSubscriptions({}, {});
  EXPECT_EQ(Subscriptions(), Strings{}) << "no defaults are added";

  // A "Subscribe" child that is no value collection is made anew.
  CScriptObject* cabinet = GetPersonalCabinet();
  ASSERT_EQ(cabinet->SetObject("Subscribe", CreateObjectIn("Object", cabinet)), 1);
  SubscribeMyFolder(GetMyFolder(work), true);
  // The set was made anew, so the three defaults are back before the folder's id, unlike after the
  // emptying above.
  EXPECT_EQ(Subscriptions(), (Strings{"inbox", "sent", "trash", "#" + std::to_string(work)}));
}

}  // namespace
