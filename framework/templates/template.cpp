/*
 * Parses a template into the root block, runs its nodes in order and resolves the "$" names they
 * use. Load has to come before Render, and SetRequestObjects before any run that needs the footer
 * or the system object. Plain variables live in the request parameters, object variables in a list
 * of their own; dotted names are followed from object to object until a property or a value to
 * format is left. Several lookups return a reference to shared storage (Result, literal_), so a
 * caller must copy a value before it resolves the next one.
 */
#include "framework/templates/template.h"

#include <cstring>
#include <string>

#include "framework/cgi/request_parameters.h"
#include "framework/files/directory_helpers.h"
#include "framework/templates/template_host.h"
#include "framework/templates/template_reader.h"
#include "framework/templates/templates_errors.h"
#include "store/objects/map_index.h"
#include "store/objects/name_value_list.h"
#include "store/objects/object_collection.h"
#include "store/objects/script_object.h"
#include "store/objects/store_object.h"
#include "store/records/record.h"
#include "store/values/value_collection.h"

// One object shared by all templates: counts and ids are returned through it, and the next such
// lookup overwrites them.
CValue CTemplate::Result;

namespace {

CTemplate* published_page = nullptr;

bool ContainsAny(const std::string& text, const char* a, const char* b, const char* c) {
  return text.find(a) != std::string::npos || text.find(b) != std::string::npos ||
         text.find(c) != std::string::npos;
}

// Guards properties only. Variables whose names begin with "_" can still be read, because
// ResolveVariable finds them before it asks this.
bool IsHiddenName(const char* name) { return name[0] == '_'; }

template <class T>
T* InterfaceOf(CScriptObject* object, int32_t kind) {
  // The cast is unchecked, so T has to be the type that GetInterface hands out for this kind. Null
  // stays null, and callers test for it.
  return static_cast<T*>(object->GetInterface(kind));
}

// The integer of a parameter, or `missing` when there is none or it holds
// no integer.
int32_t IntOfParam(const CNameValuePair* pair, int32_t missing) {
  if (pair == nullptr || pair->value.GetType() != CValue::kInt) return missing;
  return pair->value.AsInt();
}

}  // namespace

CTemplate::~CTemplate() = default;

void CTemplate::Load(platform::ByteStream& file) {
  // Emptied first, so loading again does not append to the nodes of the previous template.
  root_.RemoveAll();
  CTemplateReader reader(file, *this);
  try {
    root_.ParseLines(reader, 1);
  } catch (int code) {
    // The line number is taken only for template errors, while the reader still exists; every
    // integer error is passed on.
    if (code == kErrorTemplate) error_line_ = reader.GetLineNumber();
    throw;
  }
}

void CTemplate::ListIncludeFiles(const std::string& prefix,
                                 std::vector<std::string>* names) const {
  // A listing that fails part way adds nothing.
  std::vector<std::string> found;
  if (!ListHtmlFiles(template_directory_, prefix, found)) return;
  names->insert(names->end(), found.begin(), found.end());
}

// Either may be null: without a program no footer is written, and without a root there is no
// system object to find names in.
void CTemplate::SetRequestObjects(CTemplateProgram* program, CTemplateRoot* root) {
  program_ = program;
  root_object_ = root;
}

CScriptObject* CTemplate::GetSystemObject() const {
  return root_object_ != nullptr ? root_object_->GetSystemObject() : nullptr;
}

CSubStatement* CTemplate::FindSub(const char* name) const {
  for (CSubStatement* sub : subs_.items()) {
    // The first match in list order wins when two subs share a name.
    if (NameEquals(sub->GetName().c_str(), name)) return sub;
  }
  return nullptr;
}

CTemplate::CallScope::CallScope(CTemplate& page) : page_(page) {
  // Thrown before the count goes up: a constructor that throws gets no destructor call, so nothing
  // would take the increment back.
  if (page_.call_depth_ >= kMaxCallDepth) throw kErrorTemplate;
  ++page_.call_depth_;
}

// --- rendering ---------------------------------------------------------------

void CTemplate::Render() {
  bool started = false;
  const COwningPtrList<CTemplateNode>& nodes = root_.GetNodes();
  // By index: a node's run never changes the root block, but the list is
  // not ours to trust across calls into module code.
  for (int32_t i = 0; i < nodes.GetCount(); ++i) {
    CTemplateNode* node = nodes.GetAt(i);
    const std::string& text = node->GetText();
    // While page_output_begun_ is 0, nodes run from the first on, and the one holding "<body" runs
    // and then sets both flags. When a Render starts with the flag already set, nodes up to and
    // including the "<body" one are passed over and only those after it run, so a second page adds
    // its body content without a second head.
    if (started || page_output_begun_ == 0) {
      // The footer goes out before the node that closes the body, which places it inside the body.
      // footer_written_ keeps it to one.
      if (footer_written_ == 0 && ContainsAny(text, "</body", "</BODY", "</Body")) {
        if (program_ != nullptr) program_->WriteFooter();
        footer_written_ = 1;
      }
      // Any result other than going on stops the page, so "continue" or "break" outside a loop
      // acts like "exit". The footer check after the loop still runs.
      if (node->Run(*this) != kRunGoOn) break;
      if (started) continue;
    }
    if (no_body_check_ == 0 && !ContainsAny(text, "<body", "<BODY", "<Body")) continue;
    started = true;
    page_output_begun_ = 1;
  }
  // Covers pages that stopped early or have no closing body tag, but only once the HTML header has
  // been written.
  if (footer_written_ == 0 && program_ != nullptr && program_->IsHtmlHeaderWritten() != 0) {
    program_->WriteFooter();
    footer_written_ = 1;
  }
}

// --- names -------------------------------------------------------------------

const CValue& CTemplate::ResolveVariable(const char* name) {
  const char* dot = std::strchr(name, '.');
  CScriptObject* system = GetSystemObject();
  if (dot == nullptr) {
    // A variable hides a built-in one, which hides a property of the system object.
    if (CNameValuePair* pair = FindVariable(name)) return pair->value;
    if (const CValue* built = GetBuiltinVariable(name)) return *built;
    if (system == nullptr || IsHiddenName(name)) return CValue::Null;
    return system->GetProperty(name);
  }
  std::string head(name, dot);
  const char* rest = dot + 1;
  // An object named by the first part wins. Otherwise $d.Year is first tried as a variable with
  // the full name "d.Year", then as variable d formatted with "Year", and last as property d of
  // the system object, formatted the same way.
  if (CScriptObject* object = GetNamedObject(head.c_str())) return ResolvePath(object, rest);
  if (CNameValuePair* pair = FindVariable(name)) return pair->value;
  if (CNameValuePair* pair = FindVariable(head.c_str())) return FormatValue(pair->value, rest);
  if (system == nullptr) return CValue::Null;
  return GetPropertyFormatted(system, head.c_str(), rest);
}

const CValue& CTemplate::EvaluateToken(const std::string& token) {
  if (IsReferenceToken(token)) return ResolveVariable(token.c_str() + 1);
  // Each literal reuses literal_, so the returned reference holds only until the next literal is
  // evaluated.
  literal_.Parse(token.c_str(), static_cast<int>(token.size()));
  return literal_;
}

CScriptObject* CTemplate::ResolveObject(const char* path) {
  std::string rest(path);
  size_t dot = rest.find('.');
  CScriptObject* object = GetNamedObject(rest.substr(0, dot).c_str());
  // Takes one part per turn and stops at the first that gives no object. "a.b.c" finds a by name,
  // then asks it for b and that child for c; a path without a dot skips the loop.
  while (object != nullptr && dot != std::string::npos) {
    size_t begin = dot + 1;
    dot = rest.find('.', begin);
    std::string part =
        rest.substr(begin, dot == std::string::npos ? std::string::npos : dot - begin);
    object = GetChildObject(object, part.c_str());
  }
  return object;
}

CScriptObject* CTemplate::GetNamedObject(const char* name) {
  CScriptObject* system = GetSystemObject();
  if (system != nullptr) {
    if (NameEquals(name, "System")) return system;
    // Objects of the system object hide object variables of the same name.
    if (CScriptObject* object = system->GetObject(name)) return object;
  }
  return FindObjectVariable(name);
}

const CValue& CTemplate::ResolvePath(CScriptObject* object, const char* path) {
  const char* dot = std::strchr(path, '.');
  if (dot == nullptr) return GetObjectProperty(object, path);
  std::string head(path, dot);
  if (CScriptObject* child = GetChildObject(object, head.c_str())) {
    return ResolvePath(child, dot + 1);
  }
  // When the first part is no child, it is read as a property and the whole remainder, further
  // dots included, becomes the format.
  return GetPropertyFormatted(object, head.c_str(), dot + 1);
}

CScriptObject* CTemplate::GetChildObject(CScriptObject* object, const char* name) {
  std::string plain;
  // The part is chosen by a variable. An integer key picks from an object collection; the map
  // indexes are then tried with the key in its own type, and only after that does its text serve
  // as a name. A missing variable gives no object.
  if (name[0] == '$') {
    const CNameValuePair* pair = FindVariable(name + 1);
    if (pair == nullptr) return nullptr;
    CValue key(pair->value);
    if (key.GetType() == CValue::kInt) {
      if (auto* members = InterfaceOf<CObjectCollection>(object, kInterfaceObjectCollection)) {
        return members->Get(key.AsInt());
      }
    }
    if (auto* map = InterfaceOf<CMapIndex>(object, kInterfaceMapIndex)) return map->OpenRowSet(key);
    if (auto* map = InterfaceOf<CMapIndex>(object, kInterfaceDateMapIndex)) {
      return map->OpenRowSet(key);
    }
    plain = key.AsText();
    name = plain.c_str();
  }
  // A direct object is preferred to a relation of the same name.
  if (CScriptObject* child = object->GetObject(name)) return child;
  if (auto* generic = InterfaceOf<CStoreObject>(object, kInterfaceNamedLists)) {
    return generic->GetRelation(name);
  }
  return nullptr;
}

const CValue& CTemplate::GetObjectProperty(CScriptObject* object, const char* name) {
  // Declared out here because name may point into it until the last line of the method.
  std::string chosen;
  if (name[0] == '$') {
    const CNameValuePair* pair = FindVariable(name + 1);
    CValue key(pair != nullptr ? pair->value : CValue::Null);
    if (key.GetType() == CValue::kInt) {
      if (auto* values = InterfaceOf<CValueCollection>(object, kInterfaceValueCollection)) {
        return values->GetAt(key.AsInt());
      }
      if (CRecord* record = AsRecord(object)) return record->GetField(key.AsInt());
    }
    chosen = key.AsText();
    name = chosen.c_str();
    // Checked again for the chosen name, so a variable holding "_x" does not open a hidden
    // property.
    if (IsHiddenName(name)) return CValue::Null;
  } else {
    if (IsHiddenName(name)) return CValue::Null;
    if (auto* values = InterfaceOf<CValueCollection>(object, kInterfaceValueCollection)) {
      // These words hide properties of the same name on a collection, but only when written out: a
      // variable holding "count" goes to GetProperty instead.
      if (NameEquals(name, "count")) {
        Result.SetInt(values->GetCount());
        return Result;
      }
      if (NameEquals(name, "isempty")) return values->IsEmpty() ? CValue::True : CValue::False;
      if (NameEquals(name, "head")) {
        CValueEnumerator* walk = values->GetEnumerator();
        if (walk == nullptr || !walk->HasNext()) return CValue::Null;
        return walk->Next();
      }
    } else if (auto* members =
                   InterfaceOf<CObjectCollection>(object, kInterfaceObjectCollection)) {
      if (NameEquals(name, "count")) {
        Result.SetInt(members->GetCount());
        return Result;
      }
      if (NameEquals(name, "isempty")) return members->IsEmpty() ? CValue::True : CValue::False;
      // For objects, "head" and "tail" give the id of the member, where a value collection gives
      // the value itself.
      if (NameEquals(name, "head")) {
        CObjectEnumerator* walk = members->GetEnumerator();
        CScriptObject* head = walk != nullptr && walk->HasNext() ? walk->Next() : nullptr;
        if (head == nullptr) return CValue::Null;
        Result.SetInt(head->GetId());
        return Result;
      }
      if (NameEquals(name, "tail")) {
        CScriptObject* tail = members->GetTail();
        if (tail == nullptr) return CValue::Null;
        Result.SetInt(tail->GetId());
        return Result;
      }
    }
  }
  // An id of 0 is not reported here; the object's own property "id" answers instead.
  if (NameEquals(name, "id") && object->GetId() != 0) {
    Result.SetInt(object->GetId());
    return Result;
  }
  return object->GetProperty(name);
}

const CValue& CTemplate::GetPropertyFormatted(CScriptObject* object, const char* head,
                                              const char* rest) {
  CValue value;
  if (head[0] == '$') {
    const CNameValuePair* pair = FindVariable(head + 1);
    CValue key(pair != nullptr ? pair->value : CValue::Null);
    auto* values = InterfaceOf<CValueCollection>(object, kInterfaceValueCollection);
    CRecord* record = AsRecord(object);
    // An integer key indexes a value collection or a record; any other key, or any other object,
    // uses the key's text as the property name.
    if (key.GetType() == CValue::kInt && values != nullptr) {
      value = values->GetAt(key.AsInt());
    } else if (key.GetType() == CValue::kInt && record != nullptr) {
      value = record->GetField(key.AsInt());
    } else {
      std::string name = key.AsText();
      if (IsHiddenName(name.c_str())) return CValue::Null;
      value = object->GetProperty(name.c_str());
    }
  } else {
    if (IsHiddenName(head)) return CValue::Null;
    value = object->GetProperty(head);
  }
  return FormatValue(value, rest);
}

CNameValuePair* CTemplate::GetSubParam(const char* name, const char* sub) {
  std::string full = std::string(name) + "." + sub;
  return FindVariable(full.c_str());
}

const CValue* CTemplate::GetBuiltinVariable(const char* name) {
  // Browsers send an image button as name.x and name.y, so the presence of name.x makes name read
  // as 1.
  if (GetSubParam(name, "x") != nullptr) {
    CNameValuePair* pair = FindOrAddVariable(name);
    pair->value.SetInt(1);
    return &pair->value;
  }
  const CNameValuePair* year = GetSubParam(name, "Year");
  const CNameValuePair* hour = GetSubParam(name, "Hour");
  if (year == nullptr && hour == nullptr) return nullptr;
  // The composed value is stored under the plain name, so later lookups find it as an ordinary
  // variable and do not compose it again.
  CNameValuePair* pair = FindOrAddVariable(name);

  // The date exactly as supplied: a page checks it, nothing corrects it.
  CDate date;
  if (year != nullptr && year->value.GetType() == CValue::kInt) {
    date.year = static_cast<int16_t>(year->value.AsInt());
    // A missing or non-integer month or day becomes -1: Year 2024 and Month 2 without a Day give
    // 2024, 2, -1, which a page can tell from a complete date.
    date.month = static_cast<int8_t>(IntOfParam(GetSubParam(name, "Month"), -1));
    date.day = static_cast<int8_t>(IntOfParam(GetSubParam(name, "Day"), -1));
  }
  CTimeOfDay time;
  if (hour != nullptr && hour->value.GetType() == CValue::kInt) {
    int32_t h = hour->value.AsInt();
    int32_t minute = IntOfParam(GetSubParam(name, "Minute"), 0);
    int32_t second = IntOfParam(GetSubParam(name, "Second"), 0);
    int32_t hundredths = IntOfParam(GetSubParam(name, "Decimal"), 0);
    // Hour 24 may stand only for the exact end of the day. This test precedes the range check, so
    // 24 with minute 75 throws, while hour 25 just leaves the time unset.
    if (h == 24 && (minute > 0 || second > 0 || hundredths > 0)) throw kErrorCompositeTime;
    bool valid = h >= 0 && h <= 24 && minute >= 0 && minute <= 59 && second >= 0 &&
                 second <= 59 && hundredths >= 0 && hundredths <= 99;
    if (valid) time.Set(h, minute, second, hundredths);
  }
  if (year != nullptr && hour != nullptr) {
    pair->value.SetDateTime(CDateTime(date, time));
  } else if (year != nullptr) {
    pair->value.SetDate(date);
  } else {
    pair->value.SetTime(time);
  }
  return &pair->value;
}

// --- variables -----------------------------------------------------------------

CNameValuePair* CTemplate::FindVariable(const char* name) const {
  // Fields sent with the request and variables set by the template share this list, so an
  // assignment replaces a field of the same name.
  return GetRequestParameters().Find(name);
}

CNameValuePair* CTemplate::FindOrAddVariable(const char* name) {
  CNameValuePair* pair = FindVariable(name);
  return pair != nullptr ? pair : GetRequestParameters().AddNamed(name);
}

void CTemplate::SetVariable(const char* name, const CValue& value) {
  CValue copy(value);  // the value may be the variable's own or a shared one
  FindOrAddVariable(name)->value = copy;
}

bool CTemplate::RemoveVariable(const char* name) {
  int32_t position = 0;
  CNameValueList& list = GetRequestParameters();
  if (list.Find(name, &position) == nullptr) return false;
  return list.RemoveAt(position);
}

CScriptObject* CTemplate::FindObjectVariable(const char* name) {
  CNameListEntry* entry = object_variables_.Find(name);
  return entry != nullptr ? entry->object : nullptr;
}

void CTemplate::SetObjectVariable(const char* name, CScriptObject* object) {
  CNameListEntry* entry = object_variables_.Find(name);
  // An entry is added only when the name is new, so each name has at most one and
  // RemoveObjectVariable can stop at its first match.
  if (entry == nullptr) {
    entry = object_variables_.AddNew();
    entry->name = name;
  }
  entry->object = object;
}

void CTemplate::RemoveObjectVariable(const char* name) {
  for (int32_t i = 0; i < object_variables_.GetCount(); ++i) {
    if (NameEquals(object_variables_.GetAt(i)->name.c_str(), name)) {
      object_variables_.RemoveAt(i);
      return;
    }
  }
}

TemplateOutputModes& GetTemplateOutputModes() {
  // Created at the first call and then shared by the whole process.
  static TemplateOutputModes modes;
  return modes;
}

CTemplate* GetPageTemplate() { return published_page; }

// Only the pointer is kept, so another page or null has to be published before this one is
// destroyed.
void SetPageTemplate(CTemplate* page) { published_page = page; }
