/*
 * Tests the filters through their public functions, on elements and folders made for each test.
 * The fixture supplies a target folder and helpers that turn name/value texts into request
 * parameters, add a filter, and file a new element. A filter's decision is read from the folder
 * where the element ends up: the filter's own folder when it was taken, Inbox when no filter took
 * it. The tests cover the single text tests, the order of filters, the checks before writing, and
 * the folders made for id 0.
 */
#include "modules/folders/personal/my_folder_filters.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "modules/folders/messages/message_record.h"
#include "modules/folders/messages/message_store.h"
#include "modules/folders/personal/element_test_support.h"
#include "modules/folders/personal/personal_cabinet.h"
#include "store/objects/object_collection.h"
#include "store/objects/value.h"
#include "store/records/record.h"
#include "store/records/store_access.h"
#include "store/values/value_collection.h"

namespace {

// Each test begins with the folder "Target" below Root and no filters. The helpers work on the
// shared request parameters, so a test that fills them with Params must not expect them to survive
// a call of Filter.
class MyFolderFiltersTest : public ElementTest {
 protected:
  void SetUp() override {
    ElementTest::SetUp();
    // A fatal failure in the base's SetUp only returns from that function, so it has to be asked
    // for here before the cabinet is used.
    if (HasFatalFailure()) return;
    target_ = AddMyFolder("Target", "", 0);
  }
  // A filter into the folder from parameters given as name/value texts;
  // `name` comes first when given.
  static int32_t Filter(Properties parameters, int32_t folder_id, const char* name = nullptr) {
    // Cleared before and after. When AddMyFolderFilter throws, the second clearing is skipped, and
    // this one keeps the leftovers out of the next filter.
    ClearRequest();
    if (name) Param("Name", name);
    for (const auto& [name, text] : parameters) Param(name, text);
    const int32_t id = AddMyFolderFilter(GetRequestParameters(), folder_id);
    ClearRequest();
    return id;
  }
  // Files a new element through the filters; answers its folder.
  static int32_t Apply(const char* type, Properties properties) {
    CScriptObject* element = Make(type, 1, properties);
    ApplyMyFolderFilters(element);
    return FolderOf(element->GetId());
  }
  static int32_t FilterCount() { return GetObjectCollection(GetMyFolderFilters())->GetCount(); }

  // A private message to Mia and Ann, whose names the message keeps.
  int32_t MessageToBoth() {
    Params({{"Subject", "s"}, {"Data", "d"}});
    CScriptObject* message = CreateMessage(GetMessageSet(kPrivateMessage), GetRequestParameters(),
                                           GetRequestUploads(), kPrivateMessage);
    ClearRequest();
    // "UIDs" lists the receivers' ids, and "Names" holds each name in a field keyed by the same
    // id. The two must agree for the message to describe the same two people.
    CScriptObject* uids = CreateObjectIn("Items", message);
    message->SetObject("UIDs", uids);
    GetValueCollection(uids)->Add(CValue(mia_));
    GetValueCollection(uids)->Add(CValue(ann_));
    CScriptObject* names = CreateObjectIn("Record", message);
    message->SetObject("Names", names);
    AsRecord(names)->SetField(mia_, Value("Mia Sato"));
    AsRecord(names)->SetField(ann_, Value("Ann Berg"));
    return message->GetId();
  }

  // Id of the folder "Target", made anew by SetUp.
  int32_t target_ = 0;
};

TEST_F(MyFolderFiltersTest, OneFilterTakesWhatItsTestsPass) {
  // One message serves the whole table. Its id is turned into text because element properties are
  // given as texts, and rows that test receivers pass it as "EID".
  const std::string eid = std::to_string(MessageToBoth());
  const int32_t inbox = GetInboxFolder()->GetId();
  // One filter and one element per row; `taken` says whether the element should land in target_ or
  // in Inbox, and `what` names the row in a failure.
  struct Case {
    const char* what;
    Properties filter;
    const char* type;
    Properties element;
    bool taken;
  } cases[] = {
      {"no test text", {{"Mail", "1"}}, "Mail", {{"Subject", "Q3"}}, false},
      {"contains",
       {{"Mail", "1"}, {"Subject", "Q3"}, {"SubjectExpr", "CO"}},
       "Mail",
       {{"Subject", "Re: Q3 plan"}},
       true},
      {"contains, code in lower case",
       {{"Mail", "1"}, {"Subject", "Q3"}, {"SubjectExpr", "co"}},
       "Mail",
       {{"Subject", "Q3"}},
       true},
      {"begins with",
       {{"Mail", "1"}, {"Subject", "Q3"}, {"SubjectExpr", "BE"}},
       "Mail",
       {{"Subject", "Q3 plan"}},
       true},
      {"begins with, later",
       {{"Mail", "1"}, {"Subject", "Q3"}, {"SubjectExpr", "BE"}},
       "Mail",
       {{"Subject", "Re: Q3"}},
       false},
      {"begins with, shorter",
       {{"Mail", "1"}, {"Subject", "Q3 plan"}, {"SubjectExpr", "BE"}},
       "Mail",
       {{"Subject", "Q3"}},
       false},
      {"another code",
       {{"Mail", "1"}, {"Subject", "Q3"}, {"SubjectExpr", "EQ"}},
       "Mail",
       {{"Subject", "Q3"}},
       false},
      {"subject case",
       {{"Mail", "1"}, {"Subject", "Q3"}, {"SubjectExpr", "CO"}},
       "Mail",
       {{"Subject", "q3"}},
       false},
      {"no subject", {{"Mail", "1"}, {"Subject", "Q3"}, {"SubjectExpr", "CO"}}, "Mail", {}, false},
      {"sender", {{"Mail", "1"}, {"From", "boss@"}}, "Mail", {{"From", "Big <boss@x.jp>"}}, true},
      {"sender case", {{"Mail", "1"}, {"From", "BOSS@"}}, "Mail", {{"From", "boss@x.jp"}}, false},
      {"mail filter, message",
       {{"Mail", "1"}, {"Subject", "Q3"}, {"SubjectExpr", "CO"}},
       "Message",
       {{"Subject", "Q3"}},
       false},
      {"recipient", {{"Mail", "1"}, {"To", "team@"}}, "Mail", {{"To", "team@x.jp"}}, true},
      {"copy", {{"Mail", "1"}, {"CC", "ceo@"}}, "Mail", {{"CC", "ceo@x.jp"}}, true},
      {"copy missing", {{"Mail", "1"}, {"CC", "ceo@"}}, "Mail", {{"To", "ceo@x.jp"}}, false},
      {"message sender",
       {{"Message", "1"}, {"From", "Ann"}},
       "Message",
       {{"Creator", "Ann"}},
       true},
      {"receiver name in any case",
       {{"Message", "1"}, {"To", "BERG"}},
       "Message",
       {{"EID", eid}},
       true},
      {"no such receiver", {{"Message", "1"}, {"To", "Cid"}}, "Message", {{"EID", eid}}, false},
      {"message gone", {{"Message", "1"}, {"To", "Berg"}}, "Message", {{"EID", "99999"}}, false},
      {"copy not asked of messages",
       {{"Message", "1"}, {"From", "Ann"}, {"CC", "x"}},
       "Message",
       {{"Creator", "Ann"}},
       true},
      {"copy alone, message", {{"Message", "1"}, {"CC", "x"}}, "Message", {{"CC", "x"}}, false},
      {"memo passes the flags",
       {{"Mail", "1"}, {"Subject", "M"}, {"SubjectExpr", "CO"}},
       "Memo",
       {{"Subject", "Memo"}},
       true},
  };
  // Each row must meet only its own filter. One left over from an earlier row would stand before
  // it in the list and could decide first, so the deletion is an ASSERT that ends the test when it
  // fails.
  for (const Case& c : cases) {
    const int32_t filter = Filter(c.filter, target_, "rule");
    EXPECT_EQ(Apply(c.type, c.element), c.taken ? target_ : inbox) << c.what;
    ASSERT_EQ(DeleteMyFolderFilter(filter), 1);
  }
}

// "Q3" passes both filters, since it contains "Q3" and begins with "Q", so its landing in target_
// shows that the earlier filter wins. "Q4" fails the first and passes the second.
TEST_F(MyFolderFiltersTest, TheFirstFilterDecidesAndInboxTakesTheRest) {
  const int32_t second = AddMyFolder("Second", "", 0);
  Filter({{"Name", "a"}, {"Mail", "1"}, {"Subject", "Q3"}, {"SubjectExpr", "CO"}}, target_);
  Filter({{"Name", "b"}, {"Mail", "1"}, {"Subject", "Q"}, {"SubjectExpr", "BE"}}, second);
  EXPECT_EQ(Apply("Mail", {{"Subject", "Q3"}}), target_);
  EXPECT_EQ(Apply("Mail", {{"Subject", "Q4"}}), second);
  // Only "Q4" has reached this folder so far, hence one unread element.
  EXPECT_EQ(Unread(GetMyFolder(second)), 1);

  CScriptObject* inbox = GetInboxFolder();
  EXPECT_EQ(Apply("Mail", {{"Subject", "other"}}), inbox->GetId());
  EXPECT_EQ(Unread(inbox), 1);
  EXPECT_EQ(Apply("Mail", {{"Subject", "read"}, {"Read", "1"}}), inbox->GetId());
  // Still 1: the element with "Read" set was filed in Inbox but not counted.
  EXPECT_EQ(Unread(inbox), 1);

  // A filter whose folder was deleted files nothing.
  ASSERT_EQ(DeleteMyFolder(target_, true, true), 1);
  // Filter "a" is still in the list but has lost its folder, so the same subject that went to
  // target_ above now falls through to "b".
  EXPECT_EQ(Apply("Mail", {{"Subject", "Q3"}}), second);
}

TEST_F(MyFolderFiltersTest, FieldsAreCheckedBeforeAnythingIsWritten) {
  // Taken before the refused calls, because those with folder id 0 would otherwise add a folder
  // each.
  const int32_t folders = GetObjectCollection(GetMyFolderList())->GetCount();
  // The rows break one rule each: no name, a name of spaces, flags missing, flags both 0, and an
  // unknown folder. The fourth shows that a flag given as "0" counts as not set.
  struct Case {
    Properties parameters;
    int32_t folder_id;
    int error;
  } cases[] = {
      {{{"Mail", "1"}}, target_, 10204},
      {{{"Name", "  "}, {"Mail", "1"}}, 0, 10204},
      {{{"Name", "X"}}, 0, 10204},
      {{{"Name", "X"}, {"Mail", "0"}, {"Message", "0"}}, 0, 10204},
      {{{"Name", "X"}, {"Mail", "1"}}, 99999, 501},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ErrorOf([&] { Filter(c.parameters, c.folder_id); }), c.error);
  }
  // Neither a filter nor a folder may remain from the five refused calls.
  EXPECT_EQ(FilterCount(), 0);
  EXPECT_EQ(GetObjectCollection(GetMyFolderList())->GetCount(), folders);

  const int32_t id = Filter({{"Name", "F"}, {"Message", "1"}, {"Subject", "s"}}, target_);
  // These parameters leave out "Message" and "Subject", which the filter has, to show that a
  // change replaces the whole set of fields instead of merging. They stay in the request for the
  // three calls that follow.
  Params({{"Name", "G"}, {"Mail", "1"}, {"From", "x"}});
  EXPECT_EQ(ErrorOf([&] { ModifyMyFolderFilter(99999, GetRequestParameters(), target_); }), 501);
  // target_ is a valid id, but of a folder; the lookup goes through the filter list and does not
  // find it there.
  EXPECT_EQ(ErrorOf([&] { ModifyMyFolderFilter(target_, GetRequestParameters(), target_); }), 501)
      << "a folder is no filter";
  EXPECT_EQ(ModifyMyFolderFilter(id, GetRequestParameters(), target_), 1);
  CScriptObject* filter = GetObjectCollection(GetMyFolderFilters())->Get(id);
  EXPECT_EQ(filter->GetProperty("Name").AsCString(), "G");
  EXPECT_EQ(filter->GetProperty("Subject").GetType(), CValue::kNull) << "a missing test goes";
  EXPECT_EQ(filter->GetProperty("Message").GetType(), CValue::kNull);
  EXPECT_EQ(filter->GetProperty("From").AsCString(), "x");
  // The folder id given was the one already linked, so the relation is kept as it was.
  EXPECT_EQ(Stored(filter)->GetRelation("Folder")->GetId(), target_);
  // Deleting an unknown id answers 0, whereas modifying one throws 501.
  EXPECT_EQ(DeleteMyFolderFilter(99999), 0);
}

TEST_F(MyFolderFiltersTest, FolderIdZeroMakesAFolderNamedAfterTheFilterEachTime) {
  // Reads the names of Root's subfolders in the order of their relation, so the comparisons below
  // check both which folders exist and their order.
  auto children = [] {
    std::vector<std::string> names;
    CObjectEnumerator* walk =
        GetObjectCollection(Stored(GetRootFolder())->GetRelationOfKind("Folders", 2))
            ->GetEnumerator();
    while (walk->HasNext()) names.push_back(walk->Next()->GetProperty("Name").AsCString());
    return names;
  };
  const int32_t id = Filter({{"Name", "Boss"}, {"Mail", "1"}, {"From", "boss@"}}, 0);
  CScriptObject* filter = GetObjectCollection(GetMyFolderFilters())->Get(id);
  // Kept as an id for comparison, since the modification below links the filter to another folder.
  const int32_t first = Stored(filter)->GetRelation("Folder")->GetId();
  EXPECT_EQ(children(), (std::vector<std::string>{"Target", "Boss"}));
  EXPECT_EQ(Apply("Mail", {{"From", "boss@x.jp"}}), first);

  Params({{"Name", "Boss"}, {"Mail", "1"}, {"From", "boss@"}});
  // The name is unchanged, yet id 0 asks for a new folder again instead of reusing the "Boss" that
  // exists.
  ModifyMyFolderFilter(id, GetRequestParameters(), 0);
  const int32_t second = Stored(filter)->GetRelation("Folder")->GetId();
  EXPECT_NE(second, first);
  // The first "Boss" stays below Root after losing the filter, and two folders may bear the same
  // name.
  EXPECT_EQ(children(), (std::vector<std::string>{"Target", "Boss", "Boss"}));
  // Filing follows the new link at once: the same sender that led to the first folder now leads to
  // the second.
  EXPECT_EQ(Apply("Mail", {{"From", "boss@x.jp"}}), second);
  // Only one folder lists the filter.
  EXPECT_EQ(
      GetObjectCollection(Stored(GetMyFolder(first))->GetRelationOfKind("Filters", 2))->GetCount(),
      0);
}

}  // namespace
