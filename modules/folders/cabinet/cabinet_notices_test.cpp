// Subscriptions and notices: who is told of a file and where it lands in
// the list, the trims of both lists, unsubscribing, subscribing a subtree
// and the record of opened files.
#include "modules/folders/cabinet/cabinet_notices.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "modules/folders/cabinet/cabinet_test_support.h"
#include "store/records/record.h"

namespace {

using cabinet::AddCabinetFolder;

// A fixed request time makes every age in these tests exact, whatever the clock says.
constexpr int32_t kNow = 1700000000;
constexpr int32_t kDay = 86400;

// Drives the notices as several users at a fixed time. Each switch of user commits and starts a
// new request, so later steps work on what earlier ones stored.
class CabinetNoticesTest : public CabinetTest {
 protected:
  void At(int32_t user, int32_t time = kNow) { Next(user, time); }
  // GetCabinetUser makes a missing record, so a user who was never told yields an empty list
  // rather than an error.
  static std::vector<int32_t> Notices(int32_t user_id) {
    return Ints(cabinet::GetCabinetUser(user_id)->GetObject("NotifyFiles"));
  }
  // Writes the ids in the order given, the first being the head, without the trim that
  // NotifyCabinetUser would run.
  static void SetNotices(int32_t user_id, const std::vector<int32_t>& ids) {
    CValueCollection* list = GetValueCollection(GetChildObject(
        cabinet::GetCabinetUser(user_id), "NotifyFiles", kInterfaceValueCollection, "Items"));
    list->RemoveAll();
    for (int32_t id : ids) list->Add(CValue(id));
  }
  // Leaves `user` logged in, so a test that goes on as somebody else must call At again.
  void Subscribe(int32_t user, int32_t folder_id, bool subfolders = false) {
    At(user);
    cabinet::SubscribeCabinetFolder(folder_id, true, subfolders);
  }
  static bool Subscribed(int32_t folder_id, int32_t user_id) {
    std::vector<int32_t> ids = Ints(Folder(folder_id)->GetObject("Subscribes"));
    return std::find(ids.begin(), ids.end(), user_id) != ids.end();
  }
  // The "Read" fields of the current user: file id and time, in order.
  static std::vector<std::pair<int32_t, int32_t>> ReadFields() {
    std::vector<std::pair<int32_t, int32_t>> fields;
    CRecord* read = AsRecord(cabinet::GetPersonalFileConfig()->GetObject("Read"));
    for (int32_t i = 0, n = read ? read->GetFieldCount() : 0; i < n; ++i) {
      const CFieldEntry* field = read->fields().GetAt(i);
      fields.emplace_back(field->number, field->value.AsTimeStamp());
    }
    return fields;
  }
};

TEST_F(CabinetNoticesTest, TheChangerIsNeverToldAndEveryOtherReaderFindsTheFileFirstOnce) {
  At(ann_);
  const int32_t folder = AddCabinetFolder("News", "", 0);
  for (int32_t user : {ann_, bob_, cid_}) Subscribe(user, folder);
  Subscribe(bob_, folder);  // a second time: still one entry
  EXPECT_EQ(cabinet::CollectFolderSubscribers(Folder(folder)),
            (std::vector<int32_t>{ann_, bob_, cid_}));

  // Ann is subscribed as well, so her empty list below comes from being the current user and not
  // from a missing subscription.
  At(ann_);
  const int32_t one = AddFile(folder, "one", "1", 0, kNow - 100)->GetId();
  const int32_t two = AddFile(folder, "two", "2", 0, kNow - 50)->GetId();
  cabinet::NotifyFileSubscribers(cabinet::GetCabinetFile(one), false);
  cabinet::NotifyFileSubscribers(cabinet::GetCabinetFile(two), false);
  // Bob's list runs {one}, {two, one} and, after this second change of `one`, {one, two}.
  At(ann_);
  cabinet::NotifyFileSubscribers(cabinet::GetCabinetFile(one), false);
  EXPECT_EQ(Notices(bob_), (std::vector<int32_t>{one, two}));
  EXPECT_EQ(Notices(cid_), (std::vector<int32_t>{one, two}));
  EXPECT_EQ(Notices(ann_), std::vector<int32_t>{});
  EXPECT_EQ(cabinet::GetCabinetUser(bob_)->GetProperty("UID").AsInt(), bob_);

  cabinet::NotifyFileSubscribers(cabinet::GetCabinetFile(two), true);
  EXPECT_EQ(Notices(bob_), (std::vector<int32_t>{one})) << "remove-only";
  EXPECT_EQ(Notices(cid_), (std::vector<int32_t>{one}));
  // Puts `two` back at the head, giving {two, one}, so that clearing `one` has to leave the other
  // entry in place.
  cabinet::NotifyFileSubscribers(cabinet::GetCabinetFile(two), false);
  cabinet::ClearFileNotices(cabinet::GetCabinetFile(one));
  EXPECT_EQ(Notices(bob_), (std::vector<int32_t>{two}));
  EXPECT_EQ(Notices(cid_), (std::vector<int32_t>{two}));
}

TEST_F(CabinetNoticesTest, SubscribersWithoutTheReadRightAreLeftAlone) {
  At(ann_);
  const int32_t own = cabinet::AddCabinetFolderEx("Ann (private)", "", 0, ann_);
  const int32_t group = cabinet::GetGroupCabinetFolder(sales_)->GetId();
  // Subscribing checks no rights, so Bob gets into both sets. He is neither Ann nor in Sales, and
  // the refusal shows only when the notices go out.
  Subscribe(bob_, own);
  Subscribe(bob_, group);
  Subscribe(cid_, group);
  At(ann_);
  const int32_t secret = AddFile(own, "secret", "s", 0, kNow)->GetId();
  const int32_t plan = AddFile(group, "plan", "p", 0, kNow)->GetId();
  cabinet::NotifyFileSubscribers(cabinet::GetCabinetFile(secret), false);
  cabinet::NotifyFileSubscribers(cabinet::GetCabinetFile(plan), false);
  EXPECT_EQ(Notices(bob_), std::vector<int32_t>{});
  EXPECT_EQ(Notices(cid_), (std::vector<int32_t>{plan}));
}

TEST_F(CabinetNoticesTest, TheTrimDropsOldGoneAndFutureEntriesFromTheEndOnly) {
  At(ann_);
  const int32_t folder = AddCabinetFolder("News", "", 0);
  const int32_t fresh = AddFile(folder, "fresh", "f", 0, kNow - kDay)->GetId();
  // Both times lie beyond 31 days, and "MTime" is the one that counts: 40 days.
  const int32_t old = AddFile(folder, "old", "o", 0, kNow - 50 * kDay, kNow - 40 * kDay)->GetId();
  const int32_t future = AddFile(folder, "future", "u", 0, kNow + kDay)->GetId();
  // Without either time ChangeTimeOf returns false, and the trim drops the entry as it does a
  // deleted file.
  const int32_t timeless = AddFile(folder, "timeless", "t")->GetId();
  const int32_t gone = 999999;
  const int32_t changed = AddFile(folder, "changed", "c", 0, kNow)->GetId();
  // Each case replaces Bob's whole list, so the cases don't depend on each other.
  struct Case {
    const char* what;
    std::vector<int32_t> before;
    std::vector<int32_t> after;  // before the changed file goes to the head
  } cases[] = {
      {"a 40-day entry at the end", {fresh, old}, {fresh}},
      {"an old entry behind a recent one stays", {old, fresh}, {old, fresh}},
      {"a deleted file", {fresh, gone}, {fresh}},
      {"a time in the future", {fresh, future}, {fresh}},
      {"no time at all", {fresh, timeless}, {fresh}},
      {"everything goes", {old, gone, future}, {}},
      {"the changed file moves to the head", {fresh, changed, old}, {fresh}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetNotices(bob_, c.before);
    // Ann is still the current user, so Bob gets the file at his head. For {fresh, changed, old},
    // removal leaves {fresh, old}, the trim {fresh}, and the insert {changed, fresh}.
    cabinet::NotifyCabinetUser(cabinet::GetCabinetFile(changed), bob_, false);
    std::vector<int32_t> expected{changed};
    expected.insert(expected.end(), c.after.begin(), c.after.end());
    EXPECT_EQ(Notices(bob_), expected);
  }
}

TEST_F(CabinetNoticesTest, UnsubscribingDropsTheFoldersFilesAndSubscribingAgainAddsNone) {
  At(ann_);
  const int32_t folder = AddCabinetFolder("News", "", 0);
  const int32_t other = AddCabinetFolder("Other", "", 0);
  Subscribe(bob_, folder);
  Subscribe(bob_, other);
  At(ann_);
  std::vector<int32_t> files;
  for (const char* name : {"a", "b", "c"}) {
    files.push_back(AddFile(folder, name, name, 0, kNow - 10)->GetId());
    cabinet::NotifyFileSubscribers(cabinet::GetCabinetFile(files.back()), false);
  }
  // A file in the second folder shows that unsubscribing from the first takes out only that
  // folder's three notices.
  const int32_t kept = AddFile(other, "k", "k", 0, kNow - 10)->GetId();
  cabinet::NotifyFileSubscribers(cabinet::GetCabinetFile(kept), false);
  EXPECT_EQ(Notices(bob_).size(), 4u);

  At(bob_);
  cabinet::SubscribeCabinetFolder(folder, false, false);
  EXPECT_EQ(Notices(bob_), (std::vector<int32_t>{kept}));
  EXPECT_FALSE(Subscribed(folder, bob_));
  // Subscribing again only adds the user id to the set; files already in the folder bring no
  // notice until they are next reported.
  cabinet::SubscribeCabinetFolder(folder, true, false);
  EXPECT_EQ(Notices(bob_), (std::vector<int32_t>{kept}));
  EXPECT_TRUE(Subscribed(folder, bob_));

  Next(0);
  EXPECT_EQ(ErrorOf([&] { cabinet::SubscribeCabinetFolder(folder, true, false); }), 10102);
}

TEST_F(CabinetNoticesTest, SubscribingWithSubfoldersReachesElevenLevelsDown) {
  At(ann_);
  const int32_t top = AddCabinetFolder("Top", "", 0);
  // The chain starts one level below `top`, so deep[0] is level 1, deep[10] level 11 and deep[11]
  // level 12.
  const std::vector<int32_t> deep = Chain(top, 12);
  Subscribe(bob_, top, true);
  EXPECT_TRUE(Subscribed(top, bob_));
  EXPECT_TRUE(Subscribed(deep[10], bob_)) << "level 11";
  EXPECT_FALSE(Subscribed(deep[11], bob_)) << "level 12";

  At(bob_);
  cabinet::SubscribeCabinetFolder(top, false, true);
  // Level 12 was not subscribed in the first place, so the whole chain must be clear even though
  // this walk also stops at level 11.
  for (int32_t id : deep) EXPECT_FALSE(Subscribed(id, bob_));
  EXPECT_FALSE(Subscribed(top, bob_));

  // The root by id 0.
  cabinet::SubscribeCabinetFolder(0, true, false);
  EXPECT_TRUE(Subscribed(cabinet::GetCabinetRoot()->GetId(), bob_));
}

TEST_F(CabinetNoticesTest, ReadKeepsOneFieldPerFileMovedToTheEndAndTrimsFromTheFront) {
  At(ann_);
  CRecord* read = AsRecord(GetChildObject(cabinet::GetPersonalFileConfig(), "Read",
                                          kInterfaceRecord, "Record"));
  // Written directly because UpdateFileAccessTime can only store the time of the request. The
  // order matters: 7 and 9 stand before the recent 8, and 6 behind it.
  for (const auto& [id, time] : std::vector<std::pair<int32_t, int32_t>>{
           {7, kNow - 40 * kDay}, {9, kNow + 5 * kDay}, {8, kNow - kDay}, {6, kNow - 50 * kDay}}) {
    CValue stamp;
    stamp.SetTimeStamp(time);
    read->SetField(id, stamp);
  }
  At(ann_);
  cabinet::UpdateFileAccessTime(5);
  // The old and the future field at the front went; the old one behind a
  // recent field stays.
  EXPECT_EQ(ReadFields(), (std::vector<std::pair<int32_t, int32_t>>{
                              {8, kNow - kDay}, {6, kNow - 50 * kDay}, {5, kNow}}));
  // Taking out 8 first leaves {6, 5}. Now 6 is at the front and 50 days old, so it goes, the trim
  // stops at 5, and 8 is added last.
  cabinet::UpdateFileAccessTime(8);
  EXPECT_EQ(ReadFields(), (std::vector<std::pair<int32_t, int32_t>>{{5, kNow}, {8, kNow}}))
      << "8 moved to the end, and the old field came to the front";

  // The id is checked before the user, so 0 gives 501; the valid id 5 below passes that check and
  // fails for want of a user.
  EXPECT_EQ(ErrorOf([] { cabinet::UpdateFileAccessTime(0); }), 501);
  Next(0);
  EXPECT_EQ(ErrorOf([] { cabinet::UpdateFileAccessTime(5); }), 10102);
  EXPECT_EQ(ErrorOf([] { cabinet::GetPersonalFileConfig(); }), 10102);
}

}  // namespace
