/*
 * Defines the items of a form, turns them into the items of a work, reads what users enter and
 * computes and formats the results. A definition is stored from request parameters; CopyItemToWork
 * makes a work's item from it and writes the definition's id into "IID". Calculations depend on
 * that link: they take the formula from the definition and find their operands among the work's
 * items by "IID", so the entered values must be stored before anything is calculated. Faults in
 * the input are thrown as error codes, often after some properties were set, so a caller must not
 * keep a half-filled item.
 */
#include "modules/workflow/item_values.h"

#include <cmath>
#include <cstdio>
#include <string>

#include "framework/files/file_objects.h"
#include "framework/files/uploaded_files.h"
#include "framework/formats/text_lines.h"
#include "framework/office/office.h"
#include "framework/templates/template.h"
#include "modules/workflow/workflow_errors.h"
#include "modules/workflow/workflow_store.h"
#include "modules/workflow/workflow_values.h"
#include "store/base/byte_text.h"
#include "store/base/store_errors.h"
#include "store/objects/locale.h"
#include "store/objects/name_value_list.h"
#include "store/objects/object_collection.h"
#include "store/objects/value.h"
#include "store/records/store_access.h"
#include "store/values/value_collection.h"

namespace {

constexpr const char* kModuleName = "WorkFlow";
// The order has to match the kItem constants, because GetItemTypeCode answers the position in this
// table as the code. Its loop ends at kItemCalculation, so that constant must stay the highest.
constexpr const char* kTypeNames[] = {"String", "Text",   "Date",   "Boolean",    "Radio",
                                      "Select", "File",   "Number", "Calculation"};

// An item's input is named by its bare id: the value of item 17 arrives in the parameter "17".
std::string IdName(int32_t id) { return std::to_string(id); }

void CopyProperty(CScriptObject* to, CScriptObject* from, const char* name) {
  to->SetProperty(name, from->GetProperty(name));
}

void CopyProperties(CScriptObject* to, CScriptObject* from,
                    std::initializer_list<const char*> names) {
  for (const char* name : names) CopyProperty(to, from, name);
}

// Each name is set without asking whether the request holds it, so a caller lists just the
// properties that belong to the item's type.
void TakeParameters(CScriptObject* item, const CNameValueList& parameters,
                    std::initializer_list<const char*> names) {
  for (const char* name : names) item->SetProperty(name, parameters.GetValue(name));
}

// Everything else, an empty kind included, is treated as a sum wherever this is asked.
bool IsOperation(CScriptObject* item) {
  return NameEquals(item->GetProperty("CalcType").AsText(), "Operation");
}

// The parameter as a number: a decimal text becomes a double; stored when
// it is then a number, else the property goes.
void TakeNumberParameter(CScriptObject* item, const char* property, const CValue& parameter) {
  // Works on a copy, as the conversion changes the value in place. A text such as "ten" stays a
  // text, and the property is then reset so that no earlier number survives.
  CValue number(parameter);
  number.ConvertToDouble();
  if (number.GetType() == CValue::kInt || number.GetType() == CValue::kDouble) {
    item->SetProperty(property, number);
  } else {
    item->ResetProperty(property);
  }
}

// A number as the user writes it ("14,720", or "14.720,5" where the
// language groups with points) in the form the value reads: the group
// marks between digits taken out and the decimal mark made a point.
void DropDigitGrouping(CValue& value) {
  // Without a locale the comma groups and the point is the decimal mark.
  const CLocale* locale = GetCurrentLocale();
  std::string group = locale ? locale->GetFormat("thousep") : ",";
  std::string radix = locale ? locale->GetFormat("radix") : ".";
  if (radix.empty()) radix = ".";
  // One mark cannot do both jobs. When the locale gives the same text for both, it counts as the
  // decimal mark and nothing is taken out.
  if (group == radix) group.clear();
  const std::string text = value.AsText();
  const auto digit = [&](size_t at) {
    return at < text.size() && text[at] >= '0' && text[at] <= '9';
  };
  std::string plain;
  // A group mark goes only when a digit stands on both sides of it. With "." for groups and "," as
  // decimal mark, "14.720,5" loses its point and the comma becomes one, giving "14720.5". With the
  // marks the other way round "14,720" gives "14720".
  for (size_t i = 0; i < text.size();) {
    if (!group.empty() && text.compare(i, group.size(), group) == 0 && i > 0 && digit(i - 1) &&
        digit(i + group.size())) {
      i += group.size();
    } else if (radix != "." && text.compare(i, radix.size(), radix) == 0) {
      plain += '.';
      i += radix.size();
    } else {
      plain += text[i++];
    }
  }
  // A text that needed no change is not written back.
  if (plain != text) value.SetText(plain.c_str());
}

// A number input in checked mode: it must hold a digit or a point; it is
// cut to its number characters and must then read as a number.
void CheckNumberValue(CValue& value) {
  // Nothing entered is no error here; whether a value is required is decided by
  // RequireValueWhenNecessary.
  if (value.IsEmpty()) return;
  const std::string text = value.AsText();
  if (text.find_first_of(".0123456789") == std::string::npos) throw kErrorNotNumeric;
  KeepNumberChars(value);
  // Must come before the conversion, which reads a point as the decimal mark and knows nothing of
  // the locale's marks.
  DropDigitGrouping(value);
  value.ConvertToDouble();
  if (value.GetType() != CValue::kInt && value.GetType() != CValue::kDouble) {
    throw kErrorNotNumeric;
  }
}

CScriptObject* ValueList(CScriptObject* item, const char* name) {
  return GetChildObject(item, name, kInterfaceValueCollection, "Items");
}

// The uploaded file named by the item id, attached to the work's "Files";
// its id, or 0 when nothing of that name was uploaded.
int32_t AttachUpload(CScriptObject* work, int32_t item_id) {
  // Callers store the answer only when it is not 0, so an item without a new upload keeps the file
  // it had.
  CUploadedFile* upload = GetRequestUploads().FindByNumber(item_id);
  if (!upload) return 0;
  COffice* root = GetRoot();
  CScriptObject* files = GetChildObject(work, "Files", kInterfaceObjectCollection, "List");
  CScriptObject* file = AddFileObject(files, *upload, kModuleName, true,
                                      root->GetFileOperations(), root->GetRequestTime());
  return file ? file->GetId() : 0;
}

void RequireValueWhenNecessary(CScriptObject* item) {
  // Looks at the stored "Value", so it has to run after the input was set.
  if (IsFlagSet(item->GetProperty("Necessary")) && item->GetProperty("Value").IsEmpty()) {
    throw kErrorBlankText;
  }
}

// The integer id an operand names, as the "IID" of a work item compares.
double OperandValue(CScriptObject* work_items, const CValue& operand, int32_t stop_id) {
  // Operands are ids of definitions. A work's items have ids of their own and carry the
  // definition's id in "IID", so the search goes by that property. An operand that names no item
  // counts as 0.
  CScriptObject* source =
      FindElementByPropertyExcept(work_items, "IID", CValue(operand.AsInt()), stop_id);
  return source ? source->GetProperty("Value").AsDouble() : 0.0;
}

// Puts the digits of a non-negative integer text into `out`, grouped by
// commas in threes from the right when asked.
void AppendGrouped(const std::string& digits, bool commas, std::string& out) {
  for (size_t i = 0; i < digits.size(); ++i) {
    // The commas are placed by the number of digits still to come: "1234567" gets one before the 2
    // and one before the 5. The test for i > 0 keeps "123" from starting with a comma.
    if (commas && i > 0 && (digits.size() - i) % 3 == 0) out += ',';
    out += digits[i];
  }
}

}  // namespace

int32_t GetItemTypeCode(const CValue& type) {
  const char* text = type.AsText();
  for (int32_t code = 0; code <= kItemCalculation; ++code) {
    if (NameEquals(text, kTypeNames[code])) return code;
  }
  // The callers here turn -1 into kErrorUnknownChoice before they store anything in the item.
  return -1;
}

bool IsFlagSet(const CValue& flag) {
  // An integer is a flag by its value, while any other type counts as set as soon as it is not
  // empty, whatever it says.
  return flag.GetType() == CValue::kInt ? flag.AsInt() != 0 : !flag.IsEmpty();
}

const CValue& ResolveInputValue(const char* name, const CNameValueList& parameters) {
  // While a page template is active it alone answers, and the parameters are not asked. The answer
  // is a reference into the page or the parameters and must not be kept beyond them.
  if (CTemplate* page = GetPageTemplate()) return page->ResolveVariable(name);
  return parameters.GetValue(name);
}

bool IsValidDateValue(const CValue& value) {
  return value.GetType() == CValue::kDate && value.AsDate().IsValid();
}

// --- definitions --------------------------------------------------------------------

void SetItemDefinition(CScriptObject* form_items, CScriptObject* item,
                       const CNameValueList& parameters, const CValue& type) {
  // An empty type means that the item keeps the one it has, as when an existing item is edited.
  // The type is checked before the first property is written.
  const int32_t code = GetItemTypeCode(type.IsEmpty() ? item->GetProperty("Type") : type);
  if (code < 0) throw kErrorUnknownChoice;
  if (!type.IsEmpty()) item->SetProperty("Type", type);
  TakeParameters(item, parameters, {"Name", "Comment", "Necessary", "Follow", "Separator"});
  // Tests the stored name, so the parameters have to be taken first.
  if (IsBlank(item->GetProperty("Name").AsText())) throw kErrorBlankText;
  switch (code) {
    case kItemString:
      TakeParameters(item, parameters, {"Size", "Default"});
      break;
    case kItemText:
      TakeParameters(item, parameters, {"Cols", "Rows", "Default"});
      break;
    case kItemBoolean:
      TakeParameters(item, parameters, {"Default"});
      break;
    case kItemDate: {
      TakeParameters(item, parameters, {"Current"});
      // An item that starts with the current date needs no default, so none is asked for and no
      // date is checked.
      if (IsFlagSet(item->GetProperty("Current"))) break;
      const CValue& date = ResolveInputValue("Default", parameters);
      if (!IsValidDateValue(date)) throw kErrorItemDate;
      item->SetProperty("Default", date);
      break;
    }
    case kItemSelect:
      // A Select differs from a Radio only in having a default; the choices are read in the shared
      // part below.
      TakeParameters(item, parameters, {"Default"});
      [[fallthrough]];
    case kItemRadio:
      AddLinesToList(GetValueCollection(ValueList(item, "Items")), parameters.GetValue("Items"));
      break;
    case kItemFile:
      break;
    case kItemNumber:
      TakeNumberParameter(item, "Default", parameters.GetValue("Default"));
      TakeParameters(item, parameters, {"Unit", "Pos", "Right"});
      break;
    case kItemCalculation:
      TakeParameters(item, parameters, {"CalcType", "Hidden", "Unit", "Decimal", "Pos", "Right"});
      if (!IsOperation(item)) {
        CValueCollection* terms = GetValueCollection(ValueList(item, "SumTerms"));
        // The terms are built anew from the request, so saving twice does not double them. Each
        // item of the form has a parameter named by its id: with the items 4, 7 and 9, and "4" and
        // "9" sent as 1, the terms become 4 and 9, in the order of the form.
        terms->RemoveAll();
        ForEachMember(form_items, [&](CScriptObject* other) {
          const int32_t id = other->GetId();
          if (parameters.GetValue(IdName(id).c_str()).AsInt() != 0) terms->Add(CValue(id));
          return true;
        });
        break;
      }
      TakeParameters(item, parameters, {"Operand1", "Operand2", "Operator"});
      // Each side of an operation is either another item or a fixed number. The item goes first,
      // here as in CopyItemToWork and CalculateItem, so the number is read only when no item was
      // chosen.
      if (item->GetProperty("Operand1").IsEmpty()) {
        TakeNumberParameter(item, "Number1", parameters.GetValue("Number1"));
      }
      if (item->GetProperty("Operand2").IsEmpty()) {
        TakeNumberParameter(item, "Number2", parameters.GetValue("Number2"));
      }
      break;
  }
}

// Works in two ways. With a work, the item becomes an entry of that work, with its value and
// "IID". With a null work, one definition is copied into another, formula included, and no input
// is read. The answer is the type code in both cases.
int32_t CopyItemToWork(CScriptObject* item, CScriptObject* definition,
                       const CNameValueList& parameters, CScriptObject* work, bool check) {
  const int32_t code = GetItemTypeCode(definition->GetProperty("Type"));
  if (code < 0) throw kErrorUnknownChoice;
  CopyProperties(item, definition,
                 {"Type", "Name", "Comment", "Necessary", "Follow", "Separator", "Default"});
  const int32_t id = definition->GetId();
  const std::string input = IdName(id);
  const CValue& parameter = parameters.GetValue(input.c_str());
  switch (code) {
    case kItemString:
      CopyProperty(item, definition, "Size");
      break;
    case kItemText:
      CopyProperties(item, definition, {"Cols", "Rows"});
      break;
    case kItemDate:
      CopyProperty(item, definition, "Current");
      break;
    case kItemRadio:
    case kItemSelect: {
      CValueCollection* from = GetValueCollection(definition->GetObject("Items"));
      CValueCollection* to = GetValueCollection(ValueList(item, "Items"));
      // Emptied first, so that copying into an item that already has choices does not add them a
      // second time.
      to->RemoveAll();
      for (int32_t i = 0; from && i < from->GetCount(); ++i) to->Add(from->GetAt(i));
      if (code == kItemSelect && work) item->SetProperty("Default", parameters.GetValue("Default"));
      break;
    }
    case kItemNumber:
      CopyProperties(item, definition, {"Size", "Unit", "Pos", "Right"});
      break;
    case kItemCalculation:
      CopyProperties(item, definition, {"Hidden", "Unit", "Decimal", "Pos", "Right"});
      // An entry of a work gets no formula of its own; CalculateItem reads it from the definition
      // that "IID" names.
      if (work) break;
      CopyProperty(item, definition, "CalcType");
      if (!IsOperation(definition)) {
        CValueCollection* from = GetValueCollection(definition->GetObject("SumTerms"));
        CValueCollection* to = GetValueCollection(ValueList(item, "SumTerms"));
        to->RemoveAll();
        for (int32_t i = 0; from && i < from->GetCount(); ++i) to->Add(from->GetAt(i));
        break;
      }
      CopyProperty(item, definition, "Operator");
      // Copies for each side just the half that is in use. With Operand1 = 8 and Number2 = 0.19
      // these two are copied, and neither Number1 nor Operand2. The operands still hold ids of the
      // old form until RemapCalculationOperands translates them.
      for (const auto& [operand, number] : {std::pair{"Operand1", "Number1"},
                                            std::pair{"Operand2", "Number2"}}) {
        CopyProperty(item, definition,
                     definition->GetProperty(operand).IsEmpty() ? number : operand);
      }
      break;
    default:
      break;
  }
  if (!work) return code;

  switch (code) {
    case kItemDate: {
      const CValue& date = ResolveInputValue(input.c_str(), parameters);
      // Without the check the value is stored as it came, even when it is no valid date.
      if (check && !IsValidDateValue(date)) throw kErrorItemDate;
      item->SetProperty("Value", date);
      break;
    }
    case kItemFile: {
      // For item 12, "WID" = 40 and "File12" = 7 take over file 7 of the earlier work 40. The file
      // is copied, since each work has its own list of files. Any text in the parameter "12"
      // itself leaves the item without that file.
      const CValue& earlier = parameters.GetValue("WID");
      const CValue& kept = parameters.GetValue(("File" + input).c_str());
      if (!earlier.IsEmpty() && !kept.IsEmpty()) {
        if (parameter.IsEmpty()) {
          CScriptObject* copy = CopyWorkFile(work, earlier.AsInt(), kept.AsInt());
          item->SetPropertyInt("Value", copy->GetId());
        }
        break;
      }
      if (const int32_t file_id = AttachUpload(work, id)) item->SetPropertyInt("Value", file_id);
      break;
    }
    case kItemNumber: {
      // A copy, because the check rewrites the number into its plain form; unchecked input is
      // stored as entered.
      CValue value(parameter);
      if (check) CheckNumberValue(value);
      item->SetProperty("Value", value);
      break;
    }
    default:
      item->SetProperty("Value", parameter);
      break;
  }
  // The link back to the definition, by which calculations find both their formula and their
  // operands.
  item->SetPropertyInt("IID", id);
  if (check) RequireValueWhenNecessary(item);
  return code;
}

void SetWorkItemValues(CScriptObject* work, bool check, const CNameValueList& parameters) {
  ForEachMember(work->GetObject("Items"), [&](CScriptObject* item) {
    const int32_t code = GetItemTypeCode(item->GetProperty("Type"));
    if (code < 0) throw kErrorUnknownChoice;
    // Here the inputs are named by the id of the work's own item, while CopyItemToWork names them
    // by the id of the definition, because the work's items do not exist yet at that time.
    const int32_t id = item->GetId();
    const std::string input = IdName(id);
    switch (code) {
      case kItemDate: {
        const CValue& date = ResolveInputValue(input.c_str(), parameters);
        if (!IsValidDateValue(date)) {
          if (check) throw kErrorItemDate;
          // Without the check a missing or bad date keeps the earlier value, and the walk goes on
          // with the next item.
          return true;
        }
        item->SetProperty("Value", date);
        break;
      }
      case kItemFile:
        if (const int32_t file_id = AttachUpload(work, id)) item->SetPropertyInt("Value", file_id);
        break;
      default: {
        CValue value(parameters.GetValue(input.c_str()));
        if (check && code == kItemNumber) CheckNumberValue(value);
        item->SetProperty("Value", value);
        break;
      }
    }
    if (check) RequireValueWhenNecessary(item);
    return true;
  });
}

// --- calculation -----------------------------------------------------------------------

void RecalculateWorkItems(CScriptObject* definitions, CScriptObject* work_items) {
  // The calculated items are worked through in the order of the list. One that uses the result of
  // another gets the new result only when the other stands before it; otherwise it reads the value
  // stored earlier.
  std::vector<int32_t> ids;
  ForEachMember(work_items, [&](CScriptObject* item) {
    const int32_t code = GetItemTypeCode(item->GetProperty("Type"));
    if (code < 0) throw kErrorUnknownChoice;
    if (code == kItemCalculation) ids.push_back(item->GetId());
    return true;
  });
  if (!ids.empty()) CalculateItems(definitions, work_items, ids);
}

void CalculateItems(CScriptObject* definitions, CScriptObject* work_items,
                    const std::vector<int32_t>& ids) {
  CObjectCollection* definition_list = GetObjectCollection(definitions);
  CObjectCollection* items = GetObjectCollection(work_items);
  if (!definition_list || !items) return;
  for (int32_t id : ids) {
    CScriptObject* item = items->Get(id);
    if (!item) continue;
    // An item whose definition is no longer in the form is passed over and keeps its last value.
    CScriptObject* definition = definition_list->Get(item->GetProperty("IID").AsInt());
    if (definition) CalculateItem(work_items, item, definition);
  }
}

void CalculateItem(CScriptObject* work_items, CScriptObject* item, CScriptObject* definition) {
  const int32_t self = item->GetId();
  double result = 0.0;
  // An operation works on two sides, each taken from another item or from the definition's number.
  // With an operand that names an item of value 250, "Multi" and Number2 = 0.19, x is 250, y is
  // 0.19 and the result is 47.5, which is then rounded by "Decimal".
  if (IsOperation(definition)) {
    auto operand = [&](const char* id_name, const char* number_name) {
      const CValue& id = definition->GetProperty(id_name);
      return id.IsEmpty() ? definition->GetProperty(number_name).AsDouble()
                          : OperandValue(work_items, id, self);
    };
    const double x = operand("Operand1", "Number1");
    const double y = operand("Operand2", "Number2");
    const char* op = definition->GetProperty("Operator").AsText();
    if (NameEquals(op, "Plus")) {
      result = x + y;
    } else if (NameEquals(op, "Minus")) {
      result = x - y;
    } else if (NameEquals(op, "Multi")) {
      result = x * y;
    } else if (y == 0.0) {
      // Every operator other than the three above divides. A division by zero has no result, so
      // the earlier value is removed instead of being left as if it were current.
      item->ResetProperty("Value");
      return;
    } else {
      result = x / y;
    }
  } else {
    CValueCollection* terms = GetValueCollection(definition->GetObject("SumTerms"));
    // A sum without a list of terms is an error, while an empty list gives 0.
    if (!terms) throw kErrorObjectNotFound;
    for (int32_t i = 0; i < terms->GetCount(); ++i) {
      result += OperandValue(work_items, terms->GetAt(i), self);
    }
  }
  CValue value;
  SetRoundedNumber(value, result, definition->GetProperty("Decimal").AsInt(), true);
  item->SetProperty("Value", value);
}

int32_t FindMappedId(int32_t old_id, const ItemIdMap& map) {
  // The first pair with that id wins, should a file use an id twice. 0 means that the id is
  // unknown, as for an item that is defined further down.
  for (const auto& [from, to] : map) {
    if (from == old_id) return to;
  }
  return 0;
}

void RemapCalculationOperands(CScriptObject* item, const ItemIdMap& map) {
  if (!IsOperation(item)) {
    CValueCollection* terms = GetValueCollection(item->GetObject("SumTerms"));
    if (!terms) return;
    std::vector<int32_t> old_ids;
    // The old ids are taken out before the list is emptied, as the new ones go into the same list.
    // With the pairs 3 to 21 and 4 to 22, the terms 3 and 4 become 21 and 22. Running this twice
    // on an item would look up ids that are already translated.
    for (int32_t i = 0; i < terms->GetCount(); ++i) old_ids.push_back(terms->GetAt(i).AsInt());
    terms->RemoveAll();
    for (int32_t id : old_ids) terms->Add(CValue(FindMappedId(id, map)));
    return;
  }
  for (const char* name : {"Operand1", "Operand2"}) {
    const CValue& operand = item->GetProperty(name);
    // An empty operand stays empty, so that its fixed number still counts. An unknown one becomes
    // 0, which is not empty and therefore still takes the place of the number.
    if (!operand.IsEmpty()) item->SetPropertyInt(name, FindMappedId(operand.AsInt(), map));
  }
}

// --- display ------------------------------------------------------------------------------

void FormatNumberValue(const CValue& value, int32_t decimals, bool commas, std::string& out) {
  // Values that are no numbers, and doubles that are infinite or not a number, leave the text
  // empty.
  out.clear();
  if (value.GetType() == CValue::kInt) {
    // 64 bits: the magnitude of the smallest int32 does not fit in 32.
    const int64_t number = value.AsInt();
    if (number < 0) out += '-';
    AppendGrouped(std::to_string(number < 0 ? -number : number), commas, out);
    return;
  }
  if (value.GetType() != CValue::kDouble) return;
  const double number = value.AsDouble();
  if (!std::isfinite(number)) return;
  // A negative count asks for as many decimals as the number needs, up to eleven. 2.5 is written
  // as "2.50000000000" and cut back to "2.5"; 3 is cut to "3." and then loses its point.
  if (decimals < 0) {
    out = FormatFixed(number, 11);
    out.erase(out.find_last_not_of('0') + 1);
    if (!out.empty() && out.back() == '.') out.pop_back();
    return;
  }
  // The rounded text is taken apart so that only the whole part is grouped. -1234.5 with two
  // decimals is "-1234.50", which splits into the sign, "1234" and "50" and comes out as
  // "-1,234.50" with commas.
  const std::string text = FormatFixed(number, decimals);
  const bool negative = text[0] == '-';
  const size_t begin = negative ? 1 : 0;
  const size_t point = text.find('.');
  const std::string whole = text.substr(begin, point == std::string::npos ? std::string::npos
                                                                          : point - begin);
  const std::string fraction = point == std::string::npos ? std::string() : text.substr(point + 1);
  const bool zero_fraction = fraction.find_first_not_of('0') == std::string::npos;
  // The sign is dropped when rounding has left nothing but zeros: -0.004 with two decimals is
  // "-0.00" and is shown as "0".
  if (negative && !(zero_fraction && whole.find_first_not_of('0') == std::string::npos)) {
    out += '-';
  }
  AppendGrouped(whole, commas, out);
  // Decimals that are all zero are left out, so 1234 with two decimals is shown as "1,234".
  if (!zero_fraction) {
    out += '.';
    out += fraction;
  }
}

void WorkFlow::ValueToString(const CValue& value, int32_t decimals, bool commas,
                             std::string& out) {
  out.clear();
  // The count of decimals matters for doubles only; an integer is at most grouped.
  if (value.GetType() == CValue::kInt || value.GetType() == CValue::kDouble) {
    FormatNumberValue(value, decimals, commas, out);
  } else {
    out = value.AsText();
  }
}

void WorkFlow::DateCheck(const CDate& first, const CDate& second) {
  // The null year marks a date that was not given. Each date is checked only when it was given,
  // and the order only when both were; two equal dates pass.
  const bool has_first = first.year != CDate::kNullYear;
  const bool has_second = second.year != CDate::kNullYear;
  if (has_first && !first.IsValid()) throw kErrorFirstDate;
  if (has_second && !second.IsValid()) throw kErrorSecondDate;
  if (has_first && has_second && first.Compare(second) > 0) throw kErrorDateOrder;
}

// --- files ------------------------------------------------------------------------------------

CScriptObject* CopyWorkFile(CScriptObject* target, int32_t work_id, int32_t file_id) {
  CScriptObject* work = GetWork(work_id);
  CObjectCollection* files =
      GetObjectCollection(GetChildObject(work, "Files", kInterfaceObjectCollection, nullptr));
  CScriptObject* file = files ? files->Get(file_id) : nullptr;
  // A file that the work does not have is thrown as an error and not answered as null.
  if (!file) throw kErrorObjectNotFound;
  COffice* root = GetRoot();
  CScriptObject* target_files =
      GetChildObject(target, "Files", kInterfaceObjectCollection, "List");
  return CopyFileObject(target_files, file, kModuleName, root->GetFileOperations(),
                        root->GetRequestTime());
}
