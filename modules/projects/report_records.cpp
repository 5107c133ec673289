/*
 * Answers the report properties that are worked out on each reading: the company text, the comment
 * text and whether the current user may read the report. GetProperty catches those three names and
 * leaves the others to the generic record. IsReportReadable asks through the same property, so
 * callers can hand it a plain object without a cast.
 */
#include "modules/projects/report_records.h"

#include "modules/projects/project_store.h"
#include "store/objects/object_collection.h"
#include "store/objects/u_string.h"
#include "store/values/value_collection.h"

namespace {

// The reference is to the shared CValue::Result, so it holds until something else writes there; a
// caller that needs two such texts must copy the first.
const CValue& WideResult(const CUString& text) {
  CValue::Result.SetUString(text);
  return CValue::Result;
}

CUString WideOf(const CValue& value) { return CUString(value.AsUString()); }

// "Name" of the first company, "+" when there are more.
const CValue& CompanyText(CScriptObject* report) {
  CObjectCollection* companies = GetObjectCollection(report->GetObject("Companies"));
  CScriptObject* first = companies ? companies->GetHead() : nullptr;
  if (!first) return WideResult(CUString());
  CUString text = WideOf(first->GetProperty("Name"));
  // One "+" stands for any number of further companies.
  if (companies->GetCount() > 1) text.Append(CUString::FromUTF16(u"+"));
  return WideResult(text);
}

const CValue& CommentText(CScriptObject* report) {
  CUString text;
  for (CScriptObject* comment :
       CollectMembers(GetObjectCollection(report->GetObject("Comments")))) {
    text.Append(WideOf(comment->GetProperty("Contents")));
    text.Append(CUString::FromUTF16(u"("));
    text.Append(WideOf(comment->GetProperty("User")));
    text.Append(CUString::FromUTF16(u")\n"));
  }
  return WideResult(text);
}

}  // namespace

const CValue& CReport::GetProperty(const char* name) {
  // The computed names are tested first, so they hide a stored property of the same name.
  if (NameEquals(name, "Company")) return CompanyText(this);
  if (NameEquals(name, "Comment")) return CommentText(this);
  // Null instead of a false value, because IsReportReadable tests for emptiness.
  if (NameEquals(name, "Readable")) return IsReadable() ? CValue::True : CValue::Null;
  return CRecord::GetProperty(name);
}

bool CReport::IsReadable() {
  const int32_t user_id = CurrentProjectUserId();
  // Comes before the "Private" test, so an open report is closed too when nobody is logged in.
  if (user_id == 0) return false;
  if (CRecord::GetProperty("Private").IsEmpty()) return true;
  if (CRecord::GetProperty("UID").AsInt() == user_id) return true;
  const CValue id(user_id);
  CValueCollection* notify = FindValueList(this, "Notify");
  if (notify && notify->Contains(id)) return true;
  for (CScriptObject* member :
       CollectMembers(GetObjectCollection(GetObject("Members")))) {
    if (member->GetProperty("UID").AsInt() == user_id) return true;
  }
  return false;
}

bool IsReportReadable(CScriptObject* report) {
  return report && !report->GetProperty("Readable").IsEmpty();
}
