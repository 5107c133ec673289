/*
 * Checks the workflow store against a real instance database: who may read a work, who counts as a
 * manager, how filed works are paged, how list members are found and how works leave a user's box.
 * The fixture's helpers build works directly in the store; the tests then log a user in, read
 * computed properties or call WorkFlow functions, and compare answers and error numbers. The
 * workflow root, its manager list and the work collection outlast a request, so table rows that
 * share them must reset them. Objects needed after NewRequest are fetched again by id.
 */
#include "modules/workflow/workflow_store.h"

#include <gtest/gtest.h>

#include "modules/workflow/workflow_test_support.h"
#include "store/objects/map_index.h"
#include "store/records/store_access.h"
#include "store/values/value_collection.h"
#include "tools/odbtool_run.h"

namespace {

class StoreTest : public WorkFlowTest {
 protected:
  // A work filed by `filer` (a draft when `status` is empty) with one step
  // holding `member`.
  CScriptObject* AddWork(int32_t filer, const char* status = "WorkSend", int32_t member = 0) {
    // Creating an object in a list and adding it as a member are two separate steps, here and for
    // the steps and slots below.
    CScriptObject* works = GetWorkCollection();
    CScriptObject* work = CreateObjectIn("WorkFlowWork", works);
    EXPECT_TRUE(GetObjectCollection(works)->Add(work));
    work->SetPropertyInt("UID", filer);
    // A draft gets no Status property at all rather than an empty text.
    if (*status) work->SetPropertyText("Status", status);
    // With member 0 the work has no step, and AddChange cannot be used on it.
    if (member != 0) {
      CScriptObject* steps = WorkFlowTitles(work, "List");
      CScriptObject* step = CreateObjectIn("Object", steps);
      GetObjectCollection(steps)->Add(step);
      CScriptObject* members = GetChildObject(step, "Members", 5, "List");
      CScriptObject* slot = CreateObjectIn("Object", members);
      GetObjectCollection(members)->Add(slot);
      slot->SetPropertyInt("UID", member);
    }
    return work;
  }
  // Records that `previous` was replaced on the work's first step.
  void AddChange(CScriptObject* work, int32_t previous) {
    // The work must come from AddWork with a non-zero member: step and slot are used without a
    // null check.
    CScriptObject* step = GetObjectCollection(WorkFlowTitles(work, nullptr))->GetHead();
    CScriptObject* slot = GetObjectCollection(step->GetObject("Members"))->GetHead();
    CScriptObject* histories = GetChildObject(slot, "Histories", 5, "List");
    CScriptObject* change = CreateObjectIn("Object", histories);
    GetObjectCollection(histories)->Add(change);
    change->SetPropertyInt("UID", previous);
    // The same change object goes into two places, the slot's Histories and the work's index of
    // changes ordered by time.
    CScriptObject* relation =
        GetRelationObject(work, "ChangedMembers", 4, "AllChangedMembers", "TimeStampRelation");
    // Every change gets the same time, so a second AddChange on one work also checks that the
    // index accepts an equal key.
    CValue key;
    key.SetTimeStamp(1000);
    ASSERT_TRUE(static_cast<CMapIndex*>(relation->GetInterface(7))->Add(key, change));
  }
  void Authorize(std::initializer_list<int32_t> managers) {
    // Turns the check on and appends to the list without emptying it; Authorize({}) therefore
    // changes only the switch.
    GetWorkFlowRoot()->SetProperty("Authorize", CValue::True);
    CValueCollection* list = GetValueCollection(GetManagerList());
    for (int32_t id : managers) list->Add(CValue(id));
  }
};

TEST_F(StoreTest, ReadableFollowsFilerMembersChangesAndManagers) {
  const struct {
    const char* label;
    bool authorize;
    bool manager;     // Cai is a manager
    // The other codes are 1 for Mia, 2 for Ann and 3 for Cai after a change record has named Cai.
    int32_t reader;   // 0: Cai, -1: nobody logged in
    bool readable;
  } cases[] = {
      {"filer", true, false, 1, true},
      {"member", true, false, 2, true},
      {"replaced member", true, false, 3, true},
      {"manager", true, true, 0, true},
      {"Authorize off", false, false, 0, true},
      {"stranger", true, false, 0, false},
      {"no user", false, false, -1, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    // The "no user" row logs nobody in and nothing here logs out, so the rows rely on NewRequest
    // to end the previous login.
    NewRequest();
    // Without these two resets Cai would still be a manager in the "stranger" row, and "Authorize
    // off" would run with the check on.
    GetWorkFlowRoot()->ResetProperty("Authorize");
    GetValueCollection(GetManagerList())->RemoveAll();
    if (c.authorize) Authorize({});
    if (c.manager) GetValueCollection(GetManagerList())->Add(CValue(cai_));
    // Mia filed it; Ann is on the route; a user of id 9999 handed it on.
    CScriptObject* work = AddWork(mia_, "WorkSend", ann_);
    const int32_t replaced = 9999;
    // Present in every row, so the "stranger" row also shows that a change naming somebody else
    // does not open the work to Cai.
    AddChange(work, replaced);
    const int32_t reader = c.reader == 1   ? mia_
                           : c.reader == 2 ? ann_
                           : c.reader == 0 ? cai_
                                           : 0;
    // Code 3 has to be tested first, because the mapping above turns it into 0, the same as
    // nobody.
    if (c.reader == 3) {
      // The replaced member is simulated by naming Cai in the change record.
      AddChange(work, cai_);
      LogIn(cai_);
    } else if (reader != 0) {
      LogIn(reader);
    }
    const CValue& answer = work->GetProperty("Readable");
    if (c.readable) {
      EXPECT_EQ(answer.GetType(), CValue::kInt);
      EXPECT_EQ(answer.AsInt(), 1);
    } else {
      // A refusal reads as null, not as the integer 0.
      EXPECT_EQ(answer.GetType(), CValue::kNull);
    }
  }
}

TEST_F(StoreTest, ManagersAreSetByManagersAndTheAdministratorOnly) {
  // With nobody logged in the call fails with 10102, even though Authorize is still off.
  EXPECT_EQ(ErrorOf([] { WorkFlow::SetManager(1, {}); }), 10102);
  LogIn(ann_);
  EXPECT_EQ(WorkFlow::IsManager(), ann_) << "Authorize off: everybody";
  WorkFlow::SetManager(1, {mia_, mia_, cai_});
  // This pointer is read again after the later SetManager call, so the test expects the list to be
  // changed in place.
  CValueCollection* managers = GetValueCollection(GetManagerList());
  ASSERT_EQ(managers->GetCount(), 2) << "a repeated id is stored once";
  EXPECT_EQ(managers->GetAt(0).AsInt(), mia_);
  EXPECT_EQ(managers->GetAt(1).AsInt(), cai_);
  // SetManager(1, ...) switched the check on and Ann is not in the new list, so she lost the right
  // she used and her next call is refused with 16308.
  EXPECT_EQ(WorkFlow::IsManager(), 0);
  EXPECT_EQ(ErrorOf([] { WorkFlow::SetManager(0, {}); }), 16308);

  LogIn(mia_);
  EXPECT_EQ(WorkFlow::IsManager(), mia_);
  WorkFlow::SetManager(1, {});
  EXPECT_EQ(managers->GetCount(), 0);
  EXPECT_EQ(GetWorkFlowRoot()->GetProperty("Authorize").AsInt(), 1);
  EXPECT_EQ(WorkFlow::IsManager(), 0) << "an emptied list shuts everybody out";
  LogOut();
  EXPECT_EQ(WorkFlow::IsManager(), 0);
}

// With 25 filed works, start 20 has no next page because 30 is past the end, and start 5 has its
// previous page held at 0. A start beyond the end counts from 25: 40 gives 25 - 10 = 15. The start
// 2147483640 plus 100 would not fit in int32, yet must give 0 and -1.
TEST_F(StoreTest, ListIndexPagesOverFiledWorksOnly) {
  LogIn(mia_);
  for (int i = 0; i < 25; ++i) AddWork(mia_);
  for (int i = 0; i < 5; ++i) AddWork(mia_, "");  // drafts do not count
  const struct {
    int32_t start, page, previous, next;
  } cases[] = {
      {0, 10, -1, 10}, {10, 10, 0, 20}, {40, 10, 15, -1}, {20, 10, 10, -1},
      {5, 10, 0, 15},  {0, 0, -1, -1},  {2147483640, 100, 0, -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.start) + "/" + std::to_string(c.page));
    // No row expects 7, so an output that was left unwritten shows up as a mismatch.
    int32_t previous = 7;
    int32_t next = 7;
    EXPECT_EQ(WorkFlow::GetListIndex(c.start, c.page, &previous, &next), 1);
    EXPECT_EQ(previous, c.previous);
    EXPECT_EQ(next, c.next);
  }
  // Mia is not in the manager list, so switching the check on is enough to refuse the paging.
  GetWorkFlowRoot()->SetProperty("Authorize", CValue::True);
  int32_t previous = 0;
  int32_t next = 0;
  EXPECT_EQ(ErrorOf([&] { WorkFlow::GetListIndex(0, 10, &previous, &next); }), 16308);
}

TEST_F(StoreTest, ListIndexWithoutFiledWorks) {
  LogIn(mia_);
  AddWork(mia_, "");
  int32_t previous = 0;
  int32_t next = 0;
  // A start past the end gets no previous page here, since nothing is filed; the call still
  // answers 1.
  EXPECT_EQ(WorkFlow::GetListIndex(10, 10, &previous, &next), 1);
  EXPECT_EQ(previous, -1);
  EXPECT_EQ(next, -1);
}

TEST_F(StoreTest, FindElementStopsAtTheStopMember) {
  CScriptObject* list = GetFormList();
  CObjectCollection* forms = GetObjectCollection(list);
  CScriptObject* first = CreateObjectIn("Object", list);
  forms->Add(first);
  CScriptObject* second = CreateObjectIn("Object", list);
  forms->Add(second);
  second->SetPropertyInt("IID", 7);
  first->SetPropertyText("IID", "7");  // a text never equals the integer

  EXPECT_EQ(FindElementByProperty(list, "IID", CValue(7)), second);
  // The walk reaches the stop member first and ends there, so the match behind it is not found.
  EXPECT_EQ(FindElementByPropertyExcept(list, "IID", CValue(7), first->GetId()), nullptr);
  // The stop member itself is excluded too, although its IID matches.
  EXPECT_EQ(FindElementByPropertyExcept(list, "IID", CValue(7), second->GetId()), nullptr);
  EXPECT_EQ(FindElementByProperty(list, "IID", CValue(8)), nullptr);
  // The manager list holds plain values, here none, and a search for an object in it gives null.
  EXPECT_EQ(FindElementByProperty(GetManagerList(), "IID", CValue(7)), nullptr);
}

TEST_F(StoreTest, WorkRemoveTakesTheWorkOutOfOneListOnly) {
  EXPECT_EQ(ErrorOf([] { WorkFlow::WorkRemove(1, 0); }), 10102);
  LogIn(ann_);
  CScriptObject* work = AddWork(mia_);
  CScriptObject* other = AddWork(mia_);
  CScriptObject* box = GetWorkBox(ann_);
  EXPECT_EQ(GetWorkBox(ann_), box) << "one box per user";
  CObjectCollection* received =
      GetObjectCollection(GetRelationObject(box, "Recept", 3, "Receivers", "RelationSet"));
  for (CScriptObject* received_work : {work, other}) {
    // The work's own side of the relation is fetched before the box's list takes the work, the
    // order LinkHandlerBySerial also uses.
    GetRelationObject(received_work, "Receivers", 3, "Recept", "Relation");
    ASSERT_TRUE(received->Add(received_work));
  }

  // The second argument picks the list, 0 for sent and 1 for received; a work missing from that
  // list gives 0 and the other list stays as it was.
  EXPECT_EQ(WorkFlow::WorkRemove(work->GetId(), 0), 0) << "not in the sent list";
  EXPECT_EQ(received->GetCount(), 2);
  EXPECT_NE(WorkFlow::WorkRemove(work->GetId(), 1), 0);
  EXPECT_EQ(received->GetCount(), 1);
  EXPECT_TRUE(received->Contains(other->GetId()));
  EXPECT_EQ(GetWork(work->GetId()), work) << "the work itself stays";
  // Removing the work a second time is no error, just 0.
  EXPECT_EQ(WorkFlow::WorkRemove(work->GetId(), 1), 0);
}

TEST_F(StoreTest, WorksAndBoxesOutliveTheRequest) {
  LogIn(mia_);
  // Only the id is carried over the request boundary; the work is looked up again from it.
  const int32_t id = AddWork(mia_)->GetId();
  GetWorkBox(mia_)->SetPropertyInt("Draft", id);
  NewRequest();
  CScriptObject* work = GetWork(id);
  auto* stored = static_cast<CPersistentObject*>(work->GetInterface(kInterfaceStoredObject));
  EXPECT_STREQ(stored->GetClassName(), "WorkFlowWork");
  EXPECT_EQ(GetWorkBox(mia_)->GetProperty("Draft").AsInt(), id);
  // An unknown id throws 501 instead of giving null.
  EXPECT_EQ(ErrorOf([&] { GetWork(id + 1000); }), 501);
}

}  // namespace

namespace {

// odbtool knows the workflow's classes: a dump shows the work and its
// collection, and "get" reads a property of the work.
TEST_F(StoreTest, OdbtoolReadsWorks) {
  LogIn(mia_);
  CScriptObject* work = AddWork(mia_);
  work->SetPropertyText("Subject", "Trip");
  const int32_t id = work->GetId();
  // Ending the request writes the database back, which has to happen before the separate tool
  // opens the file.
  NewRequest();
  const std::string path = InstanceDatabasePath(instance_, "WorkFlow");
  const OdbtoolResult dump = RunOdbtool("dump '" + path + "'");
  ASSERT_EQ(dump.status, 0) << dump.out;
  EXPECT_NE(dump.out.find("class WorkFlowCollection"), std::string::npos) << dump.out;
  EXPECT_NE(dump.out.find("class WorkFlowWork"), std::string::npos) << dump.out;
  const OdbtoolResult get = RunOdbtool("get '" + path + "' " + std::to_string(id) + " Subject");
  ASSERT_EQ(get.status, 0) << get.out;
  EXPECT_NE(get.out.find("Trip"), std::string::npos) << get.out;
}

}  // namespace
