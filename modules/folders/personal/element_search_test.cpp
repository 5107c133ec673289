/*
 * Checks the personal folder search against filed elements: which element types and folders it
 * covers, how pages link to each other, which texts each type is matched in, and how the scan
 * limit and unloading behave. The tests file elements at chosen seconds, configure a search with
 * Prepare and then read it through Get or Found, either of which starts the run. Since results
 * come newest first by default, the seconds chosen fix the expected order and positions.
 */
#include "modules/folders/personal/element_search.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "modules/folders/messages/message_record.h"
#include "modules/folders/messages/message_store.h"
#include "modules/folders/personal/element_test_support.h"
#include "modules/folders/personal/personal_cabinet.h"
#include "store/objects/object_database.h"
#include "store/objects/persistent_object.h"
#include "store/objects/value.h"
#include "store/records/record.h"
#include "store/records/store_access.h"
#include "store/values/value_collection.h"

namespace {

using Ids = std::vector<int32_t>;

// The tests build their own CElementSearch objects instead of using the shared one, so no settings
// or results pass from one search to another.
class ElementSearchTest : public ElementTest {
 protected:
  // A search for the text in the items, with the settings given.
  static void Prepare(CElementSearch& search, const char* text,
                      std::initializer_list<const char*> items,
                      std::initializer_list<std::pair<const char*, int32_t>> settings) {
    // Nothing is read here, so the search does not start yet and a test may still add settings or
    // items afterwards.
    for (const auto& [name, value] : settings) search.SetProperty(name, CValue(value));
    for (const char* item : items) search.GetItems().Add(Value(item));
    search.SetProperty("SearchText", Value(text));
  }
  static int32_t Get(CElementSearch& search, const char* name) {
    return search.GetProperty(name).AsInt();
  }
  static Ids Found(CElementSearch& search) {
    Ids ids;
    for (CScriptObject* element : search.Results()) ids.push_back(element->GetId());
    return ids;
  }
  // Memos in the folder made at the seconds given, newest last.
  static Ids Memos(CScriptObject* folder, const char* subject, std::vector<int32_t> seconds) {
    Ids ids;
    // The ids follow the order of the seconds, so with rising seconds the search returns them in
    // reverse.
    for (int32_t at : seconds) ids.push_back(File(folder, "Memo", at, {{"Subject", subject}}));
    return ids;
  }
};

TEST_F(ElementSearchTest, TheTypeFlagsChooseTheElements) {
  CScriptObject* inbox = GetInboxFolder();
  const int32_t memo = File(inbox, "Memo", 1, {{"Subject", "hit"}});
  const int32_t mail = File(inbox, "Mail", 2, {{"Subject", "hit"}});
  const int32_t sent = File(inbox, "SentMail", 3, {{"Subject", "hit"}});
  const int32_t message = File(inbox, "Message", 4, {{"Subject", "hit"}});
  // A type that no flag covers; it must stay out of the results even with all three flags on.
  File(inbox, "Note", 5, {{"Subject", "hit"}});
  struct Case {
    int32_t ms, ma, mm;
    Ids found;  // newest first
  } cases[] = {
      {0, 0, 0, {}},
      {0, 0, 1, {memo}},
      {0, 1, 0, {sent, mail}},
      {1, 0, 0, {message}},
      {1, 1, 1, {message, sent, mail, memo}},
  };
  for (const Case& c : cases) {
    CElementSearch search;
    // Upper case against the filed lower case shows that case is ignored.
    Prepare(search, "HIT", {"SB"}, {{"MS", c.ms}, {"MA", c.ma}, {"MM", c.mm}});
    EXPECT_EQ(Found(search), c.found) << c.ms << c.ma << c.mm;
    EXPECT_EQ(Get(search, "Size"), static_cast<int32_t>(c.found.size()));
  }

  // Without a text or an item nothing runs and nothing is found.
  CElementSearch no_items;
  Prepare(no_items, "hit", {}, {{"MM", 1}});
  EXPECT_EQ(Get(no_items, "Size"), 0);
  CElementSearch no_text;
  Prepare(no_text, "", {"SB"}, {{"MM", 1}});
  EXPECT_EQ(Get(no_text, "Size"), 0);
  // Zero examined tells a search that did not start from one that looked and found nothing.
  EXPECT_EQ(no_text.GetExamined(), 0);
}

TEST_F(ElementSearchTest, APageInTheMiddleKnowsWhereTheOthersStart) {
  const int32_t work = AddMyFolder("Work", "", 0);
  CScriptObject* folder = GetMyFolder(work);
  // 50 memos; the even seconds hit. Newest first, the hits stand at the
  // positions 0, 2, 4, ... 48, the eleventh at 20.
  Ids hits;
  for (int32_t at = 1; at <= 50; ++at) {
    // The memo of second s stands at position 50 - s, so the hit of second 30 is at position 20.
    const int32_t id = File(folder, "Memo", at, {{"Subject", at % 2 == 0 ? "hit" : "miss"}});
    if (at % 2 == 0) hits.insert(hits.begin(), id);
  }
  At(100);
  CElementSearch search;
  Prepare(search, "hit", {"SB"},
          {{"MM", 1}, {"FID", work}, {"HFID", work}, {"Rows", 10}, {"Head", 20}});
  EXPECT_EQ(Get(search, "Size"), 10);
  // Position 20 is hits[10], so the page runs from hits[10] to hits[19], positions 20 to 38.
  EXPECT_EQ(Found(search), Ids(hits.begin() + 10, hits.begin() + 20));
  // The ten hits at positions 0 to 18 fill the history exactly, so its front is position 0.
  EXPECT_EQ(Get(search, "Prev"), 0);
  EXPECT_EQ(Get(search, "PFID"), work);
  // Position 38 fills the tenth row; the next hit, at 40, opens the following page.
  EXPECT_EQ(Get(search, "Next"), 40);
  EXPECT_EQ(Get(search, "NFID"), work);
  EXPECT_EQ(Get(search, "Head"), 20);

  // The walk hands out the page once.
  int32_t walked = 0;
  // The run is already done, so this only rewinds the cursor and walks the same ten elements.
  CObjectEnumerator* walk = GetObjectCollection(&search)->GetEnumerator();
  while (walk->HasNext()) {
    EXPECT_EQ(walk->Next()->GetId(), hits[10 + walked]);
    ++walked;
  }
  EXPECT_EQ(walked, 10);

  // Oldest first, the first page.
  CElementSearch oldest;
  // Without Head no page start is looked for, which is why Prev stays -1 below.
  Prepare(oldest, "hit", {"SB"}, {{"MM", 1}, {"FID", work}, {"Rows", 10}, {"Reverse", 1}});
  EXPECT_EQ(Found(oldest), Ids(hits.rbegin(), hits.rbegin() + 10));
  EXPECT_EQ(Get(oldest, "Prev"), -1);
  // Oldest first, second s stands at position s - 1: the ten hits of seconds 2 to 20 take
  // positions 1 to 19, and second 22 is at 21.
  EXPECT_EQ(Get(oldest, "Next"), 21);
}

TEST_F(ElementSearchTest, AHeadBeyondTheHeadFolderStartsInTheNextFolder) {
  CScriptObject* inbox = GetInboxFolder();
  const Ids in_inbox = Memos(inbox, "hit", {1, 2, 3});
  const Ids in_sent = Memos(GetSentFolder(), "hit", {4, 5});
  CElementSearch search;
  // The inbox has matches only at positions 0 to 2, so Head 10 finds no start there; Head drops to
  // 0 and the sent folder supplies the page.
  Prepare(search, "hit", {"SB"}, {{"MM", 1}, {"Rows", 10}, {"HFID", inbox->GetId()}, {"Head", 10}});
  EXPECT_EQ(Found(search), (Ids{in_sent[1], in_sent[0]}));
  EXPECT_EQ(Get(search, "Head"), 0);
  EXPECT_EQ(Get(search, "Prev"), 0) << "the first match before the page";
  EXPECT_EQ(Get(search, "PFID"), inbox->GetId());
  // Two matches do not fill ten rows, so no next page is recorded.
  EXPECT_EQ(Get(search, "Next"), -1);
  EXPECT_EQ(in_inbox.size(), 3u);
}

// The seconds are chosen so that folder order and age order differ: by folder, Work comes before
// Sub although its memo is older, while the element map gives pure age order.
TEST_F(ElementSearchTest, FoldersSearchedFollowFidSubFolderAndRoot) {
  const int32_t work = AddMyFolder("Work", "", 0);
  const int32_t sub = AddMyFolder("Sub", "", work);
  const Ids in_work = Memos(GetMyFolder(work), "hit", {1});
  const Ids in_sub = Memos(GetMyFolder(sub), "hit", {2});
  const Ids in_inbox = Memos(GetInboxFolder(), "hit", {3});
  // Filed straight into Root, which only the element map reaches.
  CScriptObject* in_root = Make("Memo", 4, {{"Subject", "hit"}});
  AddElementToFolder(in_root, GetRootFolder(), false);
  struct Case {
    std::initializer_list<std::pair<const char*, int32_t>> settings;
    Ids found;
  } cases[] = {
      {{{"FID", work}, {"SubFolder", 0}}, in_work},
      {{{"FID", work}}, {in_work[0], in_sub[0]}},
      {{}, {in_inbox[0], in_work[0], in_sub[0]}},
      {{{"ElementMode", 1}}, {in_root->GetId(), in_inbox[0], in_sub[0], in_work[0]}},
  };
  for (const Case& c : cases) {
    CElementSearch search;
    Prepare(search, "hit", {"SB"}, {{"MM", 1}});
    for (const auto& [name, value] : c.settings) search.SetProperty(name, CValue(value));
    EXPECT_EQ(Found(search), c.found);
  }
  CElementSearch unknown;
  // The cabinet exists but is no folder, so the id is accepted when set and refused only when the
  // read starts the run.
  Prepare(unknown, "hit", {"SB"}, {{"MM", 1}, {"FID", GetPersonalCabinet()->GetId()}});
  EXPECT_EQ(ErrorOf([&] { Get(unknown, "Size"); }), 501);
}

TEST_F(ElementSearchTest, EachTypeIsSearchedInItsOwnTexts) {
  // MatchText compares the FR word of a memo with this name.
  root_->GetCurrentUser()->SetPropertyText("Name", "Mia Sato");
  Params({{"Subject", "s"}, {"Data", "message body"}});
  CScriptObject* stored = CreateMessage(GetMessageSet(kPrivateMessage), GetRequestParameters(),
                                        GetRequestUploads(), kPrivateMessage);
  ClearRequest();
  // Gives the message a recipient: ann_ is listed in UIDs and her name stands in Names under the
  // same id, for the TO case below.
  CScriptObject* uids = CreateObjectIn("Items", stored);
  stored->SetObject("UIDs", uids);
  GetValueCollection(uids)->Add(CValue(ann_));
  CScriptObject* names = CreateObjectIn("Record", stored);
  stored->SetObject("Names", names);
  AsRecord(names)->SetField(ann_, Value("Ann Berg"));
  // Only the follow-up contains this text, so the case with the word "follow" proves that
  // follow-ups are searched.
  Param("Data", "a follow-up");
  FollowMessage(stored->GetId(), GetRequestParameters(), GetRequestUploads(), kPrivateMessage);
  ClearRequest();

  CScriptObject* inbox = GetInboxFolder();
  CScriptObject* message = GetMyFolderElement(
      File(inbox, "Message", 1, {{"EID", std::to_string(stored->GetId())}, {"Creator", "Ann"}}));
  // An EID with no stored message behind it: body and recipient searches must answer false rather
  // than fail.
  CScriptObject* gone = GetMyFolderElement(File(inbox, "Message", 2, {{"EID", "99999"}}));
  CScriptObject* mail = GetMyFolderElement(File(
      inbox, "Mail", 3,
      {{"From", "boss@x.jp"}, {"To", "team@x.jp"}, {"CC", "ceo@x.jp"}, {"Data", "mail body"}}));
  CScriptObject* sent = GetMyFolderElement(File(inbox, "SentMail", 4, {{"Data", "sent body"}}));
  CScriptObject* memo = GetMyFolderElement(File(inbox, "Memo", 5, {{"Data", "memo body"}}));
  struct Case {
    CScriptObject* element;
    const char* item;
    const char* word;
    bool found;
  } cases[] = {
      {message, "DT", "MESSAGE", true}, {message, "dt", "follow", true},
      {message, "FR", "ann", true},     {message, "TO", "berg", true},
      {message, "CC", "ann", false},    {gone, "DT", "body", false},
      {gone, "TO", "berg", false},      {mail, "FR", "BOSS", true},
      {mail, "TO", "team", true},       {mail, "CC", "ceo", true},
      {mail, "DT", "mail", true},       {sent, "DT", "sent", true},
      {memo, "DT", "memo", true},       {memo, "FR", "sato", true},
      {memo, "TO", "mia", false},       {memo, "CC", "mia", false},
      {memo, "XX", "memo", false},
  };
  CElementSearch search;
  // All three flags must be on, or MatchText would reject elements before looking at the item. The
  // text and the item given here play no part, since MatchText is called directly.
  Prepare(search, "x", {"SB"}, {{"MS", 1}, {"MA", 1}, {"MM", 1}});
  for (const Case& c : cases) {
    EXPECT_EQ(search.MatchText(c.element, c.item, CUString::FromLocal(c.word)), c.found)
        << c.item << " " << c.word;
  }
  // The prefix a mail record reads its source with, on received mail only.
  EXPECT_EQ(mail->GetProperty("Prefix").AsCString(), "Personal/" + std::to_string(mia_));
  // The sent mail went through a DT case too, so null here shows that its body was read without
  // writing the property.
  EXPECT_EQ(sent->GetProperty("Prefix").GetType(), CValue::kNull);

  // Two words must both be found, each in one of the items.
  const Ids both = Memos(GetSentFolder(), "alpha", {10});
  GetMyFolderElement(both[0])->SetPropertyText("Data", "beta");
  for (const bool with_body : {true, false}) {
    CElementSearch words;
    // With SB alone, "beta" is in no searched item and the match on "alpha" is not enough; adding
    // DT brings in the Data text.
    Prepare(words, "alpha beta", {"SB"}, {{"MM", 1}});
    if (with_body) words.GetItems().Add(Value("DT"));
    EXPECT_EQ(Found(words), with_body ? both : Ids{}) << with_body;
  }

  // With no current user there is no name to compare, so the FR search that matched above now
  // fails.
  LogOut();
  EXPECT_FALSE(search.MatchText(memo, "FR", CUString::FromLocal("sato")));
}

TEST_F(ElementSearchTest, TheLimitBoundsTheScanAndPassedElementsLeaveMemory) {
  const int32_t work = AddMyFolder("Work", "", 0);
  Ids misses;
  for (int32_t at = 1; at <= 20; ++at) {
    misses.push_back(File(GetMyFolder(work), "Memo", at, {{"Subject", "miss"}}));
  }
  // Second 0 is older than each miss, which puts the hit last, at position 20, out of reach of a
  // limit of 5.
  const Ids hit = Memos(GetMyFolder(work), "hit", {0});
  // Committing first leaves the elements unchanged, which is what allows the search to unload
  // those it passes.
  At(100);
  CObjectDatabase* database =
      static_cast<CPersistentObject*>(GetMyFolderMap()->GetInterface(kInterfaceStoredObject))
          ->GetDatabase();
  CElementSearch limited;
  Prepare(limited, "hit", {"SB"}, {{"MM", 1}, {"FID", work}, {"SearchNum", 5}});
  EXPECT_EQ(Get(limited, "Size"), 0);
  EXPECT_EQ(limited.GetExamined(), 5);
  // The five examined were unloaded after failing the match; the other fifteen were not reached by
  // the search.
  for (int32_t id : misses) EXPECT_EQ(database->GetLoadedObject(id), nullptr) << id;

  CElementSearch whole;
  Prepare(whole, "hit", {"SB"}, {{"MM", 1}, {"FID", work}, {"SearchNum", 0}});
  EXPECT_EQ(Found(whole), hit);
  // Twenty misses and the hit, each counted once because an unpaged search has no scan for a page
  // start.
  EXPECT_EQ(whole.GetExamined(), 21);
  EXPECT_EQ(limited.GetSearchNum(), 5);
  CElementSearch by_default;
  EXPECT_EQ(by_default.GetSearchNum(), 1000);
}

}  // namespace
