#include "modules/workflow/form_file_import.h"

#include <cstddef>

#include "framework/formats/arg_list.h"
#include "modules/workflow/form_file_export.h"
#include "modules/workflow/workflow_errors.h"
#include "modules/workflow/workflow_store.h"
#include "store/base/number_text.h"
#include "store/base/store_errors.h"
#include "store/objects/date_time.h"
#include "store/objects/name_value_list.h"
#include "store/objects/object_collection.h"
#include "store/objects/u_string.h"
#include "store/objects/value.h"
#include "store/records/store_access.h"
#include "store/time/date.h"
#include "store/values/date_parse.h"
#include "store/values/time_stamp.h"
#include "store/values/value_collection.h"

namespace {

CUString Trimmed(const CUString& text) {
  CUString trimmed(text);
  trimmed.TrimLeft();
  trimmed.TrimRight();
  return trimmed;
}

// Leading digits (after an optional sign) as a number; 0 when there are
// none.
int32_t IntOf(const CUString& text) {
  CUString local(text);
  return Atol(local.ToLocal());
}

CValue TextOf(const CUString& text) {
  CValue value;
  value.SetUString(text);
  return value;
}

CValue ParsedOf(const CUString& text) {
  CValue value;
  value.ParseUString(text);
  return value;
}

// A parsed value that becomes a double when it holds a decimal number.
CValue NumberOf(const CUString& text) {
  CValue value = ParsedOf(text);
  if (value.GetType() == CValue::kUString) value.ConvertToDouble();
  return value;
}

bool IsNumber(const CValue& value) {
  return value.GetType() == CValue::kInt || value.GetType() == CValue::kDouble;
}

// A new "Object" at the end of the list.
CScriptObject* AppendRecord(CScriptObject* list) {
  CScriptObject* record = CreateObjectIn("Object", list);
  if (!GetObjectCollection(list)->Add(record)) throw kErrorObjectNotCreated;
  return record;
}

CScriptObject* ChildList(CScriptObject* record, const char* name) {
  return GetChildObject(record, name, kInterfaceObjectCollection, "List");
}

CValueCollection* ChildValues(CScriptObject* record, const char* name) {
  return GetValueCollection(GetChildObject(record, name, kInterfaceValueCollection, "Items"));
}

// A default member of the step, unless the id names nobody of the office
// (0 stands for a member left out and is kept).
void AddMember(CScriptObject* step, int32_t user_id) {
  if (user_id != 0 && !FindOfficeUser(user_id)) return;
  AppendRecord(ChildList(step, "Members"))->SetPropertyInt("Default", user_id);
}

// "MakeTime" and "TimeStamp": a date and time in the orders of the flags,
// taken in the server zone. A text that is no such moment sets nothing.
void SetTimeStampField(CScriptObject* record, const char* name, const CUString& text,
                       int32_t date_flags) {
  CDateTime moment;
  if (!ParseDateTimeOrderU(text, moment, date_flags)) return;
  CTimeStamp stamp;
  if (!stamp.Set(moment.date.year, moment.date.month, moment.date.day, moment.time.hour,
                 moment.time.minute, moment.time.second)) {
    return;
  }
  record->SetPropertyTimeStamp(name, stamp.GetSeconds());
}

CScriptObject* FindFolderNamed(const CUString& name) {
  CScriptObject* found = nullptr;
  ForEachMember(GetFormFolderList(), [&](CScriptObject* folder) {
    if (folder->GetProperty("Name").AsUString().Compare(name) == 0) found = folder;
    return found == nullptr;
  });
  return found;
}

// The line ran out before the field: what was read so far stands.
constexpr int32_t kLineEnded = -1;

// How an item line's field is read.
enum class FieldKind {
  kSize,           // "String" Size: 1..99, else 20
  kParsed,         // a value as the request parses it
  kText,           // a wide text, also when empty
  kFlag,           // true when not empty
  kSeparator,      // a wide text, only when not empty
  kDateDefault,    // empty: "Current"; else a date in the file's order
  kChoices,        // a count, then that many texts into "Items"
  kHeadedText,     // a text of the headed layout only
  kNumberDefault,  // stored only as an int or a double
  kDecimal,        // 0, 1 or 2 as parsed, else 0; always 0 in the plain layout
  kCalcKind,       // "Operation" or "Sum", then the fields of that kind
  kOperand,        // an item id of the file, mapped to the new item
  kCalcNumber,     // a number, when not empty
  kSumTerms,       // a count, then that many mapped item ids into "SumTerms"
};

struct FieldStep {
  FieldKind kind;
  const char* name;
};

constexpr FieldStep kStringFields[] = {
    {FieldKind::kSize, "Size"},      {FieldKind::kText, "Default"},
    {FieldKind::kText, "Comment"},   {FieldKind::kFlag, "Necessary"},
    {FieldKind::kFlag, "Follow"},    {FieldKind::kSeparator, "Separator"}};
constexpr FieldStep kTextFields[] = {
    {FieldKind::kParsed, "Cols"},  {FieldKind::kParsed, "Rows"},
    {FieldKind::kText, "Default"}, {FieldKind::kText, "Comment"},
    {FieldKind::kFlag, "Necessary"}, {FieldKind::kFlag, "Follow"},
    {FieldKind::kSeparator, "Separator"}};
constexpr FieldStep kDateFields[] = {
    {FieldKind::kDateDefault, "Default"}, {FieldKind::kText, "Comment"},
    {FieldKind::kFlag, "Necessary"},      {FieldKind::kFlag, "Follow"},
    {FieldKind::kSeparator, "Separator"}};
constexpr FieldStep kBooleanFields[] = {
    {FieldKind::kFlag, "Default"}, {FieldKind::kText, "Comment"},
    {FieldKind::kFlag, "Follow"},  {FieldKind::kSeparator, "Separator"}};
constexpr FieldStep kRadioFields[] = {
    {FieldKind::kChoices, "Items"}, {FieldKind::kText, "Comment"},
    {FieldKind::kFlag, "Follow"},   {FieldKind::kSeparator, "Separator"}};
constexpr FieldStep kSelectFields[] = {
    {FieldKind::kChoices, "Items"},   {FieldKind::kHeadedText, "Default"},
    {FieldKind::kText, "Comment"},    {FieldKind::kFlag, "Necessary"},
    {FieldKind::kFlag, "Follow"},     {FieldKind::kSeparator, "Separator"}};
constexpr FieldStep kFileFields[] = {
    {FieldKind::kText, "Comment"}, {FieldKind::kFlag, "Necessary"},
    {FieldKind::kFlag, "Follow"},  {FieldKind::kSeparator, "Separator"}};
constexpr FieldStep kNumberFields[] = {
    {FieldKind::kNumberDefault, "Default"}, {FieldKind::kText, "Unit"},
    {FieldKind::kFlag, "Pos"},              {FieldKind::kText, "Comment"},
    {FieldKind::kFlag, "Right"},            {FieldKind::kFlag, "Necessary"},
    {FieldKind::kFlag, "Follow"},           {FieldKind::kSeparator, "Separator"}};
constexpr FieldStep kCalculationFields[] = {
    {FieldKind::kText, "Unit"},        {FieldKind::kFlag, "Pos"},
    {FieldKind::kDecimal, "Decimal"},  {FieldKind::kText, "Comment"},
    {FieldKind::kCalcKind, "CalcType"}, {FieldKind::kFlag, "Right"},
    {FieldKind::kFlag, "Hidden"},      {FieldKind::kFlag, "Follow"},
    {FieldKind::kSeparator, "Separator"}};
constexpr FieldStep kOperationFields[] = {
    {FieldKind::kOperand, "Operand1"}, {FieldKind::kCalcNumber, "Number1"},
    {FieldKind::kText, "Operator"},    {FieldKind::kOperand, "Operand2"},
    {FieldKind::kCalcNumber, "Number2"}};
constexpr FieldStep kSumFields[] = {{FieldKind::kSumTerms, "SumTerms"}};

struct FieldSteps {
  const FieldStep* steps;
  size_t count;
};

template <size_t N>
constexpr FieldSteps StepsOf(const FieldStep (&steps)[N]) {
  return {steps, N};
}

// The fields of each item type, by type code.
constexpr FieldSteps kItemFields[] = {
    StepsOf(kStringFields), StepsOf(kTextFields),   StepsOf(kDateFields),
    StepsOf(kBooleanFields), StepsOf(kRadioFields), StepsOf(kSelectFields),
    StepsOf(kFileFields),   StepsOf(kNumberFields), StepsOf(kCalculationFields)};

constexpr int32_t kDefaultStringSize = 20;
constexpr int32_t kMaxStringSize = 99;

}  // namespace

// The fields of one line, walked from the first.
class CFormFileLine {
 public:
  explicit CFormFileLine(const CArgList& row) : row_(row) {}

  int32_t GetCount() const { return row_.GetCount(); }
  bool AtEnd() const { return position_ >= row_.GetCount(); }
  // The next field as it stands (the empty text past the end).
  const CUString& NextRaw() { return CArgList::NextArg(row_, position_); }
  // The next field without its leading and trailing blanks.
  CUString Next() { return Trimmed(NextRaw()); }
  // Whether a field after the first holds more than blanks.
  bool HasTextAfterFirst() const {
    int32_t position = 1;
    while (position < row_.GetCount()) {
      if (!Trimmed(CArgList::NextArg(row_, position)).IsEmpty()) return true;
    }
    return false;
  }

 private:
  const CArgList& row_;
  int32_t position_ = 0;
};

namespace {

// Reads the type's fields of one item line into the item.
class ItemFieldReader {
 public:
  ItemFieldReader(CFormFileLine& line, CScriptObject* item, bool headed, int32_t date_flags,
                  const ItemIdMap& id_map)
      : line_(line), item_(item), headed_(headed), date_flags_(date_flags), id_map_(id_map) {}

  // 0 when the line was read (also when it ended early), else its error.
  int32_t Read(FieldSteps fields) {
    const int32_t result = ReadSteps(fields);
    return result == kLineEnded ? 0 : result;
  }

 private:
  static bool ReadsNoField(const FieldStep& step, bool headed) {
    return (step.kind == FieldKind::kHeadedText || step.kind == FieldKind::kDecimal) && !headed;
  }

  int32_t ReadSteps(FieldSteps fields) {
    for (size_t i = 0; i < fields.count; ++i) {
      const FieldStep& step = fields.steps[i];
      if (ReadsNoField(step, headed_)) {
        if (step.kind == FieldKind::kDecimal) item_->SetPropertyInt(step.name, 0);
        continue;
      }
      if (line_.AtEnd()) return kLineEnded;
      const int32_t result = ReadField(step);
      if (result != 0) return result;
    }
    return 0;
  }

  int32_t ReadField(const FieldStep& step) {
    const CUString text = line_.Next();
    switch (step.kind) {
      case FieldKind::kSize: {
        const int32_t size = IntOf(text);
        item_->SetPropertyInt(step.name, size < 1 || size > kMaxStringSize ? kDefaultStringSize
                                                                          : size);
        return 0;
      }
      case FieldKind::kParsed:
        item_->SetProperty(step.name, ParsedOf(text));
        return 0;
      case FieldKind::kText:
      case FieldKind::kHeadedText:
        item_->SetProperty(step.name, TextOf(text));
        return 0;
      case FieldKind::kFlag:
        if (!text.IsEmpty()) item_->SetProperty(step.name, CValue::True);
        return 0;
      case FieldKind::kSeparator:
        if (!text.IsEmpty()) item_->SetProperty(step.name, TextOf(text));
        return 0;
      case FieldKind::kDateDefault:
        return ReadDateDefault(step.name, text);
      case FieldKind::kChoices:
        return ReadList(step.name, text, false);
      case FieldKind::kNumberDefault: {
        const CValue number = NumberOf(text);
        if (IsNumber(number)) item_->SetProperty(step.name, number);
        return 0;
      }
      case FieldKind::kDecimal: {
        const CValue decimal = ParsedOf(text);
        const int32_t places = decimal.AsInt();
        if (places >= 0 && places <= 2) {
          item_->SetProperty(step.name, decimal);
        } else {
          item_->SetPropertyInt(step.name, 0);
        }
        return 0;
      }
      case FieldKind::kCalcKind:
        return ReadCalculationKind(step.name, text);
      case FieldKind::kOperand:
        if (!text.IsEmpty()) item_->SetPropertyInt(step.name, FindMappedId(IntOf(text), id_map_));
        return 0;
      case FieldKind::kCalcNumber:
        if (!text.IsEmpty()) item_->SetProperty(step.name, NumberOf(text));
        return 0;
      case FieldKind::kSumTerms:
        return ReadList(step.name, text, true);
    }
    return 0;
  }

  int32_t ReadDateDefault(const char* name, const CUString& text) {
    if (text.IsEmpty()) {
      item_->SetProperty("Current", CValue::True);
      return 0;
    }
    CDate date;
    if (!ParseDateOrderU(text, date, date_flags_)) return kErrorItemDate;
    item_->SetPropertyDate(name, date);
    item_->SetProperty("Current", CValue::False);
    return 0;
  }

  // A count and as many fields: choices as texts, or sum terms as the new
  // ids of the items they name. The count only bounds the walk.
  int32_t ReadList(const char* name, const CUString& count_text, bool item_ids) {
    const int32_t count = IntOf(count_text);
    CValueCollection* list = ChildValues(item_, name);
    for (int32_t i = 0; i < count; ++i) {
      if (line_.AtEnd()) return kErrorImportCount;
      const CUString text = line_.Next();
      if (item_ids) {
        list->Add(CValue(FindMappedId(IntOf(text), id_map_)));
      } else {
        list->Add(TextOf(text));
      }
    }
    return 0;
  }

  int32_t ReadCalculationKind(const char* name, const CUString& kind) {
    FieldSteps fields{};
    if (kind.CompareNoCase(u"Operation") == 0) {
      fields = StepsOf(kOperationFields);
    } else if (kind.CompareNoCase(u"Sum") == 0) {
      fields = StepsOf(kSumFields);
    } else {
      return kErrorImportFailed;
    }
    item_->SetProperty(name, TextOf(kind));
    return ReadSteps(fields);
  }

  CFormFileLine& line_;
  CScriptObject* item_;
  bool headed_;
  int32_t date_flags_;
  const ItemIdMap& id_map_;
};

}  // namespace

// --- the import ---------------------------------------------------------------------

int32_t CFormImport::ImportFormCSV() {
  RequireManager();
  line_count_ = 0;
  layout_ = kLayoutUnset;
  items_section_ = false;
  decision_seen_ = false;
  id_map_.clear();
  form_id_ = AppendRecord(GetFormList())->GetId();
  return form_id_;
}

int32_t CFormImport::ImportFormCsvLine(CArgList& fields, void* data) {
  return static_cast<CFormImport*>(data)->ImportLine(fields);
}

int32_t CFormImport::ImportLine(const CArgList& fields) {
  ++line_count_;
  CFormFileLine line(fields);
  if (line_count_ == 1) {
    CFormFileLine header(fields);
    if (header.NextRaw().Compare(CUString::FromLocal(kFormFileVersion)) == 0) {
      layout_ = line.HasTextAfterFirst() ? kLayoutPlain : kLayoutHeaded;
      return 0;
    }
    if (fields.GetCount() != 7) return kErrorImportFailed;
    layout_ = kLayoutPlain;
  }
  const int32_t date_flags = parameters_.GetValue("DateParseFormat").AsInt();
  switch (layout_) {
    case kLayoutHeaded:
      return ImportFormDefinition(line, date_flags);
    case kLayoutPlain:
      return ImportRouteTitle(line, date_flags);
    default:
      return kErrorImportFailed;
  }
}

CScriptObject* CFormImport::FindForm() const {
  CObjectCollection* forms = GetObjectCollection(GetFormList());
  return forms && forms->Contains(form_id_) ? forms->Get(form_id_) : nullptr;
}

int32_t CFormImport::ImportFormDefinition(CFormFileLine& line, int32_t date_flags) {
  CScriptObject* form = FindForm();
  if (!form) return kErrorObjectNotCreated;
  if (line_count_ == 2) return ImportFormLine(line, form, date_flags);
  if (line_count_ == 3) {
    if (line.AtEnd()) return 0;
    form->SetProperty("SubjectDefault", TextOf(line.Next()));
    if (line.AtEnd()) return 0;
    form->SetProperty("SubjectComment", TextOf(line.Next()));
    if (!line.Next().IsEmpty()) form->SetProperty("SubjectNecessary", CValue::True);
    return 0;
  }
  if (items_section_) return ImportFormItem(line, form, date_flags);
  CFormFileLine marker(line);
  if (marker.NextRaw().Compare(CUString::FromLocal(kFormFileItemsLabel)) == 0 &&
      !line.HasTextAfterFirst()) {
    items_section_ = true;
    return 0;
  }
  return ImportStepLine(line, form);
}

int32_t CFormImport::ImportFormLine(CFormFileLine& line, CScriptObject* form,
                                    int32_t date_flags) {
  const CUString name = line.Next();
  if (name.IsEmpty()) return kErrorBlankText;
  form->SetProperty("Name", TextOf(name));
  if (line.AtEnd()) return 0;
  if (CScriptObject* folder = FindFolderNamed(line.Next())) SetFormFolder(form, folder->GetId());
  if (line.AtEnd()) return 0;
  form->SetProperty("Explain", TextOf(line.Next()));
  if (layout_ == kLayoutHeaded) {
    if (line.AtEnd()) return 0;
    form->SetProperty("Detail", TextOf(line.Next()));
  }
  if (line.AtEnd()) return 0;
  form->SetPropertyInt("MakeUID", IntOf(line.Next()));
  if (line.AtEnd()) return 0;
  SetTimeStampField(form, "MakeTime", line.Next(), date_flags);
  if (line.AtEnd()) return 0;
  form->SetPropertyInt("RenewUID", IntOf(line.Next()));
  if (line.AtEnd()) return 0;
  SetTimeStampField(form, "TimeStamp", line.Next(), date_flags);
  return 0;
}

int32_t CFormImport::ImportStepLine(CFormFileLine& line, CScriptObject* form) {
  const CUString name = line.Next();
  if (name.IsEmpty()) return kErrorBlankText;
  int32_t decision = 0;
  int32_t parallel_type = 0;
  switch (IntOf(line.Next())) {
    case kStepCodeDecision:
      // Only the first decision line makes the decision step; a later one
      // is a serial step.
      if (!decision_seen_) decision = 1;
      decision_seen_ = true;
      break;
    case kStepCodeParallel:
      parallel_type = 1;
      break;
    case kStepCodeConfirm:
      parallel_type = 4;
      break;
    default:
      // Serial steps after the decision step confirm only.
      if (decision_seen_) parallel_type = 4;
      break;
  }
  CScriptObject* step = AppendRecord(ChildList(form, "Titles"));
  step->SetProperty("Name", TextOf(name));
  step->SetPropertyInt("Decision", decision);
  step->SetPropertyInt("ParallelType", parallel_type);
  while (!line.AtEnd()) {
    const CUString member = line.Next();
    if (!member.IsEmpty()) AddMember(step, IntOf(member));
  }
  return 0;
}

int32_t CFormImport::ImportRouteTitle(CFormFileLine& line, int32_t date_flags) {
  CScriptObject* form = FindForm();
  if (!form) return kErrorObjectNotCreated;
  if (line_count_ == 1) return ImportFormLine(line, form, date_flags);
  if (line_count_ > 2) return ImportFormItem(line, form, date_flags);
  CScriptObject* steps = nullptr;
  while (!line.AtEnd()) {
    const CUString name = line.Next();
    const CUString member = line.Next();
    if (name.IsEmpty()) continue;
    if (!steps) steps = ChildList(form, "Titles");
    CScriptObject* step = AppendRecord(steps);
    step->SetProperty("Name", TextOf(name));
    step->SetPropertyInt("ParallelType", 0);
    if (!member.IsEmpty()) AddMember(step, IntOf(member));
  }
  // The last step of the route decides.
  CObjectCollection* titles = GetObjectCollection(form->GetObject("Titles"));
  if (CScriptObject* last = titles ? titles->GetTail() : nullptr) {
    last->SetPropertyInt("Decision", 1);
  }
  return 0;
}

int32_t CFormImport::ImportFormItem(CFormFileLine& line, CScriptObject* form,
                                    int32_t date_flags) {
  if (line.GetCount() < 3) return kErrorImportFailed;
  const int32_t file_id = IntOf(line.Next());
  const CUString name = line.Next();
  if (name.IsEmpty()) return kErrorBlankText;
  const CValue type = TextOf(line.Next());
  const int32_t code = GetItemTypeCode(type);
  if (code < 0) return kErrorImportItemType;

  CScriptObject* item = AppendRecord(ChildList(form, "Items"));
  if (file_id != 0) id_map_.emplace_back(file_id, item->GetId());
  item->SetProperty("Name", TextOf(name));
  item->SetProperty("Type", type);
  ItemFieldReader reader(line, item, layout_ == kLayoutHeaded, date_flags, id_map_);
  return reader.Read(kItemFields[code]);
}
