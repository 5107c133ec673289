#include "modules/address/address_import.h"

#include <memory>
#include <string>
#include <vector>

#include "framework/formats/arg_list.h"
#include "modules/address/address_card_fields.h"
#include "modules/address/address_cards.h"
#include "modules/address/address_errors.h"
#include "modules/address/address_groups.h"
#include "modules/address/address_objects.h"
#include "modules/address/address_personal.h"
#include "modules/address/address_records.h"
#include "store/file/class_registry.h"
#include "store/objects/name_value_list.h"
#include "store/objects/persistent_object.h"
#include "store/objects/object_collection.h"
#include "store/objects/script_object.h"
#include "store/objects/u_string.h"
#include "store/objects/value.h"

namespace {

using address_objects::MapIndexOf;

// The cells of a row taken in column order into the row's field list.
class RowColumns {
 public:
  RowColumns(CArgList& row, CNameValueList& fields) : row_(row), fields_(fields) {}

  // The next cell, trimmed of blanks; false when the row has none left.
  bool TakeCell(CUString& text) {
    if (position_ >= row_.GetCount()) return false;
    text = CArgList::NextArg(row_, position_);
    text.TrimLeft();
    text.TrimRight();
    return true;
  }

  // The next cell as the entry `name` and, when given, `copy` as well.
  void Take(const char* name, const char* copy = nullptr) {
    CUString text;
    if (!TakeCell(text)) return;
    fields_.AddNamed(name)->value.SetUString(text);
    if (copy) fields_.AddNamed(copy)->value.SetUString(text);
  }

  // A fixed field switched off in the settings is no column of the row.
  void TakeUnlessDisabled(const char* name, CScriptObject* settings, const char* field) {
    CScriptObject* setting = settings->GetObject(field);
    if (setting && !setting->GetProperty("Disable").IsEmpty()) return;
    Take(name);
  }

  // One column per item that is not a file item, named by the item's id.
  void TakeItems(int32_t kind) {
    CObjectCollection* items = GetObjectCollection(GetAddressItems(kind));
    if (!items) return;
    CObjectEnumerator* walk = items->GetEnumerator();
    while (walk->HasNext()) {
      CScriptObject* item = walk->Next();
      if (item && !IsFileItem(item)) Take(std::to_string(item->GetId()).c_str());
    }
  }

 private:
  CArgList& row_;
  CNameValueList& fields_;
  int32_t position_ = 0;
};

struct ImportOptions {
  bool biz_tool;
  bool is_private;
  bool report;
};

ImportOptions ReadOptions(const CNameValueList& options) {
  const CValue& available = options.GetValue("Available");
  return {!options.GetValue("UseBizTool").IsEmpty(), options.GetValue("Private").AsInt() != 0,
          !available.IsEmpty() && NameEquals(available.AsText(), "Report")};
}

// "Members" entries of the users the cell names between ";"; 15112 for a
// name that is nobody's, before anything of the row is stored.
int32_t TakeMembers(RowColumns& columns, CNameValueList& fields) {
  CUString cell;
  if (!columns.TakeCell(cell)) return 0;
  int32_t start = 0;
  while (start <= cell.GetLength()) {
    int32_t end = cell.FindCharFrom(u';', start);
    if (end < 0) end = cell.GetLength();
    CUString name;
    cell.Mid(name, start, end - start);
    name.TrimLeft();
    name.TrimRight();
    start = end + 1;
    if (name.IsEmpty()) continue;
    CScriptObject* user = FindUserByName(name.ToLocal());
    if (!user) return kErrorAddressUnknownMember;
    fields.AddNamed("Members")->value.SetInt(user->GetId());
  }
  return 0;
}

// The 25 column steps; 0, or 15112 from the members column.
int32_t TakeColumns(RowColumns& columns, const ImportOptions& options, CNameValueList& fields) {
  CScriptObject* person = GetPersonSettings();
  columns.Take("LastYomi", "LastName");
  columns.Take("FirstYomi", "FirstName");
  columns.TakeUnlessDisabled("Post", person, "Post");
  columns.TakeUnlessDisabled("Tel", person, "Tel");
  columns.Take("Mail");
  columns.TakeUnlessDisabled("PersonAddress", person, "Address");
  columns.TakeUnlessDisabled("PersonCity", person, "City");
  columns.TakeUnlessDisabled("PersonState", person, "State");
  columns.TakeUnlessDisabled("PersonZip", person, "Zip");
  columns.TakeUnlessDisabled("PersonCountry", person, "Country");
  columns.TakeUnlessDisabled("Memo", person, "Memo");
  columns.TakeItems(kAddressPersonKind);

  CScriptObject* company = GetCompanySettings();
  columns.Take("CompanySign");
  columns.Take("CompanyYomi", "CompanyName");
  columns.TakeUnlessDisabled("CompanySection", company, "Section");
  columns.TakeUnlessDisabled("CompanyAddress", company, "Address");
  columns.TakeUnlessDisabled("CompanyCity", company, "City");
  columns.TakeUnlessDisabled("CompanyState", company, "State");
  columns.TakeUnlessDisabled("CompanyZip", company, "Zip");
  columns.TakeUnlessDisabled("CompanyCountry", company, "Country");
  if (options.biz_tool) {
    columns.TakeUnlessDisabled("CompanyMap", company, "Map");
    columns.TakeUnlessDisabled("CompanyRoutePath", company, "Route");
    columns.TakeUnlessDisabled("CompanyRouteTime", company, "Route");
    columns.TakeUnlessDisabled("CompanyRouteFare", company, "Route");
  }
  columns.TakeUnlessDisabled("CompanyTel", company, "Tel");
  columns.TakeUnlessDisabled("CompanyFax", company, "Fax");
  columns.TakeUnlessDisabled("CompanyURL", company, "URL");
  columns.TakeItems(kAddressCompanyKind);
  if (options.report) {
    if (const int32_t code = TakeMembers(columns, fields)) return code;
  }
  if (options.biz_tool) columns.Take("CompanyCode");
  return 0;
}

// The first card of the name index's page for the name whose name and
// section equal the row's under collation; 10201 for a name that folds to
// nothing.
CScriptObject* FindCompanyByName(const CNameValueList& fields) {
  const CUString name = fields.GetValue("CompanyName").AsUString();
  const CUString section = fields.GetValue("CompanySection").AsUString();
  CUString key;
  if (!MakeSortKey(name, key)) throw kErrorAddressBadKey;
  CValue head;
  head.SetUString(key);
  CObjectCollection* page =
      GetObjectCollection(MapIndexOf(GetCompanyNameIndex())->OpenRowSet(head));
  if (!page) return nullptr;
  CObjectEnumerator* walk = page->GetEnumerator();
  while (walk->HasNext()) {
    CScriptObject* card = walk->Next();
    if (!card) continue;
    const CUString card_name = card->GetProperty("Name").AsUString();
    if (card_name.Collate(name) != 0) continue;
    if (card->GetProperty("Section").AsUString().Collate(section) == 0) return card;
  }
  return nullptr;
}

// The company a row names: by its sign, else by its name; `names` says
// whether the row names one at all.
CScriptObject* FindRowCompany(const CNameValueList& fields, bool* names) {
  const std::string sign = fields.GetValue("CompanySign").AsText();
  *names = !sign.empty() || !fields.GetValue("CompanyName").IsEmpty();
  if (!sign.empty()) return FindCompanyBySign(sign.c_str());
  return *names ? FindCompanyByName(fields) : nullptr;
}

int32_t StoreRow(const ImportOptions& options, CNameValueList& fields) {
  bool names_company = false;
  CScriptObject* company = FindRowCompany(fields, &names_company);
  int32_t company_id = company ? company->GetId() : 0;
  if (options.is_private) {
    // A private row may only point at a company everybody already sees.
    if (names_company && !company) return kErrorAddressUnknownCompany;
  } else if (names_company) {
    if (company) {
      ModifyCompanyCard(company_id, fields, nullptr);
    } else {
      company_id = AddCompanyCard(fields, nullptr, 0);
    }
    if (options.report) SetCompanyUsers(company_id, fields);
  }
  std::vector<int32_t> mail_entries;
  const int32_t person_id =
      AddPersonCard(fields, nullptr, company_id, options.is_private, 0, &mail_entries);
  // Moving the private person to its company once more rebuilds the
  // company's search texts with the new card.
  if (options.is_private && company_id != 0) ChangePersonCompany(person_id, company_id);
  StowImportedCards(person_id, company_id, mail_entries);
  return 0;
}

// A card of the class that is never stored: the field checks of a row
// run on it.
class UnstoredCard {
 public:
  UnstoredCard(CScriptObject* cards, const char* class_name) {
    auto* stored =
        static_cast<CPersistentObject*>(cards->GetInterface(kInterfaceStoredObject));
    if (stored) card_.reset(CreateObjectByClassName(stored->GetDatabase(), class_name));
    if (!card_) throw kErrorObjectNotCreated;
  }
  CScriptObject* get() const { return card_.get(); }

 private:
  std::unique_ptr<CPersistentObject> card_;
};

int32_t CheckRow(const ImportOptions& options, const CNameValueList& fields) {
  if (options.is_private && address_objects::CurrentUserId() == 0) throw kErrorNotLoggedIn;
  const std::string sign = fields.GetValue("CompanySign").AsText();
  bool names_company = false;
  CScriptObject* company = FindRowCompany(fields, &names_company);
  if (options.is_private) {
    if (names_company && !company) return kErrorAddressUnknownCompany;
  } else if (names_company) {
    // A company found by its sign keeps it; any other is made or changed
    // under the sign rule of a new one.
    if (!company || sign.empty()) CheckCompanySignOnAdd(fields);
    const UnstoredCard card(GetCompanyCards(), "AddressCompany");
    SetCompanyFields(card.get(), fields, nullptr);
  }
  const UnstoredCard card(GetPersonCards(), "AddressPerson");
  SetPersonFields(card.get(), fields, nullptr);
  return 0;
}

// The row's columns read into its fields, then `last` (the check or the
// store) run on them; a refusal, thrown or answered, is the row's code.
template <typename Last>
int32_t TakeRow(CArgList& row, const CNameValueList* options, Last last) {
  if (!options) return -1;
  const ImportOptions read = ReadOptions(*options);
  try {
    CNameValueList fields;
    RowColumns columns(row, fields);
    if (const int32_t code = TakeColumns(columns, read, fields)) return code;
    return last(read, fields);
  } catch (int code) {
    return code;
  }
}

}  // namespace

int32_t CheckAddressRow(CArgList& row, const CNameValueList* options) {
  return TakeRow(row, options, CheckRow);
}

int32_t ImportAddressRow(CArgList& row, const CNameValueList* options) {
  return TakeRow(row, options, StoreRow);
}
