// Route steps of a form, and the personal step draft the step pages keep.
//
// A form's route is its "Titles" list: approval steps first (type 0, one
// member, or 1, several members who each approve), then the one decision
// step (type 0 with "Decision" 1), then confirmation steps (type 4). A step
// is named from the workflow root's shared step-name list by index and
// keeps its default members as records with "Default" (a user id; 0 is a
// member the filer leaves out, shown as "Omitted"). The layout operations
// put a new step where that order wants it; the definition operations
// keep it when steps are changed or moved.
//
// The step draft lives in the user's own "Personal" database: its root's
// "WorkFlow" object, its "Draft", and the draft's "Title" with "Name",
// "ParallelType" (the kind as text: "Serial", "Parallel", "Confirm",
// "Decision") and "Defaults" (user ids).
//
// Changes need a workflow manager (10102 without a user, 16308 for
// others); unknown forms and steps are 501, blank step names and unknown
// step types 10204. Errors are thrown as plain int.
#ifndef MODULES_WORKFLOW_ROUTE_TITLES_H_
#define MODULES_WORKFLOW_ROUTE_TITLES_H_

#include <cstdint>
#include <vector>

class CScriptObject;
class CUString;
class CValue;

// Step types ("ParallelType").
enum StepType : int32_t {
  kStepSerial = 0,
  kStepParallel = 1,
  kStepConfirm = 4,
};

// --- layout of a step list -------------------------------------------------------
// 1 when a step of the list is the decision step.
int32_t HasDecisionTitle(CScriptObject* steps);
// A new decision step after the last approval step, before the trailing
// confirmation steps; 16322 when the list has one already.
CScriptObject* AddDecisionTitle(CScriptObject* steps);
// A new approval step before the decision step, or before the trailing
// confirmation steps when there is no decision step.
CScriptObject* InsertRouteTitle(CScriptObject* steps);
// A new step at the end (a confirmation step).
CScriptObject* AppendRouteTitle(CScriptObject* steps);
// The adders answer null when the list is no collection or refuses the step.

// The personal step draft, made on first use; 10102 without a user.
CScriptObject* GetWorkFlowDraft();
// The draft title's "Name": the shared step name at `index`, or null
// when `by_index` is false.
void SetDraftTitleName(bool by_index, const CValue& index);

namespace WorkFlow {

// A new step of the form, placed by kind ("Decision", "Confirm", else an
// approval step), named from the shared list and given the default
// members among `user_ids` (0 or office users, each once; type 0 takes
// the first id only). The new step's id.
int32_t TitleAdd(int32_t form_id, const CValue& kind, int32_t name_index, int32_t parallel_type,
                 const std::vector<int32_t>& user_ids);
// Renames and retypes a step and replaces its default members; types 1
// and 4 take the decision mark away.
void TitleModify(int32_t form_id, int32_t step_id, int32_t name_index, int32_t parallel_type,
                 const std::vector<int32_t>& user_ids);
// Removes the step; answers its id.
int32_t TitleDelete(int32_t form_id, int32_t step_id);
// 1 when the step is the form's decision step.
int32_t IsDecisionTitle(int32_t form_id, int32_t step_id);
// Moves the step one place, keeping the route's order of approval,
// decision and confirmation steps; 1 when it moved.
int32_t ChangeTitleOrder(bool up, int32_t form_id, int32_t step_id);
// The names of the step's default members, ", " between them; "Omitted"
// (in brackets when asked) when one is left out; with `limit`, three
// names and "...".
CUString GetTitleDefUsers(int32_t form_id, int32_t step_id, bool limit, bool brackets);

// Resets the draft title: no name, kind "Serial", no defaults.
void ClearTitleDraft();
// Empties the draft's defaults and, when `set`, makes the user the only
// one; 16306 for a decision step left out (user 0).
void FormDraftSetDefUser(bool set, const CValue& kind, int32_t user_id);
// Fills the draft title afresh: kind and name when given, the user ids
// (only the first for "Serial"), and the shared name at `index`.
void SetFormDraft(const CValue& kind, const CValue& name, bool by_index, const CValue& index,
                  const std::vector<int32_t>& user_ids);

}  // namespace WorkFlow

#endif  // MODULES_WORKFLOW_ROUTE_TITLES_H_
