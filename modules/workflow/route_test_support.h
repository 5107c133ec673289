// Test support of the route engine: seven users (a Mia, the filer; b Ann,
// c Cai, d Dan, e Eve, f Fay; g Gus, who is on no route), works laid out
// directly in the store as filing leaves them, and one action per request
// as a member's POST runs it. A request whose action fails is discarded,
// as a thrown error keeps the real request from committing.
#ifndef MODULES_WORKFLOW_ROUTE_TEST_SUPPORT_H_
#define MODULES_WORKFLOW_ROUTE_TEST_SUPPORT_H_

#include <cstdint>
#include <string>
#include <vector>

#include "modules/workflow/route_handling.h"
#include "modules/workflow/route_members.h"
#include "modules/workflow/route_walk.h"
#include "modules/workflow/workflow_test_support.h"
#include "store/records/store_access.h"
#include "store/values/value_collection.h"

// A step: its type, whether it is the decision step, and its members by
// letter ('0': a left-out slot).
struct RouteStep {
  int32_t type;
  bool decision;
  const char* who;
};

// An action: who, and what: 'a' approve, 'r' reject, 'c' confirm, 'n' no
// flag, 's' stop, 'f' finish (take it out of "Verify"); the error expected.
struct RouteAct {
  char who;
  char flag;
  int error = 0;
  const char* comment = "";
};

class RouteTest : public WorkFlowTest {
 protected:
  void SetUp() override {
    WorkFlowTest::SetUp();
    dan_ = AddOfficeUser("dan", "Dan");
    eve_ = AddOfficeUser("eve", "Eve");
    fay_ = AddOfficeUser("fay", "Fay");
    gus_ = AddOfficeUser("gus", "Gus");
    NewRequest();
  }

  int32_t User(char who) const {
    switch (who) {
      case 'a': return mia_;
      case 'b': return ann_;
      case 'c': return cai_;
      case 'd': return dan_;
      case 'e': return eve_;
      case 'f': return fay_;
      case 'g': return gus_;
      default: return 0;
    }
  }
  std::string Name(char who) {
    CObjectCollection* users = GetObjectCollection(root_->GetObject("Users"));
    return users->Get(User(who))->GetProperty("Name").AsText();
  }
  static std::string Text(const CValue& value) { return value.AsText(); }

  // Ends the request without its commit.
  void DiscardRequest() {
    root_->CloseAll();
    root_.reset();
    NewRequest();
  }

  static CScriptObject* NewMember(CScriptObject* list) {
    CScriptObject* member = CreateObjectIn("Object", list);
    EXPECT_TRUE(GetObjectCollection(list)->Add(member));
    return member;
  }

  // A work filed by Mia with the route, nobody handed it yet.
  CScriptObject* LayOutWork(const std::vector<RouteStep>& route) {
    CScriptObject* root = GetWorkFlowRoot();
    const int32_t serial = root->GetProperty("SerialNo").AsInt() + 1;
    root->SetPropertyInt("SerialNo", serial);
    CScriptObject* works = GetWorkCollection();
    CScriptObject* work = CreateObjectIn("WorkFlowWork", works);
    EXPECT_TRUE(GetObjectCollection(works)->Add(work));
    work->SetPropertyInt("UID", mia_);
    work->SetPropertyText("User", "Mia");
    work->SetPropertyText("Status", "WorkSend");
    work->SetPropertyInt("SerialNo", serial);
    CScriptObject* steps = WorkFlowTitles(work, "List");
    int32_t tid = 0;
    for (const RouteStep& shape : route) {
      CScriptObject* step = NewMember(steps);
      step->SetPropertyText("Name", ("Step " + std::to_string(++tid)).c_str());
      step->SetPropertyInt("TID", tid);
      step->SetPropertyInt("ParallelType", shape.type);
      if (shape.decision) step->SetPropertyInt("Decision", 1);
      CScriptObject* members = GetChildObject(step, "Members", 5, "List");
      for (const char* who = shape.who; *who; ++who) {
        CScriptObject* member = NewMember(members);
        member->SetPropertyInt("UID", User(*who));
        const std::string name = *who == '0' ? "Omitted" : Name(*who);
        member->SetPropertyText("User", name.c_str());
        if (shape.decision) {
          work->SetPropertyText("DecisionUser", name.c_str());
          work->SetPropertyText("LastUser", name.c_str());
        }
      }
    }
    return work;
  }
  // Lays out the work and hands it to its first members, as filing does;
  // committed.
  int32_t FileWork(const std::vector<RouteStep>& route) {
    NewRequest();
    LogIn(mia_);
    CScriptObject* work = LayOutWork(route);
    AdvanceRoute(work);
    const int32_t id = work->GetId();
    NewRequest();
    return id;
  }

  // One action in a request of its own; the error it gives, 0 when none.
  int Act(int32_t work_id, const RouteAct& act) {
    NewRequest();
    LogIn(User(act.who));
    CValue comment;
    if (*act.comment) comment.SetText(act.comment);
    const int error = ErrorOf([&] {
      switch (act.flag) {
        case 's':
          WorkFlow::WorkStop(work_id, comment);
          break;
        case 'f':
          WorkFlow::WorkFinish({work_id});
          break;
        default:
          WorkFlow::WorkHandle(work_id, act.flag == 'a', act.flag == 'r', act.flag == 'c',
                               comment);
      }
    });
    if (error != 0) DiscardRequest();
    return error;
  }

  CScriptObject* Step(CScriptObject* work, size_t index) {
    return MembersOf(work->GetObject("Titles")).at(index);
  }
  CScriptObject* Step(int32_t work_id, size_t index) { return Step(GetWork(work_id), index); }

  bool InList(int32_t user_id, const char* name, int32_t kind, int32_t work_id) {
    CObjectCollection* list = BoxList(GetWorkBox(user_id), name, kind);
    return list && list->Contains(work_id);
  }
  bool InVerify(int32_t user_id, int32_t work_id) { return InList(user_id, "Verify", 2, work_id); }
  bool InRecept(int32_t user_id, int32_t work_id) { return InList(user_id, "Recept", 3, work_id); }
  // For b..f: 'H' when the user holds the work in "Handle".
  std::string HandleMap(int32_t work_id) {
    std::string map;
    for (char who = 'b'; who <= 'f'; ++who) {
      map += InList(User(who), "Handle", 3, work_id) ? 'H' : '.';
    }
    return map;
  }
  // For b..f: the action code where the user must act, '-' for none.
  std::string ActionMap(int32_t work_id) {
    CScriptObject* work = GetWork(work_id);
    std::string map;
    for (char who = 'b'; who <= 'f'; ++who) {
      CScriptObject* step = WorkFlow::GetCurrentTitle(work->GetObject("Titles"), User(who));
      const int32_t action = step ? GetUserAction(work, step, User(who)) : -1;
      map += action < 0 ? '-' : static_cast<char>('0' + action);
    }
    return map;
  }

  // A change record in the member's "Histories" naming `previous` as its
  // former holder, not confirmed yet.
  void AddChangeRecord(CScriptObject* member, int32_t previous) {
    CScriptObject* change = NewMember(GetChildObject(member, "Histories", 5, "List"));
    change->SetPropertyInt("UID", previous);
    change->SetPropertyInt("NewUID", MemberUid(member));
  }

  void SetAuthorize(bool on, std::initializer_list<int32_t> managers = {}) {
    CScriptObject* root = GetWorkFlowRoot();
    if (on) {
      root->SetProperty("Authorize", CValue::True);
    } else {
      root->ResetProperty("Authorize");
    }
    CValueCollection* list = GetValueCollection(GetManagerList());
    list->RemoveAll();
    for (int32_t id : managers) list->Add(CValue(id));
  }

  int32_t dan_ = 0;
  int32_t eve_ = 0;
  int32_t fay_ = 0;
  int32_t gus_ = 0;
};

#endif  // MODULES_WORKFLOW_ROUTE_TEST_SUPPORT_H_
