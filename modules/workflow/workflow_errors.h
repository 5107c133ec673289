// The integer errors of the workflow module, each number under one name.
// They are thrown as plain int and end the request with the error page,
// before anything is committed. Numbers the store and the framework name
// are used under those names (kErrorNotLoggedIn, kErrorBlankText for a
// blank name or a required item left without a value, ...), which this
// header brings along.
#ifndef MODULES_WORKFLOW_WORKFLOW_ERRORS_H_
#define MODULES_WORKFLOW_WORKFLOW_ERRORS_H_

#include "framework/office/office_errors.h"
#include "store/base/store_errors.h"

// WorkHandle without any of approve, reject, confirm, or an item "Type"
// that names none of the nine item types.
constexpr int kErrorUnknownChoice = 10201;
// A date that is needed and not valid.
constexpr int kErrorItemDate = 10401;
// The first or the second date of a date pair is not valid.
constexpr int kErrorFirstDate = 10402;
constexpr int kErrorSecondDate = 10403;
// The first date of a pair lies after the second.
constexpr int kErrorDateOrder = 10411;
// A number item whose value is no number.
constexpr int kErrorNotNumeric = 16307;
// The form's route has no step.
constexpr int kErrorNoRoute = 16301;
// A route step without members, or a member without a user id.
constexpr int kErrorRouteMember = 16302;
// The new user already is another member of the step.
constexpr int kErrorAlreadyMember = 16303;
// The user has already acted at this step.
constexpr int kErrorAlreadyActed = 16304;
// The decision step would get, or has, a left-out member.
constexpr int kErrorDecisionLeftOut = 16306;
// The user may not do this: no workflow manager, or not the work's owner.
constexpr int kErrorNotManager = 16308;
// The form is marked deleted.
constexpr int kErrorFormDeleted = 16310;
// The form's route has no decision step.
constexpr int kErrorNoDecision = 16316;
// Not in the work's present state: a filed work where a draft is needed,
// or no step where the user may take this action.
constexpr int kErrorNotNow = 16319;
// Route changes are switched off.
constexpr int kErrorChangeRouteOff = 16321;
// The route has a decision step already.
constexpr int kErrorSecondDecision = 16322;
// A form-definition import had failed lines; also the code of a line that
// the file's layout does not allow.
constexpr int kErrorImportFailed = 16323;
// An item line whose type names none of the nine item types.
constexpr int kErrorImportItemType = 16324;
// An item line with fewer choices or sum terms than it counts.
constexpr int kErrorImportCount = 16325;

#endif  // MODULES_WORKFLOW_WORKFLOW_ERRORS_H_
