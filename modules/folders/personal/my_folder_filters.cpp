/*
 * Keeps the filters of the personal cabinet and files new elements by them. Adding and modifying
 * check the parameters first, then share one setter that writes the fields and links the filter to
 * its target folder. Filing takes the other path: it reads the element's texts once, walks the
 * filter list until a filter that has a folder takes the element, and hands the element to that
 * folder or to Inbox. Both paths meet only in the stored filters, whose properties and "Folder"
 * relation the first writes and the second reads.
 */
#include "modules/folders/personal/my_folder_filters.h"

#include <string>

#include "framework/office/record_stamps.h"
#include "modules/folders/folders_errors.h"
#include "modules/folders/personal/element_messages.h"
#include "modules/folders/personal/my_folder_elements.h"
#include "modules/folders/personal/personal_cabinet.h"
#include "store/base/store_errors.h"
#include "store/objects/name_value_list.h"
#include "store/objects/object_collection.h"
#include "store/objects/store_object.h"
#include "store/objects/u_string.h"
#include "store/objects/value.h"
#include "store/records/store_access.h"

namespace {

// Each name serves as both parameter and property name. A name added here is only stored; Takes
// must test it as well before it has an effect.
constexpr const char* kTextTests[] = {"Subject", "SubjectExpr", "From", "To", "CC"};

// Throws instead of returning null, so callers use the result unchecked.
CStoreObject* StoreObjectOf(CScriptObject* object) {
  auto* stored =
      object ? static_cast<CStoreObject*>(object->GetInterface(kInterfaceNamedLists)) : nullptr;
  if (!stored) throw kErrorObjectNotFound;
  return stored;
}

// The locale text of a property ("" when it is absent).
std::string Text(CScriptObject* object, const char* name) {
  return object->GetProperty(name).AsText();
}

// An empty pattern would match every text, so Takes calls this only after finding the filter's
// text non-empty.
bool Contains(const std::string& text, const std::string& pattern) {
  return text.find(pattern) != std::string::npos;
}

// Everything a filter may refuse, before anything is written: the name,
// the flags, and a target folder named by id.
void CheckFilterFields(const CNameValueList& parameters, int32_t folder_id) {
  RequireNonBlank(parameters.GetValue("Name").AsText());
  if (parameters.GetValue("Mail").AsInt() == 0 && parameters.GetValue("Message").AsInt() == 0) {
    throw kErrorBlankText;
  }
  // Called only for its throw on an unknown id. Id 0 is skipped because it asks for a new folder.
  if (folder_id != 0) GetMyFolder(folder_id);
}

// What a filter tests of an element, read once.
struct ElementTexts {
  // Both flags stay false for another kind of element, such as a memo, and then neither flag of
  // the filter can refuse it.
  bool mail = false;
  bool message = false;
  std::string subject;
  std::string sender;
  std::string to;
  std::string cc;
};

// Mail keeps its sender in "From", other elements in "Creator"; the filter's "From" text is
// compared with whichever was read.
ElementTexts TextsOf(CScriptObject* element) {
  ElementTexts texts;
  texts.mail = IsMailElement(element);
  texts.message = IsMessageElement(element);
  texts.subject = Text(element, "Subject");
  texts.sender = Text(element, texts.mail ? "From" : "Creator");
  texts.to = Text(element, "To");
  texts.cc = Text(element, "CC");
  return texts;
}

// Whether the filter takes the element.
bool Takes(CScriptObject* filter, const ElementTexts& element, CScriptObject* message_element) {
  if (element.mail && filter->GetProperty("Mail").AsInt() == 0) return false;
  if (element.message && filter->GetProperty("Message").AsInt() == 0) return false;
  // Remembers that the filter has at least one text test. Without it, a filter with flags alone
  // would take every element of its kind.
  bool tested = false;

  const std::string subject = Text(filter, "Subject");
  if (!subject.empty()) {
    tested = true;
    if (element.subject.empty()) return false;
    const char* how = filter->GetProperty("SubjectExpr").AsText();
    if (NameEquals(how, "CO")) {
      if (!Contains(element.subject, subject)) return false;
    } else if (NameEquals(how, "BE")) {
      // A subject shorter than the pattern is compared whole and differs: "Q3" against "Q3 plan"
      // gives a nonzero result, so the filter refuses it.
      if (element.subject.compare(0, subject.size(), subject) != 0) return false;
    } else {
      // A missing or different code refuses the element, even when both subjects are equal.
      return false;
    }
  }

  const std::string from = Text(filter, "From");
  if (!from.empty()) {
    tested = true;
    if (element.sender.empty() || !Contains(element.sender, from)) return false;
  }

  const std::string to = Text(filter, "To");
  if (!to.empty()) {
    tested = true;
    // A message's receivers come from the message that "EID" names, looked up only when the filter
    // has a "To" text.
    if (element.message) {
      CScriptObject* message = FindElementMessage(message_element->GetProperty("EID").AsInt());
      if (!ReceiverNameContains(message, CUString::FromLocal(to.c_str()))) return false;
    } else if (element.mail) {
      if (element.to.empty() || !Contains(element.to, to)) return false;
    }
  }

  // Messages have no copy recipients.
  if (element.message) return tested;
  const std::string cc = Text(filter, "CC");
  // Reaching this point means no earlier test failed, so the answer depends only on whether there
  // was one.
  if (cc.empty()) return tested;
  return !element.cc.empty() && Contains(element.cc, cc);
}

}  // namespace

int32_t AddMyFolderFilter(const CNameValueList& parameters, int32_t folder_id) {
  // Must precede CreateObjectIn and AddTail, so that refused parameters leave no half-filled
  // filter in the list.
  CheckFilterFields(parameters, folder_id);
  CScriptObject* list = GetMyFolderFilters();
  CScriptObject* filter = CreateObjectIn("Object", list);
  if (!GetObjectCollection(list)->AddTail(filter)) throw kErrorObjectNotCreated;
  SetMyFolderFilterFields(filter, parameters, folder_id);
  return filter->GetId();
}

int32_t ModifyMyFolderFilter(int32_t filter_id, const CNameValueList& parameters,
                             int32_t folder_id) {
  CScriptObject* filter =
      GetCollectionMember(GetMyFolderFilters(), filter_id, kInterfaceNamedLists);
  CheckEditStamp(filter);
  CheckFilterFields(parameters, folder_id);
  SetMyFolderFilterFields(filter, parameters, folder_id);
  // Comes last, so an edit that throws on the way is not counted.
  CountChange(filter);
  return 1;
}

int32_t DeleteMyFolderFilter(int32_t filter_id) {
  return GetObjectCollection(GetMyFolderFilters())->Remove(filter_id);
}

void SetMyFolderFilterFields(CScriptObject* filter, const CNameValueList& parameters,
                             int32_t folder_id) {
  // Add and modify have checked already; this covers callers that come here directly.
  CheckFilterFields(parameters, folder_id);
  CStoreObject* stored = StoreObjectOf(filter);
  filter->SetProperty("Name", parameters.GetValue("Name"));
  RequireNonBlank(Text(filter, "Name").c_str());
  // An empty value removes the property.
  for (const char* name : kTextTests) filter->SetProperty(name, parameters.GetValue(name));
  filter->SetProperty("Mail", parameters.GetValue("Mail"));
  filter->SetProperty("Message", parameters.GetValue("Message"));

  CScriptObject* current = stored->GetRelation("Folder");
  // An unchanged target keeps its existing link. Id 0 does not stop here and goes on to make a
  // folder.
  if (folder_id != 0 && current && current->GetId() == folder_id) return;
  // Takes the name from the filter, so "Name" has to be set before this step.
  if (folder_id == 0) folder_id = AddMyFolder(Text(filter, "Name").c_str(), "", 0);
  CScriptObject* folder = GetMyFolder(folder_id);
  GetRelationObject(folder, "Filters", 2, "Folder", "Relation");
  // The old link goes before the new one is made, so that the former folder no longer lists the
  // filter.
  stored->RemoveRelation("Folder");
  if (!stored->AddRelation("Folder", folder, "Filters", 1)) throw kErrorUnexpected;
}

void ApplyMyFolderFilters(CScriptObject* element) {
  const ElementTexts texts = TextsOf(element);
  CScriptObject* target = nullptr;
  CObjectEnumerator* walk = GetObjectCollection(GetMyFolderFilters())->GetEnumerator();
  while (!target && walk->HasNext()) {
    CScriptObject* filter = walk->Next();
    CStoreObject* stored =
        filter ? static_cast<CStoreObject*>(filter->GetInterface(kInterfaceNamedLists)) : nullptr;
    CScriptObject* folder = stored ? stored->GetRelation("Folder") : nullptr;
    // A filter without a folder is passed over before its tests run, and the walk goes on to the
    // next one.
    if (folder && Takes(filter, texts, element)) target = folder;
  }
  AddElementToFolder(element, target ? target : GetInboxFolder(), true);
}
