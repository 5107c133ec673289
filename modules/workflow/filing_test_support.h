// Test support of route steps and filing: the workflow fixture with two
// more users, shared step names, forms with a route, and small readers of
// routes, members and lists.
#ifndef MODULES_WORKFLOW_FILING_TEST_SUPPORT_H_
#define MODULES_WORKFLOW_FILING_TEST_SUPPORT_H_

#include <string>
#include <vector>

#include "modules/workflow/route_titles.h"
#include "modules/workflow/workflow_test_support.h"
#include "store/records/store_access.h"
#include "store/values/value_collection.h"

// Prepares a workflow store for tests of route steps and filing. Set-up adds two users and four
// step names on top of the base fixture and leaves mia_ logged in. Tests then make forms through
// the request commands and read steps, ids and member properties back as plain vectors, which can
// be compared in one expectation.
class FilingTest : public WorkFlowTest {
 protected:
  void SetUp() override {
    WorkFlowTest::SetUp();
    // The root from the base set-up is closed and released before users are added; NewRequest then
    // comes before the login and the names.
    root_->CloseAll();
    root_.reset();
    dan_ = AddOfficeUser("dan", "Dan");
    eve_ = AddOfficeUser("eve", "Eve");
    NewRequest();
    LogIn(mia_);
    CValueCollection* names = GetValueCollection(GetTitleNameItems());
    for (const char* name : {"Approval", "Decision", "Check", "  "}) names->Add(Value(name));
  }
  // Positions in the order of the names added by SetUp, so a change to that list must be made here
  // too.
  static constexpr int32_t kApproval = 0;
  static constexpr int32_t kDecisionName = 1;
  static constexpr int32_t kCheck = 2;
  static constexpr int32_t kBlankName = 3;

  CScriptObject* Form(int32_t id) { return GetObjectCollection(GetFormList())->Get(id); }
  // Clears the request on both sides of the command, so that "Name" does not reach the next one.
  int32_t NewForm(const char* name) {
    ClearRequest();
    Param("Name", name);
    const int32_t id = Run("FormAdd").AsInt();
    ClearRequest();
    return id;
  }
  static std::vector<CScriptObject*> MembersOf(CScriptObject* collection) {
    std::vector<CScriptObject*> members;
    ForEachMember(collection, [&](CScriptObject* member) {
      members.push_back(member);
      return true;
    });
    return members;
  }
  std::vector<CScriptObject*> Steps(int32_t form_id) {
    return MembersOf(Form(form_id)->GetObject("Titles"));
  }
  static std::vector<int32_t> IdsOf(const std::vector<CScriptObject*>& records) {
    std::vector<int32_t> ids;
    for (CScriptObject* record : records) ids.push_back(record->GetId());
    return ids;
  }
  // The integers of one property of the step's members.
  static std::vector<int32_t> MemberInts(CScriptObject* step, const char* property) {
    std::vector<int32_t> values;
    for (CScriptObject* member : MembersOf(step->GetObject("Members"))) {
      values.push_back(member->GetProperty(property).AsInt());
    }
    return values;
  }

  int32_t dan_ = 0;
  int32_t eve_ = 0;
};

#endif  // MODULES_WORKFLOW_FILING_TEST_SUPPORT_H_
