/*
 * Sends private messages and brings a user's personal folders into line with them. Sending stores
 * the message, lists each receiver on it and puts its id into the receiver's own "RIDs"; the
 * receivers' folders stay untouched, and only the sender's copy in Sent is made at once. A
 * receiver's next fetch compares that list with the cabinet's "RIDs", files what is new, then
 * works through the "WIDs", "SIDs" and "DIDs" of the user's message record. Elements are found
 * again by the message's "CTime" and id, so both must be copied unchanged when an element is made.
 */
#include "modules/folders/messages/private_messages.h"

#include <unordered_set>
#include <utility>

#include "framework/office/office.h"
#include "modules/folders/folders_errors.h"
#include "modules/folders/messages/message_record.h"
#include "modules/folders/messages/message_store.h"
#include "modules/folders/personal/my_folder_elements.h"
#include "modules/folders/personal/my_folder_filters.h"
#include "modules/folders/personal/personal_cabinet.h"
#include "store/base/store_errors.h"
#include "store/objects/map_index.h"
#include "store/objects/object_collection.h"
#include "store/objects/script_object.h"
#include "store/objects/store_object.h"
#include "store/objects/value.h"
#include "store/records/record.h"
#include "store/records/store_access.h"
#include "store/values/value_collection.h"

namespace {

COffice& Root() {
  COffice* root = GetRoot();
  if (!root) throw kErrorUnexpected;
  return *root;
}

// Id 0 stands for nobody logged in. SendPrivateMessage calls this for the check alone and drops
// the result.
int32_t RequireUserId() {
  const int32_t user_id = Root().GetCurrentUserId();
  if (user_id == 0) throw kErrorNotLoggedIn;
  return user_id;
}

// The office's user of that id, or null when the office no longer has it.
CScriptObject* OfficeUser(int32_t user_id) {
  CObjectCollection* users = GetObjectCollection(Root().GetObject("Users"));
  return users && user_id > 0 ? users->Get(user_id) : nullptr;
}

// A missing child and a child that is no value collection end in the same error, so callers use
// the result without a null check. SyncMessageElements instead treats a missing list as empty.
CValueCollection* ItemsChild(CScriptObject* owner, const char* name) {
  CValueCollection* items =
      GetValueCollection(GetChildObject(owner, name, kInterfaceValueCollection, "Items"));
  if (!items) throw kErrorObjectNotFound;
  return items;
}

CRecord* RecordChild(CScriptObject* owner, const char* name) {
  CRecord* record = AsRecord(GetChildObject(owner, name, kInterfaceRecord, "Record"));
  if (!record) throw kErrorObjectNotFound;
  return record;
}

CMapIndex* MapIndexOf(CScriptObject* object) {
  auto* index =
      object ? static_cast<CMapIndex*>(object->GetInterface(kInterfaceMapIndex)) : nullptr;
  if (!index) throw kErrorUnexpected;
  return index;
}

CStoreObject* StoreObjectOf(CScriptObject* object) {
  auto* stored =
      object ? static_cast<CStoreObject*>(object->GetInterface(kInterfaceNamedLists)) : nullptr;
  if (!stored) throw kErrorObjectNotFound;
  return stored;
}

int32_t AttachmentCount(CScriptObject* message) {
  CObjectCollection* files = GetObjectCollection(message->GetObject("Files"));
  return files ? files->GetCount() : 0;
}

// The message's fields that its elements copy.
void FillMessageElement(CScriptObject* element, CScriptObject* message) {
  // "EID" holds the id of the message, not of the element. FindMessageElement and
  // RemoveDeletedMessages match on it, so an element without it could be neither updated nor
  // removed.
  element->SetPropertyInt("EID", message->GetId());
  element->SetProperty("Subject", CValue(message->GetProperty("Subject")));
  element->SetProperty("UID", CValue(message->GetProperty("UID")));
  element->SetProperty("Creator", CValue(message->GetProperty("Creator")));
  element->SetPropertyInt("FileCount", AttachmentCount(message));
}

// Records a receiver on the message and puts the message at the head of
// the receiver's "RIDs".
void AddReceiver(CScriptObject* message, CValueCollection* uids, CRecord* names,
                 CScriptObject* user) {
  const int32_t user_id = user->GetId();
  uids->Add(CValue(user_id));
  // The user id serves as the field number, which is how GetFirstMessageReceiver later finds the
  // name of a receiver the office no longer has.
  names->SetField(user_id, CValue(user->GetProperty("Name")));
  ItemsChild(GetMessageUser(user_id), "RIDs")->InsertAt(0, CValue(message->GetId()));
}

// Files the writer's copy of a new message into Sent.
void FileSentCopy(CScriptObject* message) {
  // The creation time serves as both times of the copy. A follow-up that changes the message's
  // "MTime" then makes the two differ, which is what SyncMessageElements looks for.
  const CValue created(message->GetProperty("CTime"));
  CScriptObject* element =
      CreateMyFolderElement(GetMyFolderMap(), "Message", created, created, nullptr);
  FillMessageElement(element, message);
  element->SetPropertyInt("BackwardCompatibility", 1);
  element->SetProperty("Sent", CValue::True);
  AddElementToFolder(element, GetSentFolder(), false);
}

// The values of a list as a set, so that a long list is looked up once.
std::unordered_set<int32_t> IdSet(CValueCollection* list) {
  std::unordered_set<int32_t> ids;
  for (int32_t i = 0; i < list->GetCount(); ++i) ids.insert(list->GetAt(i).AsInt());
  return ids;
}

// A message without "MTime" gets no element. Its id is already in the cabinet's "RIDs" by then, so
// later fetches pass over it too.
void FileReceivedMessage(CScriptObject* map, CScriptObject* message) {
  const CValue& modified = message->GetProperty("MTime");
  if (modified.IsEmpty()) return;
  CScriptObject* element =
      CreateMyFolderElement(map, "Message", message->GetProperty("CTime"), modified, nullptr);
  FillMessageElement(element, message);
  const CValue& compatibility = message->GetProperty("BackwardCompatibility");
  if (!compatibility.IsEmpty()) element->SetProperty("BackwardCompatibility", compatibility);
  // The filters come last, when the element already carries the fields copied from the message.
  ApplyMyFolderFilters(element);
}

// Deletes the elements of the messages the user's "DIDs" names.
void RemoveDeletedMessages(CScriptObject* map, CRecord* deleted) {
  // The fields are copied first: deleting elements touches no "DIDs", but
  // the walk must not depend on that.
  std::vector<std::pair<int32_t, CValue>> marks;
  // Each field's number is a message id and its value the message's creation time, which opens the
  // row set where the elements lie.
  for (int32_t i = 0; i < deleted->fields().GetCount(); ++i) {
    const CFieldEntry* field = deleted->fields().GetAt(i);
    marks.emplace_back(field->number, field->value);
  }
  for (const auto& [message_id, created] : marks) {
    CObjectCollection* row_set = GetObjectCollection(MapIndexOf(map)->OpenRowSet(created));
    if (!row_set) throw kErrorUnexpected;
    std::vector<int32_t> elements;
    CObjectEnumerator* walk = row_set->GetEnumerator();
    while (walk->HasNext()) {
      CScriptObject* element = walk->Next();
      // "Sent" is not looked at, so the writer's copy goes as well as a received one; somebody who
      // wrote to themselves can have both.
      if (element && IsMessageElement(element) &&
          element->GetProperty("EID").AsInt() == message_id) {
        elements.push_back(element->GetId());
      }
    }
    // Deleted only after the walk has ended, so the row set does not change under its enumerator.
    // The marks themselves stay, and a later fetch that meets them again finds no element left to
    // delete.
    for (int32_t element_id : elements) DeleteMyFolderElement(map, element_id, false, false);
  }
}

}  // namespace

int32_t SendPrivateMessage(const CNameValueList& parameters, CUploadedFiles& uploads,
                           const std::vector<int32_t>& receivers) {
  RequireUserId();
  // Receivers are looked up before anything is made, so a message to
  // nobody leaves nothing behind.
  std::vector<CScriptObject*> users;
  for (int32_t id : receivers) {
    if (CScriptObject* user = OfficeUser(id)) users.push_back(user);
  }
  if (users.empty()) throw kErrorNoReceiver;

  CMessage* message =
      CreateMessage(GetMessageSet(kPrivateMessage), parameters, uploads, kPrivateMessage);
  CValueCollection* uids = ItemsChild(message, "UIDs");
  CRecord* names = RecordChild(message, "Names");
  for (CScriptObject* user : users) AddReceiver(message, uids, names, user);
  // The sender needs a record of their own as well: a follow-up moves the
  // message up only in the lists of users who have one, and the fetch that
  // would make it runs on a page view, which commits no message store.
  GetMessageUser(Root().GetCurrentUserId());
  FileSentCopy(message);
  return message->GetId();
}

bool AddMessageReceivers(int32_t message_id, const std::vector<int32_t>& user_ids) {
  CMessage* message = GetMessage(message_id, kPrivateMessage);
  CValueCollection* uids = GetValueCollection(message->GetObject("UIDs"));
  CRecord* names = AsRecord(message->GetObject("Names"));
  if (!uids || !names) throw kErrorObjectNotFound;
  const int32_t current = Root().GetCurrentUserId();
  // The writer counts as a participant although "UIDs" need not list them; a receiver may bring in
  // others as well.
  const bool participant = current != 0 && (message->GetProperty("UID").AsInt() == current ||
                                            uids->Contains(CValue(current)));
  if (!participant) throw kErrorNoRight;
  bool added = false;
  for (int32_t id : user_ids) {
    CScriptObject* user = OfficeUser(id);
    // AddReceiver extends the same list that is tested here, so an id given twice in one call is
    // added once: for {7, 7} the second 7 is already contained.
    if (!user || uids->Contains(CValue(id))) continue;
    AddReceiver(message, uids, names, user);
    added = true;
  }
  return added;
}

// Two lists named "RIDs" meet here: the one of the message record says what was sent to the user,
// the one of the cabinet what was already handled. Filing comes first and removal last, so an
// element filed or updated in this call is still removed if its message is marked deleted.
void ReceivePrivateMessages() {
  const int32_t user_id = RequireUserId();
  CValueCollection* filed = ItemsChild(GetPersonalCabinet(), "RIDs");
  CScriptObject* record = GetMessageUser(user_id);
  CValueCollection* received = ItemsChild(record, "RIDs");
  CScriptObject* map = GetMyFolderMap();

  std::unordered_set<int32_t> done = IdSet(filed);
  for (int32_t i = 0; i < received->GetCount(); ++i) {
    const int32_t message_id = received->GetAt(i).AsInt();
    // The insert fails for an id handled earlier or met before in this loop. With 12 and 9
    // received and 9 filed, 12 goes on and 9 is skipped.
    if (!done.insert(message_id).second) continue;
    // Recorded even when the message is gone, so it is never tried again.
    filed->Add(CValue(message_id));
    if (CMessage* message = FindMessage(message_id, kPrivateMessage)) {
      FileReceivedMessage(map, message);
    }
  }

  SyncMessageElements(record->GetObject("WIDs"), false);
  SyncMessageElements(record->GetObject("SIDs"), true);
  RemoveDeletedMessages(map, RecordChild(record, "DIDs"));
}

void SyncMessageElements(CScriptObject* list, bool sent) {
  CValueCollection* ids = GetValueCollection(list);
  if (!ids) return;
  CScriptObject* map = GetMyFolderMap();
  for (int32_t i = 0; i < ids->GetCount(); ++i) {
    CMessage* message = FindMessage(ids->GetAt(i).AsInt(), kPrivateMessage);
    if (!message) continue;
    CScriptObject* element = FindMessageElement(map, message, sent);
    if (!element) continue;
    const CValue modified(message->GetProperty("MTime"));
    // Equal times mean the element is up to date. The lists are not emptied here, so this test is
    // what keeps a repeated fetch from moving elements again.
    if (modified.IsEmpty() || modified.Compare(element->GetProperty("MTime")) == 0) continue;

    element->SetProperty("MTime", modified);
    CStoreObject* stored = StoreObjectOf(element);
    // The folder is read before the link is cut, since the link is the way to it. The element must
    // leave the what's-new index before it is added under the new time, or it would keep its old
    // place.
    CScriptObject* folder = stored->GetRelation("WFolder");
    if (!folder) throw kErrorObjectNotFound;
    CMapIndex* whats_new = MapIndexOf(GetFolderWhatsNewIndex(folder));
    if (!stored->RemoveRelation("WFolder")) throw kErrorUnexpected;
    if (!whats_new->Add(modified, element)) throw kErrorUnexpected;
    ResortMyFolderElement(element, folder);
    // Changed by a follow-up, the message may be new to its reader again.
    WatchElement(element);
    // An element that has a count keeps it, even if the message's files have changed since; only a
    // missing one is filled in.
    if (element->GetProperty("FileCount").IsEmpty()) {
      element->SetPropertyInt("FileCount", AttachmentCount(message));
    }
  }
}

// Opening the row set by "CTime" narrows the search to elements made for that moment, and "EID"
// decides among messages of the same second. No match is a normal answer, while a row set that
// cannot be opened is an error.
CScriptObject* FindMessageElement(CScriptObject* map, CScriptObject* message, bool sent) {
  CObjectCollection* row_set =
      GetObjectCollection(MapIndexOf(map)->OpenRowSet(message->GetProperty("CTime")));
  if (!row_set) throw kErrorUnexpected;
  CObjectEnumerator* walk = row_set->GetEnumerator();
  while (walk->HasNext()) {
    CScriptObject* element = walk->Next();
    // A message to oneself can have two elements with the same "EID", so the sent flag has to tell
    // them apart.
    if (!element || IsSentMessageElement(element) != sent) continue;
    if (!IsMessageElement(element)) continue;
    if (element->GetProperty("EID").AsInt() == message->GetId()) return element;
  }
  return nullptr;
}

// An unknown message is an error from GetMessage, a message the user has not received merely 0.
// The search leaves out the sent copy, so that one is not marked.
int32_t ReadPrivateMessage(int32_t message_id) {
  CMessage* message = GetMessage(message_id, kPrivateMessage);
  CScriptObject* element = FindMessageElement(GetMyFolderMap(), message, false);
  if (!element) return 0;
  MarkElementRead(element);
  return 1;
}

// Both "RIDs" are emptied together: with the cabinet's alone cleared, the next fetch would file
// the old messages a second time. Elements already in the folders are left where they are.
void ClearMessageUserProfile() {
  CScriptObject* record = GetMessageUser(RequireUserId());
  for (const char* name : {"RIDs", "WIDs", "SIDs"}) ItemsChild(record, name)->RemoveAll();
  RecordChild(record, "DIDs")->RemoveAllFields();
  ItemsChild(GetPersonalCabinet(), "RIDs")->RemoveAll();
}

CValue GetFirstMessageReceiver(int32_t message_id) {
  CScriptObject* user = Root().GetCurrentUser();
  CMessage* message = user ? FindMessage(message_id, kPrivateMessage) : nullptr;
  CValueCollection* uids = message ? GetValueCollection(message->GetObject("UIDs")) : nullptr;
  if (!uids) return CValue();
  const int32_t current = user->GetId();
  // Who received a message is its participants' business alone.
  if (message->GetProperty("UID").AsInt() != current && !uids->Contains(CValue(current))) {
    return CValue();
  }
  CRecord* names = AsRecord(message->GetObject("Names"));
  CValue fallback;
  // The first other receiver who exists ends the loop. Otherwise one's own name replaces a
  // recorded one, but not the reverse: for a list of deleted Dan, then Ann, asked by Ann, the
  // fallback is first "Dan", then "Ann".
  for (int32_t i = 0; i < uids->GetCount(); ++i) {
    const int32_t receiver = uids->GetAt(i).AsInt();
    if (receiver == current) {
      fallback.Assign(user->GetProperty("Name"));
      continue;
    }
    if (CScriptObject* other = OfficeUser(receiver)) return CValue(other->GetProperty("Name"));
    if (fallback.IsEmpty() && names) fallback.Assign(names->GetField(receiver));
  }
  return fallback;
}
