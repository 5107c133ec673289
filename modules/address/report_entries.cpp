/*
 * Links company cards to reports through small entries in each card's "Reports" collection. Adding
 * looks up the card and creates the collection when needed; removing and finding share one lookup,
 * which goes from the company to its first entry with the report id. An unknown company is no
 * error in any of them.
 */
#include "modules/address/report_entries.h"

#include "modules/address/address_errors.h"
#include "modules/address/address_records.h"
#include "store/base/store_errors.h"
#include "store/objects/object_collection.h"
#include "store/objects/value.h"
#include "store/records/store_access.h"
#include "store/time/date.h"

namespace {

// The company card of that id, or null: the reports name companies that
// may have been deleted since.
CScriptObject* FindCompany(int32_t company_id) {
  CObjectCollection* cards = GetObjectCollection(GetCompanyCards());
  return cards && company_id > 0 ? cards->Get(company_id) : nullptr;
}

// Takes a null company, so callers can pass on FindCompany's answer unchecked.
CScriptObject* FindEntry(CScriptObject* company, int32_t report_id) {
  CObjectCollection* entries =
      company ? GetObjectCollection(company->GetObject("Reports")) : nullptr;
  if (!entries) return nullptr;
  CObjectEnumerator* walk = entries->GetEnumerator();
  while (walk->HasNext()) {
    CScriptObject* entry = walk->Next();
    if (entry && entry->GetProperty("RID").AsLong() == report_id) return entry;
  }
  return nullptr;
}

}  // namespace

void AddCompanyReportEntry(int32_t company_id, const CDate& date, int32_t report_id) {
  if (!date.IsValid()) throw kErrorInvalidDate;
  CScriptObject* company = FindCompany(company_id);
  if (!company) return;
  CScriptObject* reports =
      GetChildObject(company, "Reports", kInterfaceObjectCollection, "AddressDateList");
  CScriptObject* entry = CreateObjectIn("Object", reports);
  entry->SetPropertyInt("RID", report_id);
  // The date is set before Add, because the list places the entry by it.
  entry->SetPropertyDate("SetDate", date);
  if (!GetObjectCollection(reports)->Add(entry)) throw kErrorObjectNotCreated;
}

void RemoveCompanyReportEntry(int32_t company_id, int32_t report_id) {
  CScriptObject* company = FindCompany(company_id);
  CScriptObject* entry = FindEntry(company, report_id);
  // An entry is found only through a company, so `company` is not null here.
  if (entry) GetObjectCollection(company->GetObject("Reports"))->Remove(entry->GetId());
}

CScriptObject* FindCompanyReportEntry(int32_t company_id, int32_t report_id) {
  return FindEntry(FindCompany(company_id), report_id);
}
