/*
 * Checks paging, neighbours, deletion by scope and the user's marks against a real message store,
 * and also the message search. The tests post as one user, move the clock and switch users with
 * At(), then compare what each user is shown. Time matters throughout: it sets the order of the
 * newest-first list and decides what falls before a cutoff.
 */
#include "modules/folders/messages/public_lists.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/office/instance_setup.h"
#include "modules/folders/messages/message_search.h"
#include "modules/folders/messages/message_store.h"
#include "modules/folders/messages/message_test_support.h"
#include "store/maps/dword_map.h"
#include "store/objects/value.h"
#include "store/records/record.h"
#include "store/values/value_collection.h"
#include "store/values/value_list.h"

namespace {

class PublicListsTest : public MessageTest {
 protected:
  static constexpr int32_t kHiddenGroup = 77;

  // A group board that only Ann may read (and run).
  void HideGroupBoard() {
    Param(std::to_string(ann_).c_str(), "100");
    SetBoardAccess(kHiddenGroup, GetRequestParameters());
    // The parameters are shared by the whole request, so they are emptied to keep this access
    // entry out of later calls.
    GetRequestParameters().RemoveAll();
  }
  struct Around {
    int32_t previous;
    int32_t next;
    bool operator==(const Around&) const = default;
  };
  static Around AroundOf(int32_t id) {
    // Starts at 0 so that an expected -1 proves the call wrote it.
    Around around{0, 0};
    EXPECT_TRUE(GetPublicWhatsNewAround(id, &around.previous, &around.next));
    return around;
  }
  static Around PageOf(int32_t start, int32_t rows) {
    Around page{0, 0};
    EXPECT_TRUE(GetPublicListIndex(start, rows, &page.previous, &page.next));
    return page;
  }
  int32_t Count() { return GetObjectCollection(GetMessageSet(kPublicMessage))->GetCount(); }
};

TEST_F(PublicListsTest, PagesOf25MessagesWith10Rows) {
  for (int32_t i = 0; i < 25; ++i) Post("m" + std::to_string(i));
  // All 25 messages are listed. Start 5 lies within the first page, so previous is 0 and next 5 +
  // 10 = 15. Start 30 is past the end, yet 25 > 30 - 10 still gives previous 20. Start 0 with 25
  // rows and start 24 with 1 row both end exactly at 25, so neither has a next page. Zero rows
  // return before any counting.
  struct Case {
    int32_t start, rows;
    Around expected;
  } cases[] = {{0, 10, {-1, 10}},  {10, 10, {0, 20}}, {20, 10, {10, -1}}, {5, 10, {0, 15}},
               {30, 10, {20, -1}}, {0, 25, {-1, -1}}, {0, 0, {-1, -1}},   {24, 1, {23, -1}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.start) + "+" + std::to_string(c.rows));
    EXPECT_EQ(PageOf(c.start, c.rows), c.expected);
  }
  LogOut();
  int32_t previous = 0;
  int32_t next = 0;
  EXPECT_EQ(ErrorOf([&] { GetPublicListIndex(0, 10, &previous, &next); }), 10102);
}

// An open group board is listed for its members and for those who follow
// it; the office board for everybody; a board with an access list for
// whom the list lets read.
TEST_F(PublicListsTest, AnOpenGroupBoardIsListedForItsMembersAndFollowers) {
  int32_t team = 0;
  std::string error;
  root_->Commit();
  root_->CloseAll();
  ASSERT_TRUE(AddGroup(instance_, "Team", {"ann", "ben"}, &team, &error)) << error;
  At(1, ann_);
  const int32_t office = Post("office");
  At(2, ann_);
  const int32_t group = Post("team", team);
  At(3, ann_);
  const int32_t shut = Post("shut", kHiddenGroup);
  // Ann posts first and the board is closed afterwards; the access list applies to messages
  // already on it.
  HideGroupBoard();
  const auto listed = [](int32_t id) { return IsPublicMessageListed(FindMessage(id, kPublicMessage)); };
  struct Case {
    const char* who;
    int32_t user;
    bool follows, office, group, shut;
  } cases[] = {{"a member", ben_, false, true, true, false},
               {"another user", cid_, false, true, false, false},
               {"another user who follows Team", cid_, true, true, true, false},
               {"the one the access list lets read", ann_, false, true, true, true}};
  // Begins after the posts at seconds 1 to 3 and grows with each case, so the clock never runs
  // backwards.
  int32_t second = 10;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.who);
    At(second++, c.user);
    // The list belongs to the current user, so it is set after the switch. Cid comes twice, first
    // following nothing and then following Team, which makes following the only difference between
    // the two cases.
    SetSubscribedGroups(c.follows ? std::vector<int32_t>{team} : std::vector<int32_t>{});
    EXPECT_EQ(listed(office), c.office);
    EXPECT_EQ(listed(group), c.group);
    EXPECT_EQ(listed(shut), c.shut);
    // At most three messages are listed, so a page of ten has no successor for anyone.
    EXPECT_EQ(PageOf(0, 10).next, -1);
    Around page = PageOf(0, 1);
    // The office message counts for everyone. Ben also has the team message, so count is 2 and a
    // one-row page has next 1; Cid without following has only the office message, so next is -1.
    const int32_t count = 1 + (c.group ? 1 : 0) + (c.shut ? 1 : 0);
    EXPECT_EQ(page.next, count > 1 ? 1 : -1) << "the paging counts only what is listed";
  }
}

TEST_F(PublicListsTest, AnUnreadableMessageIsNoNeighbourButCanBeTheCentre) {
  HideGroupBoard();
  const int32_t oldest = Post("old");
  At(10, ann_);
  const int32_t hidden = Post("hidden", kHiddenGroup);
  At(20, ann_);
  const int32_t newest = Post("new");

  // Ann may read the closed board, so for her the hidden message is the direct neighbour.
  EXPECT_EQ(AroundOf(newest), (Around{-1, hidden}));
  At(30, ben_);
  EXPECT_EQ(PageOf(0, 10), (Around{-1, -1}));
  // Ben has two listed messages, new and old. From 0 with one row, end is 1 and the count reaches
  // 2, so next is 1; from 1, end is 2 and 2 is not greater, so next is -1.
  EXPECT_EQ(PageOf(0, 1), (Around{-1, 1}));
  EXPECT_EQ(PageOf(1, 1), (Around{0, -1}));
  EXPECT_EQ(AroundOf(newest), (Around{-1, oldest}));
  // The walk meets new, hidden, old: the first becomes previous, the second only marks the place,
  // the third becomes next.
  EXPECT_EQ(AroundOf(hidden), (Around{newest, oldest}));
  EXPECT_EQ(AroundOf(oldest), (Around{newest, -1}));
  // Not in the list: the oldest readable message before it, none after.
  EXPECT_EQ(AroundOf(999999), (Around{oldest, -1}));
  // GetMessage hands Ben the hidden message all the same, so callers have to ask for readability
  // themselves.
  EXPECT_FALSE(IsPublicMessageReadable(GetMessage(hidden, kPublicMessage)));
  EXPECT_TRUE(IsPublicMessageReadable(GetMessage(oldest, kPublicMessage)));
}

TEST_F(PublicListsTest, DeletingOldMessagesByScope) {
  const int32_t early = Post("early");
  const int32_t early_group = Post("early in group", 5);
  const int32_t revived = Post("revived");
  At(100, ann_);
  const int32_t late = Post("late");
  At(200, ben_);
  // A follow-up makes an early message a late one.
  FollowUp(revived, "still here");
  At(300, ben_);

  // 7 is none of the scopes, so nothing is deleted although three messages are older than the
  // cutoff.
  EXPECT_EQ(DeletePublicMessagesBefore(7, 0, 0, kStart + 50), 0);
  // Scope 2 on a folder board nobody used: the board is made, nothing goes.
  EXPECT_EQ(DeletePublicMessagesBefore(kFolderBoard, 0, 42, kStart + 50), 0);
  auto* folders =
      dynamic_cast<CDWordMap*>(GetMessageDatabase(kPublicMessage)->GetObject("Folders"));
  ASSERT_NE(folders, nullptr);
  EXPECT_NE(folders->GetByKey(CValue(42)), nullptr);
  // Early, early in group, revived and late: the follow-up does not add to this set.
  EXPECT_EQ(Count(), 4);

  // Only the board of group 5 is touched; early is just as old but stays until the scope covers
  // all boards.
  EXPECT_EQ(DeletePublicMessagesBefore(kGroupBoard, 5, 0, kStart + 50), 1);
  EXPECT_EQ(FindMessage(early_group, kPublicMessage), nullptr);
  // Takes early, from the start, and late, from second 100. Revived was also posted at the start,
  // but its follow-up at second 200 puts its last change after the cutoff of 150.
  EXPECT_EQ(DeletePublicMessagesBefore(kAllBoards, 0, 0, kStart + 150), 2);
  EXPECT_EQ(FindMessage(early, kPublicMessage), nullptr);
  EXPECT_EQ(FindMessage(late, kPublicMessage), nullptr);
  EXPECT_NE(FindMessage(revived, kPublicMessage), nullptr);
  EXPECT_EQ(Count(), 1);
}

TEST_F(PublicListsTest, TheUsersMarks) {
  SetSubscribedGroups({3, 5});
  CValueCollection* groups = GetValueCollection(GetPersonalForum()->GetObject("SubscribeGroups"));
  ASSERT_NE(groups, nullptr);
  EXPECT_EQ(groups->GetCount(), 2);
  EXPECT_EQ(groups->GetAt(1).AsInt(), 5);
  // Checked through the pointer fetched earlier: the collection is emptied in place, not replaced
  // by a new one.
  SetSubscribedGroups({});
  EXPECT_EQ(groups->GetCount(), 0);

  // Neither 12 nor 13 was ever posted; the marks work on bare ids.
  MarkPublicMessageRead(12);
  UnsubscribeMessage(12);
  UnsubscribeMessage(13);
  SubscribeMessage(13);
  CRecord* read = AsRecord(GetPersonalForum()->GetObject("Read"));
  CRecord* unsubscribed = AsRecord(GetPersonalForum()->GetObject("Unsubscribe"));
  ASSERT_NE(read, nullptr);
  ASSERT_NE(unsubscribed, nullptr);
  EXPECT_EQ(read->GetField(12).AsTimeStamp(), kStart);
  EXPECT_EQ(unsubscribed->GetField(12).AsInt(), 1);
  // Subscribing again removes the field instead of storing false, so it reads as empty.
  EXPECT_TRUE(unsubscribed->GetField(13).IsEmpty());
  LogOut();
  // The id is valid, so the error comes from the login check on the way to the personal forum.
  EXPECT_EQ(ErrorOf([] { MarkPublicMessageRead(12); }), 10102);
}

TEST_F(PublicListsTest, TheSearchMatchesTheItemsNamed) {
  const int32_t id = Post("Quarterly report");
  CMessageSearch search;
  CValueList with_message;
  CValue reference;
  reference.SetObjectRef(GetMessage(id, kPublicMessage));
  with_message.Add(reference);
  CValueList with_text;
  with_text.Add(Value("Quarterly"));

  EXPECT_EQ(search.Invoke("HitTest", &with_message).GetType(), CValue::kNull);  // no text
  GetValueCollection(search.GetObject("SearchItems"))->Add(Value("Subject"));
  // The words are in the opposite order to the subject and in another case, and still match; in
  // quotes, further down, they must appear as one phrase and do not.
  search.SetProperty("SearchText", Value("report quarterly"));
  EXPECT_EQ(search.Invoke("hittest", &with_message).AsInt(), 1);
  // The argument has to be a message reference; a plain text gives null even though it holds a
  // searched word.
  EXPECT_EQ(search.Invoke("HitTest", &with_text).GetType(), CValue::kNull);
  search.SetProperty("SearchText", Value("\"report quarterly\""));
  EXPECT_EQ(search.Invoke("HitTest", &with_message).GetType(), CValue::kNull);
  EXPECT_EQ(GetMessageSearch(), GetMessageSearch());
}

}  // namespace
