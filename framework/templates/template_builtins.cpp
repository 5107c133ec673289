// What a template line offers beyond its statements: the built-in list
// operations of a method call on collections, maps and records, the
// generic call of an object's Invoke, the option lists of "options" and
// the preformatted text of "view".
#include <cstdint>
#include <string>

#include "framework/cgi/cgi_environment.h"
#include "framework/cgi/cgi_request.h"
#include "framework/formats/text_lines.h"
#include "framework/output/html_output.h"
#include "framework/output/view_text.h"
#include "framework/templates/statement.h"
#include "framework/templates/template.h"
#include "framework/templates/template_host.h"
#include "platform/files/standard_output.h"
#include "store/base/number_text.h"
#include "store/objects/map_index.h"
#include "store/objects/object_collection.h"
#include "store/objects/script_object.h"
#include "store/objects/u_string.h"
#include "store/objects/value.h"
#include "store/records/record.h"
#include "store/values/value_collection.h"
#include "store/values/value_list.h"

namespace {

bool Is(const std::string& name, const char* word) { return NameEquals(name.c_str(), word); }

// Tests what a template may put into a collection or a map. Null or an object without this
// interface fails; the callers then add nothing but still count the call as handled.
bool IsStoredObject(CScriptObject* object) {
  return object != nullptr && object->GetInterface(kInterfaceStoredObject) != nullptr;
}

const CValue& Truth(bool yes) { return yes ? CValue::True : CValue::False; }

// The unit words of hour and minute lists, in the current locale's encoding.
std::string LocalText(const char16_t* text) {
  CUString unit = CUString::FromUTF16(text);
  return unit.ToLocal();
}

constexpr const char* kMonthAbbreviations[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                               "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

}  // namespace

// --- method calls ----------------------------------------------------------------

const CValue& CStatement::InvokeMethod(CTemplate& page, CScriptObject* object,
                                       const std::string& name, int32_t first_argument) {
  // Null is the result of a built-in that has nothing to answer, such as Add. False from
  // InvokeBuiltin means that nothing was done and the object's own Invoke gets the call.
  const CValue* result = &CValue::Null;
  if (InvokeBuiltin(page, object, name, first_argument, &result)) return *result;
  return InvokeGeneric(page, object, name, first_argument);
}

// The argument count and the interfaces the object offers pick the operation. object must not be
// null, as it is asked for its interfaces at once.
bool CStatement::InvokeBuiltin(CTemplate& page, CScriptObject* object, const std::string& name,
                               int32_t first_argument, const CValue** result) {
  const int32_t count = tokens_->GetCount() - first_argument;
  auto* values = static_cast<CValueCollection*>(object->GetInterface(kInterfaceValueCollection));
  CRecord* record = AsRecord(object);
  auto* members =
      static_cast<CObjectCollection*>(object->GetInterface(kInterfaceObjectCollection));
  auto* map = static_cast<CMapIndex*>(object->GetInterface(kInterfaceMapIndex));
  // Arguments are put into first and second because a reference from the page holds only until the
  // next resolution, and some calls need two values at once.
  auto value_of = [&](int32_t n, CValue& out) {
    EvaluateArgument(page, tokens_->GetToken(first_argument + n), out);
  };
  auto int_of = [&](int32_t n) { return IntOfToken(page, first_argument + n); };
  // For an argument that names an object: the token is a $ reference, and its first byte is
  // dropped before the name is resolved.
  auto object_of = [&](int32_t n) -> CScriptObject* {
    const std::string& token = tokens_->GetToken(first_argument + n);
    return token.empty() ? nullptr : page.ResolveObject(token.c_str() + 1);
  };
  CValue first;
  CValue second;

  if (count == 0) {
    // RemoveAll tries the interfaces in another order than the calls with one argument: here a
    // record comes before an object collection and a map.
    if (Is(name, "RemoveAll")) {
      if (values != nullptr) {
        values->RemoveAll();
      } else if (record != nullptr) {
        record->RemoveAllFields();
      } else if (members != nullptr) {
        members->RemoveAll();
      } else if (map != nullptr) {
        map->RemoveAll();
      } else {
        return false;
      }
      return true;
    }
    if (members == nullptr) return false;
    if (Is(name, "RemoveHead")) {
      members->RemoveHead();
    } else if (Is(name, "RemoveTail")) {
      members->RemoveTail();
    } else if (Is(name, "GetHead") || Is(name, "GetTail")) {
      CScriptObject* end = Is(name, "GetHead") ? members->GetHead() : members->GetTail();
      // The result stays Null when the collection has no such member.
      if (end != nullptr) {
        CValue::Result.SetObjectRef(end);
        *result = &CValue::Result;
      }
    } else {
      return false;
    }
    return true;
  }

  if (count == 1) {
    // The first of the interfaces 3, 5, 7, 4 that the object offers decides;
    // a name it does not know goes to the object's own Invoke.
    if (values != nullptr) {
      if (Is(name, "Add")) {
        value_of(0, first);
        values->Add(first);
      } else if (Is(name, "Set")) {
        value_of(0, first);
        AddLinesToList(values, first);
      } else if (Is(name, "Remove")) {
        values->RemoveAt(int_of(0));
      } else if (Is(name, "RemoveValue")) {
        value_of(0, first);
        values->RemoveValue(first);
      } else if (Is(name, "Contains")) {
        value_of(0, first);
        *result = &Truth(values->Contains(first));
      } else {
        return false;
      }
      return true;
    }
    if (members != nullptr) {
      // Only the adding calls take an object; Remove, Contains and the Order calls take an
      // integer, so a $ reference there is read as a number.
      if (Is(name, "Add") || Is(name, "AddTail") || Is(name, "AddHead")) {
        CScriptObject* member = object_of(0);
        if (!IsStoredObject(member)) return true;
        if (Is(name, "Add")) {
          members->Add(member);
        } else if (Is(name, "AddTail")) {
          members->AddTail(member);
        } else {
          members->AddHead(member);
        }
      } else if (Is(name, "Remove")) {
        members->Remove(int_of(0));
      } else if (Is(name, "Contains")) {
        *result = &Truth(members->Contains(int_of(0)));
      } else if (Is(name, "OrderUp")) {
        members->OrderUp(int_of(0));
      } else if (Is(name, "OrderDown")) {
        members->OrderDown(int_of(0));
      } else if (Is(name, "OrderTop")) {
        members->OrderTop(int_of(0));
      } else if (Is(name, "OrderBottom")) {
        members->OrderBottom(int_of(0));
      } else {
        return false;
      }
      return true;
    }
    if (map != nullptr) {
      if (!Is(name, "Remove")) return false;
      value_of(0, first);
      map->RemoveKey(first);
      return true;
    }
    if (record != nullptr) {
      if (!Is(name, "Remove")) return false;
      record->RemoveField(int_of(0));
      return true;
    }
    return false;
  }

  if (count == 2) {
    if (map != nullptr) {
      // A map takes no other two-argument call, not even its own Invoke.
      if (Is(name, "Put")) {
        value_of(0, first);
        CScriptObject* member = object_of(1);
        if (IsStoredObject(member)) map->Add(first, member);
      } else if (Is(name, "Remove")) {
        value_of(0, first);
        map->Remove(first, int_of(1));
      }
      return true;
    }
    // The first argument is the integer that selects the field, the second its value: Put 3 $x
    // sets field 3 to what $x stands for.
    if (record != nullptr && Is(name, "Put")) {
      value_of(1, second);
      record->SetField(int_of(0), second);
      return true;
    }
    return false;
  }

  // The arguments are the old key, an integer and the new key; each key is evaluated into a value
  // of its own before ChangeKey runs.
  if (count == 3 && map != nullptr && Is(name, "Rehash")) {
    value_of(0, first);
    value_of(2, second);
    map->ChangeKey(first, int_of(1), second);
    return true;
  }
  return false;
}

// Passes the arguments, evaluated in order, as one list. The answer is in the shared Result, which
// the next resolution may overwrite.
const CValue& CStatement::InvokeGeneric(CTemplate& page, CScriptObject* object,
                                        const std::string& name, int32_t first_argument) {
  CValueList arguments;
  for (int32_t i = first_argument; i < tokens_->GetCount(); ++i) {
    CValue value;
    EvaluateArgument(page, tokens_->GetToken(i), value);
    arguments.Add(value);
  }
  const CValue& result = object->Invoke(name.c_str(), &arguments);
  // The result may live in the argument list, which goes now.
  if (&result != &CTemplate::Result) CTemplate::Result = result;
  return CTemplate::Result;
}

// --- options ---------------------------------------------------------------------

void CStatement::RunOptions(CTemplate& page) {
  // In the range form, such as options $h in 0 to 23, token 5 is the upper bound; the list forms
  // end at token 3 or before, so an empty token 5 tells them apart.
  if (tokens_->GetToken(5).empty()) {
    RunOptionList(page);
  } else {
    RunOptionRange(page);
  }
}

void CStatement::RunOptionList(CTemplate& page) {
  platform::OutputWriter& out = platform::StandardOutput();
  std::string selected;
  bool has_selected = false;
  int32_t select_all = 0;
  CScriptObject* source = nullptr;
  if (!tokens_->GetToken(3).empty()) {
    // 'options sel in $source
    if (!TokenEquals(tokens_->GetToken(2), "in")) return;
    // Copied as text at once, because resolving the source next may replace the value this refers
    // to.
    selected = page.EvaluateToken(tokens_->GetToken(1)).AsText();
    has_selected = true;
    source = page.ResolveObject(tokens_->GetToken(3).c_str() + 1);
  } else {
    // 'options $source [all]
    if (!IsReferenceToken(tokens_->GetToken(1))) return;
    source = page.ResolveObject(tokens_->GetToken(1).c_str() + 1);
    select_all = IntOfToken(page, 2);
  }
  if (source == nullptr) return;
  // Plain values are compared as text. Their options carry no value attribute, so a browser sends
  // the text shown.
  if (CValueCollection* values = GetValueCollection(source)) {
    CValueEnumerator* walk = values->GetEnumerator();
    while (walk != nullptr && walk->HasNext()) {
      std::string text = walk->Next().AsText();
      bool chosen = (has_selected && text == selected) || select_all != 0;
      out.Write(chosen ? "<option selected>" : "<option>");
      HtmlEscape(text);
      out.Write("\n");
    }
    return;
  }
  CObjectCollection* members = GetObjectCollection(source);
  if (members == nullptr) return;
  // Members are matched by id. Without a selection the text is empty and its number means nothing,
  // which is why has_selected is tested along with it.
  int32_t selected_id = Atol(selected.c_str());
  CObjectEnumerator* walk = members->GetEnumerator();
  while (walk != nullptr && walk->HasNext()) {
    CScriptObject* member = walk->Next();
    if (member == nullptr) continue;
    int32_t id = member->GetId();
    bool chosen = (has_selected && id == selected_id) || select_all != 0;
    out.Printf("<option value=%d%s", id, chosen ? " selected>" : ">");
    std::string name = member->GetProperty("Name").AsText();
    HtmlEscape(name);
    out.Write("\n");
  }
}

void CStatement::RunOptionRange(CTemplate& page) {
  // 'options sel in from to to [unit u] [step n] [top]
  if (!TokenEquals(tokens_->GetToken(2), "in") || !TokenEquals(tokens_->GetToken(4), "to")) {
    return;
  }
  platform::OutputWriter& out = platform::StandardOutput();
  // chosen refers to a value the page may replace when IntOfToken resolves the bounds, so its type
  // and number are taken first. Only an integer value selects: the text 7 does not.
  const CValue& chosen = page.EvaluateToken(tokens_->GetToken(1));
  const bool has_selected = chosen.GetType() == CValue::kInt;
  const int64_t selected = has_selected ? chosen.AsInt() : 0;
  int64_t from = IntOfToken(page, 3);
  const int64_t to = IntOfToken(page, 5);

  int32_t unit_at = 0;
  int32_t step_at = 0;
  bool top = false;
  for (int32_t i = 6; i <= 9; ++i) {
    const std::string& token = tokens_->GetToken(i);
    if (unit_at == 0 && TokenEquals(token, "unit")) {
      unit_at = i;
    } else if (step_at == 0 && TokenEquals(token, "step")) {
      step_at = i;
    } else if (has_selected && TokenEquals(token, "top")) {
      top = true;
    }
  }
  const std::string unit = unit_at != 0 ? tokens_->GetToken(unit_at + 1) : std::string();
  int64_t step = 1;
  // An absent step, or one below 1, counts as 1; zero or less would keep the loop below from ever
  // passing the upper bound.
  if (step_at != 0 && !tokens_->GetToken(step_at + 1).empty()) {
    int64_t asked = IntOfToken(page, step_at + 1);
    if (asked >= 1) step = asked;
  }

  // The unit picks the form. For 7, the hour word gives 7 and the word, the minute word gives 07
  // and the word, _Month gives Jul, _00 gives 07 alone, and any other unit gives 7 followed by
  // that unit.
  enum class Kind { kPlain, kHours, kZeroPadded, kMonths, kZeroPaddedBare };
  Kind kind = Kind::kPlain;
  bool empty_choice = false;
  int64_t fill = 0;
  if (!unit.empty()) {
    if (unit == LocalText(u"\u6642")) {  // hour
      kind = Kind::kHours;
      // For hours 0 to 23 the loop writes 24 options and the filling at the end adds four, 28 in
      // all. When -1 asks for the empty choice, 24 hours, that choice and three blanks make 28
      // again, which is why fill is then 27.
      fill = 28;
      if (from == -1) {
        from = 0;
        empty_choice = true;
        fill = 27;
      }
    } else if (unit == LocalText(u"\u5206")) {  // minute
      kind = Kind::kZeroPadded;
    } else if (TokenEquals(unit, "_Month")) {
      kind = Kind::kMonths;
    } else if (TokenEquals(unit, "_00")) {
      kind = Kind::kZeroPaddedBare;
    }
  }
  const bool has_unit = !unit.empty();

  // With 7 selected the list opens with 7, then -- with the value 7 as well, then the range. No
  // option is marked: in a drop-down list a browser then shows the first one.
  if (top) {
    if (has_unit) {
      out.Printf("<option value=%lld>%lld", static_cast<long long>(selected),
                 static_cast<long long>(selected));
      out.Write(unit);
    } else {
      out.Printf("<option>%lld", static_cast<long long>(selected));
    }
    out.Printf("\n<option value=%lld>--\n", static_cast<long long>(selected));
  }
  // 64-bit, so that a bound of INT32_MAX ends the list.
  for (int64_t i = from; i <= to; i += step) {
    // The empty choice stands right before 8, so a list whose range or step passes over 8 has
    // none. It is marked as selected when there is no integer selection.
    if (kind == Kind::kHours && empty_choice && i == 8) {
      out.Write(has_selected ? "<option value=\"\">--" : "<option value=\"\" selected>--");
      out.Write(unit);
      out.Write("\n");
    }
    const bool is_selected = has_selected && i == selected && !top;
    // With a unit the text shown can differ from the number, so the number goes into the value
    // attribute; without one the text itself is sent.
    if (has_unit) {
      out.Printf("<option value=%lld%s", static_cast<long long>(i),
                 is_selected ? " selected>" : ">");
    } else {
      out.Write(is_selected ? "<option selected>" : "<option>");
    }
    switch (kind) {
      case Kind::kMonths:
        // A number outside 1 to 12 still gets its option and value, with no text; the test also
        // keeps the index inside the table.
        if (i >= 1 && i <= 12) out.Write(kMonthAbbreviations[i - 1]);
        break;
      case Kind::kZeroPadded:
      case Kind::kZeroPaddedBare:
        if (i < 10) out.Write("0");
        out.Printf("%lld", static_cast<long long>(i));
        break;
      default:
        out.Printf("%lld", static_cast<long long>(i));
        break;
    }
    if (kind != Kind::kMonths && kind != Kind::kZeroPaddedBare) out.Write(unit);
    out.Write("\n");
  }
  // Hour lists keep a fixed length.
  if (kind == Kind::kHours) {
    for (int64_t i = to + 1; i < fill; ++i) out.Write("<option>\n");
  }
}

// --- view ------------------------------------------------------------------------

void CStatement::RunView(CTemplate& page) {
  platform::OutputWriter& out = platform::StandardOutput();
  // Larger type needs a second argument that reads as 0 and a root object to take the request
  // from; with no root the browser is not asked about.
  const bool large = IntOfToken(page, 2) == 0 && page.GetRoot() != nullptr &&
                     IsMSIEBrowser(page.GetRoot()->GetRequest());
  std::string text = page.EvaluateToken(tokens_->GetToken(1)).AsText();
  out.Write(large ? "<tt><font size=+1>" : "<tt>");
  WriteViewText(text.c_str());
  out.Write(large ? "</font></tt>" : "</tt>");
}
