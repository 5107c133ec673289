// What the project operations share in reading their input and stamping
// their records: the span check of planned dates, the member parameters,
// the trimmed names, and the creation and change stamps that the module
// writes itself ("UID", "Creator", "CTime", "MID", "Modifier", "MTime";
// no group texts).
#ifndef MODULES_PROJECTS_PROJECT_INPUT_H_
#define MODULES_PROJECTS_PROJECT_INPUT_H_

#include <cstdint>
#include <vector>

class CNameValueList;
class CScriptObject;
class CValue;
struct CDate;

// A date counts when it is no null date, its month is 1 to 12 and it is
// valid.
bool IsCountingDate(const CDate& date);
// Both dates count and the first is not after the second; else 10401.
void CheckSpan(const CDate& start, const CDate& end);
// The request time as a timestamp value.
CValue RequestTimeValue();

// The value as wide text without leading and trailing blanks (a text of
// blanks only stays as it is).
CValue TrimmedName(const CValue& name);

// The user ids that the parameters name: each parameter whose name begins
// with a digit, read as atol reads it, when that is above 0; each id once,
// in the order of the parameters. Values do not matter.
std::vector<int32_t> MemberParameterIds(const CNameValueList& parameters);
// A parameter named exactly by the user id in decimal has a value that is
// not empty.
bool KeepsMember(const CNameValueList& parameters, int32_t user_id);

// The current user's id; 10102 with nobody logged in.
int32_t RequireProjectUser();

// "UID", "MID", "Creator", "Modifier" (the current user) and "CTime",
// "MTime" (the request time). With nobody logged in, the times only.
void StampCreation(CScriptObject* object);
// "MID", "Modifier" and "MTime" the same way.
void StampModification(CScriptObject* object);

#endif  // MODULES_PROJECTS_PROJECT_INPUT_H_
