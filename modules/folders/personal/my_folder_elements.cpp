/*
 * Keeps a folder element consistent in the places that know it: the map that owns it, the five
 * indexes of its folder, and the folder's unread and watched counts. A new element is made in the
 * map first and filed second; a move is a detach followed by a new filing. Index keys are copies
 * worked out from properties, so a property behind a key must change together with its index
 * entry. Lookups by id go through GetElementFromMap, which turns away objects the map does not
 * hold. Deletion first reads what it needs, since removal from the map ends the element's life.
 */
#include "modules/folders/personal/my_folder_elements.h"

#include <algorithm>
#include <cstdint>
#include <string>

#include "framework/module_api/mail_size.h"
#include "framework/office/office.h"
#include "framework/office/record_stamps.h"
#include "modules/folders/folders_errors.h"
#include "modules/folders/personal/element_messages.h"
#include "modules/folders/personal/folder.h"
#include "modules/folders/personal/personal_cabinet.h"
#include "store/base/store_errors.h"
#include "store/objects/map_index.h"
#include "store/objects/object_collection.h"
#include "store/objects/object_database.h"
#include "store/objects/persistent_object.h"
#include "store/objects/store_object.h"
#include "store/objects/u_string.h"
#include "store/objects/value.h"
#include "store/records/store_access.h"

namespace {

// Describes one folder index: the relation under which the folder holds it, the link that leads
// from an element back to the folder, and the class of the index. The back links must differ,
// because an element sits in five indexes at once and is taken out of each by link name.
struct IndexName {
  const char* relation;
  const char* back_link;
  const char* class_name;
};
constexpr IndexName kElements = {"Elements", "Folder", "MyFolderRelation"};
constexpr IndexName kWhatsNew = {"WhatsNew", "WFolder", "MyFolderRelation"};
constexpr IndexName kSize = {"SortBySize", "SortBySizeFolder", "MyFolderSizeRelation"};
constexpr IndexName kFrom = {"SortByFrom", "SortByFromFolder", "MyFolderFromRelation"};
constexpr IndexName kSubject = {"SortBySubject", "SortBySubjectFolder", "MyFolderSubjectRelation"};
// The order in which an element is filed and detached.
constexpr const IndexName* kAllIndexes[] = {&kElements, &kWhatsNew, &kSize, &kFrom, &kSubject};
// These are positions 2 to 4 of kAllIndexes, in the same order. ResortMyFolderElement removes by
// this list and adds back by those positions, so the two must change together.
constexpr const IndexName* kSortIndexes[] = {&kSize, &kFrom, &kSubject};

// Turns a missing office into a 501, so callers can use the reference without a null test.
COffice& Root() {
  COffice* root = GetRoot();
  if (!root) throw kErrorObjectNotFound;
  return *root;
}

// A null object and one without the interface end in the same 501, so the result of a lookup can
// be passed straight in.
CStoreObject* StoreObjectOf(CScriptObject* object) {
  auto* stored =
      object ? static_cast<CStoreObject*>(object->GetInterface(kInterfaceNamedLists)) : nullptr;
  if (!stored) throw kErrorObjectNotFound;
  return stored;
}

CMapIndex* MapIndexOf(CScriptObject* object) {
  auto* index =
      object ? static_cast<CMapIndex*>(object->GetInterface(kInterfaceMapIndex)) : nullptr;
  if (!index) throw kErrorObjectNotFound;
  return index;
}

CScriptObject* FolderIndex(CScriptObject* folder, const IndexName& name) {
  return GetRelationObject(folder, name.relation, 4, name.back_link, name.class_name);
}

// A null element is of no type, so the type questions built on this answer false for null, whereas
// IsReadElement needs a real object.
bool TypeIs(CScriptObject* element, const char* type) {
  return element && NameEquals(element->GetProperty("ElementType").AsText(), type);
}

// Both kinds of text count, but empty text does not: an empty "FromName" lets KeysOf go on to
// "Creator", and an empty "Subject" becomes a single blank.
bool HoldsText(const CValue& value) {
  return (value.GetType() == CValue::kText || value.GetType() == CValue::kUString) &&
         !value.IsEmpty();
}

CValue TextValue(const char* text) {
  CValue value;
  value.SetText(text);
  return value;
}

CValue TimeStampValue(int32_t seconds) {
  CValue value;
  value.SetTimeStamp(seconds);
  return value;
}

// The keys of the five indexes, in their order.
struct Keys {
  // Runs parallel to kAllIndexes: 0 is the creation stamp, 1 the change stamp, 2 the size, 3 the
  // sender, 4 the subject. The loops pair both arrays by position, so reordering one alone would
  // file elements under keys of the wrong kind.
  CValue values[5];
};

// Works out the keys from the properties as they stand now. Call it before a change when the old
// key is still needed to find an index entry, as ModifyMemo does, and after the change when the
// new key is wanted, as for ResortMyFolderElement.
Keys KeysOf(CScriptObject* element) {
  Keys keys;
  const CValue& ctime = element->GetProperty("CTime");
  const CValue& mtime = element->GetProperty("MTime");
  keys.values[0].Assign(ctime);
  keys.values[1].Assign(mtime.IsEmpty() ? ctime : mtime);
  const CValue& size = element->GetProperty("SizeKB");
  // A size that is not stored as an integer counts as 0 instead of being converted, which keeps
  // the keys of this index to one type.
  keys.values[2].SetInt(size.GetType() == CValue::kInt ? size.AsInt() : 0);
  // The text indexes take wide text only, whatever kind of text is stored.
  if (HoldsText(element->GetProperty("FromName"))) {
    keys.values[3].SetUString(element->GetProperty("FromName").AsUString());
  } else if (HoldsText(element->GetProperty("Creator"))) {
    keys.values[3].SetUString(element->GetProperty("Creator").AsUString());
  } else if (CScriptObject* user = Root().GetCurrentUser()) {
    // Reached by elements without a sender or creator, such as a memo. The key is what the user's
    // property held when the keys were worked out; a later change to it does not move the element.
    keys.values[3].SetUString(user->GetProperty("Yomi").AsUString());
  } else {
    keys.values[3].SetText(" ");
  }
  if (HoldsText(element->GetProperty("Subject"))) {
    keys.values[4].SetUString(element->GetProperty("Subject").AsUString());
  } else {
    keys.values[4].SetText(" ");
  }
  return keys;
}

void AddToIndex(CScriptObject* folder, const IndexName& name, const CValue& key,
                CScriptObject* element) {
  if (!MapIndexOf(FolderIndex(folder, name))->Add(key, element)) throw kErrorUnexpected;
}

// Answers null when the element is not filed under that link; an object that cannot hold links at
// all is a 501 instead.
CScriptObject* LinkedFolder(CScriptObject* element, const char* link) {
  return StoreObjectOf(element)->GetRelation(link);
}

constexpr const char* kWatched = "Watched";
constexpr const char* kWatchedCount = "WatchedCount";

// A folder's count of watched elements moves with the watches; a folder
// whose count was never made keeps none (the top page makes it whole).
void ChangeWatchedCount(CScriptObject* folder, int32_t change) {
  // Null stands for an element that is watched but in no folder; its watch is counted once
  // AddElementToFolder files it.
  if (!folder) return;
  const CValue& count = folder->GetProperty(kWatchedCount);
  // Empty and 0 differ here: raising an empty count to 1 would make a count that misses the older
  // elements look complete.
  if (count.IsEmpty()) return;
  // Widened to 64 bits so that the sum cannot overflow before it is clamped: 0 - 1 stays 0, and
  // INT32_MAX + 1 stays INT32_MAX.
  const int64_t next = static_cast<int64_t>(count.AsInt()) + change;
  folder->SetPropertyInt(kWatchedCount,
                         static_cast<int32_t>(std::clamp<int64_t>(next, 0, INT32_MAX)));
}

// The file ids of a sent copy's attachments that are still stored.
std::vector<int32_t> StoredAttachments(CScriptObject* element) {
  std::vector<int32_t> ids;
  // A non-zero "FileDeleted" means the attachments went earlier, so the list stays empty and no
  // removal is queued for them.
  if (!IsSentMailElement(element) || element->GetProperty("FileDeleted").AsInt() != 0) return ids;
  CObjectCollection* files = GetObjectCollection(element->GetObject("Files"));
  if (!files) return ids;
  CObjectEnumerator* walk = files->GetEnumerator();
  while (walk->HasNext()) {
    // Ids are kept, not objects, since the caller uses the list after the copy has left the map.
    if (CScriptObject* file = walk->Next()) ids.push_back(file->GetId());
  }
  return ids;
}

// The message that deleting the element also takes out of the message
// store, or 0.
int32_t MessageToDelete(CScriptObject* element, bool own_messages, bool sent_messages) {
  // With own_messages alone, a sent message under another "UID" still answers its "EID", while one
  // received from another user answers 0. With sent_messages alone, a message the user wrote but
  // whose "Sent" is 0 answers 0.
  if (!IsMessageElement(element)) return 0;
  const bool sent = IsSentMessageElement(element);
  const int32_t message_id = element->GetProperty("EID").AsInt();
  if (sent_messages && sent) return message_id;
  if (!own_messages) return 0;
  // The test against 0 keeps a request with nobody logged in from passing as the writer of an
  // element whose "UID" reads 0.
  const bool written = element->GetProperty("UID").AsInt() == Root().GetCurrentUserId() &&
                       Root().GetCurrentUserId() != 0;
  return written || sent ? message_id : 0;
}

// Every id of a list must name an element before the first one changes.
void RequireElements(const std::vector<int32_t>& element_ids) {
  // The lookup is made for its 501 alone. It asks the map and not the folders, so an element that
  // is in the map but filed nowhere passes.
  for (int32_t id : element_ids) GetMyFolderElement(id);
}

}  // namespace

// --- what an element is ----------------------------------------------------------

bool IsMailElement(CScriptObject* element) { return TypeIs(element, "Mail"); }
bool IsSentMailElement(CScriptObject* element) { return TypeIs(element, "SentMail"); }
bool IsMessageElement(CScriptObject* element) { return TypeIs(element, "Message"); }
bool IsMemoElement(CScriptObject* element) { return TypeIs(element, "Memo"); }

bool IsSentMessageElement(CScriptObject* element) {
  return IsMessageElement(element) && element->GetProperty("Sent").AsInt() != 0;
}

int32_t IsReadElement(CScriptObject* element) { return element->GetProperty("Read").AsInt(); }

// MarkElementRead applies the same conditions, so that a fall of the count answers to an earlier
// rise. A type that becomes countable here must become markable there too.
bool IsUnreadElement(CScriptObject* element) {
  if (IsMessageElement(element)) {
    return element->GetProperty("Sent").AsInt() == 0 && IsReadElement(element) == 0;
  }
  return IsMailElement(element) && IsReadElement(element) == 0;
}

void IncrementUnreadCount(CScriptObject* folder) {
  const int32_t count = folder->GetProperty("UnreadCount").AsInt();
  // At INT32_MAX the count stays put instead of overflowing. A damaged count such as -3 restarts
  // at 1, for the element just added.
  folder->SetPropertyInt("UnreadCount", count < 1 ? 1 : (count == INT32_MAX ? count : count + 1));
}

void DecrementUnreadCount(CScriptObject* folder) {
  const int32_t count = folder->GetProperty("UnreadCount").AsInt();
  folder->SetPropertyInt("UnreadCount", count <= 1 ? 0 : count - 1);
}

// --- lookups ---------------------------------------------------------------------------

CScriptObject* FindObjectById(CScriptObject* stored, int32_t id) {
  auto* object = stored
                     ? static_cast<CPersistentObject*>(stored->GetInterface(kInterfaceStoredObject))
                     : nullptr;
  // Ids of 0 and below are answered with null without asking the database. What is found may be
  // any kind of object, so an element id still needs the map check of GetElementFromMap.
  return object && id > 0 ? object->GetDatabase()->LoadObject(id) : nullptr;
}

CScriptObject* GetElementFromMap(CScriptObject* map, int32_t element_id) {
  CScriptObject* element = FindObjectById(map, element_id);
  // The interface is tested here so that a later StoreObjectOf on the element does not throw
  // halfway through a change.
  if (!element || !element->GetInterface(kInterfaceNamedLists)) throw kErrorObjectNotFound;
  // Every element is in its map under its "CTime"; any other object of the
  // database (a folder, a filter) is not, and is no element of this map.
  if (!MapIndexOf(map)->Contains(element->GetProperty("CTime"), element_id)) {
    throw kErrorObjectNotFound;
  }
  return element;
}

CScriptObject* GetMyFolderElement(int32_t element_id) {
  return GetElementFromMap(GetMyFolderMap(), element_id);
}

CScriptObject* FindMyFolderElement(int32_t element_id) {
  try {
    return GetMyFolderElement(element_id);
  } catch (int code) {
    // Just the 501 means that there is no such element; other codes travel on, since a null would
    // hide a different failure.
    if (code != kErrorObjectNotFound) throw;
    return nullptr;
  }
}

CScriptObject* GetFolderElementsIndex(CScriptObject* folder) {
  return FolderIndex(folder, kElements);
}
CScriptObject* GetFolderWhatsNewIndex(CScriptObject* folder) {
  return FolderIndex(folder, kWhatsNew);
}
CScriptObject* GetFolderSizeIndex(CScriptObject* folder) { return FolderIndex(folder, kSize); }
CScriptObject* GetFolderFromIndex(CScriptObject* folder) { return FolderIndex(folder, kFrom); }
CScriptObject* GetFolderSubjectIndex(CScriptObject* folder) {
  return FolderIndex(folder, kSubject);
}

CScriptObject* GetFolderElementsIndexById(int32_t folder_id) {
  return GetFolderElementsIndex(GetMyFolder(folder_id));
}

CScriptObject* GetSentElementsIndex() { return GetFolderElementsIndex(GetSentFolder()); }
CScriptObject* GetSentWhatsNewIndex() { return GetFolderWhatsNewIndex(GetSentFolder()); }
CScriptObject* GetSentSizeIndex() { return GetFolderSizeIndex(GetSentFolder()); }
CScriptObject* GetSentFromIndex() { return GetFolderFromIndex(GetSentFolder()); }
CScriptObject* GetSentSubjectIndex() { return GetFolderSubjectIndex(GetSentFolder()); }

// --- filing ---------------------------------------------------------------------------------

CScriptObject* CreateMyFolderElement(CScriptObject* map, const char* type, const CValue& ctime,
                                     const CValue& mtime, const char* class_name) {
  // Resolved before the object is made, so that a map argument of the wrong kind is refused before
  // anything is created.
  CMapIndex* index = MapIndexOf(map);
  CScriptObject* element = CreateObjectIn(class_name ? class_name : "MyFolderElement", map);
  element->SetPropertyText("ElementType", type);
  element->SetProperty("CTime", ctime);
  element->SetProperty("MTime", mtime);
  // The key must equal the "CTime" property set above: GetElementFromMap and DeleteMyFolderElement
  // find the entry by reading that property back. For the same reason "CTime" must not change
  // afterwards.
  if (!index->Add(ctime, element)) throw kErrorObjectNotCreated;
  return element;
}

// Expects an element that is filed nowhere and already has the properties behind its keys; setting
// them later does not move it within the indexes.
void AddElementToFolder(CScriptObject* element, CScriptObject* folder, bool count) {
  const Keys keys = KeysOf(element);
  for (int i = 0; i < 5; ++i) AddToIndex(folder, *kAllIndexes[i], keys.values[i], element);
  // Comes after the five additions, so an index that refuses leaves the unread count as it was.
  if (count && IsUnreadElement(element)) IncrementUnreadCount(folder);
  // The flag is set without WatchElement, which would change the count itself and so count a new
  // watch twice. The test further down also catches a flag the element brought along, such as that
  // of a mail read since, so a moved element is counted in its new folder.
  if (IsMessageElement(element) || (IsMailElement(element) && IsReadElement(element) == 0)) {
    element->SetPropertyInt(kWatched, 1);
  }
  if (IsWatchedElement(element)) ChangeWatchedCount(folder, 1);
}

void DetachMyFolderElement(CScriptObject* element, bool count) {
  CStoreObject* stored = StoreObjectOf(element);
  // Read while the link stands; after the removals the element can no longer name the folder whose
  // unread count has to fall.
  CScriptObject* folder = stored->GetRelation(kElements.back_link);
  // Every link is checked before the first goes, so a refusal leaves the
  // element filed as it was.
  for (const IndexName* name : kAllIndexes) {
    if (!stored->GetRelation(name->back_link)) throw kErrorUnexpected;
  }
  // Must also precede the removals, since the folder is found through the "WFolder" link. The
  // "Watched" property stays on the element, which is what lets a move count it again elsewhere.
  if (IsWatchedElement(element)) ChangeWatchedCount(stored->GetRelation(kWhatsNew.back_link), -1);
  for (const IndexName* name : kAllIndexes) stored->RemoveRelation(name->back_link);
  if (count && folder && IsUnreadElement(element)) DecrementUnreadCount(folder);
}

// Call this after a size, sender or subject has changed, with the folder the element is filed in.
// The "Folder" and "WFolder" links are not touched, so another folder would leave the element
// split between two.
void ResortMyFolderElement(CScriptObject* element, CScriptObject* folder) {
  const Keys keys = KeysOf(element);
  CStoreObject* stored = StoreObjectOf(element);
  for (const IndexName* name : kSortIndexes) stored->RemoveRelation(name->back_link);
  for (int i = 2; i < 5; ++i) AddToIndex(folder, *kAllIndexes[i], keys.values[i], element);
}

// Completes the filing of a copy whose entries in Sent's "Elements" and "WhatsNew" are made
// separately. Without these three links DetachMyFolderElement would refuse the copy. Neither the
// unread count nor the watch is handled here.
void AddToSentSortIndexes(CScriptObject* element) {
  const Keys keys = KeysOf(element);
  CScriptObject* sent = GetSentFolder();
  for (int i = 2; i < 5; ++i) AddToIndex(sent, *kAllIndexes[i], keys.values[i], element);
}

int32_t MoveMyFolderElement(int32_t element_id, CScriptObject* folder) {
  CScriptObject* element = GetMyFolderElement(element_id);
  CScriptObject* filed = LinkedFolder(element, kElements.back_link);
  CScriptObject* changed = LinkedFolder(element, kWhatsNew.back_link);
  if (!filed || !changed) throw kErrorObjectNotFound;
  // Detaching lowers the unread count through one link and the watched count through the other, so
  // both have to name the same folder.
  if (filed->GetId() != changed->GetId()) throw kErrorUnexpected;
  if (filed->GetId() == folder->GetId()) return 0;
  // Counting is on in both steps: an unread mail takes 1 from the old folder and adds 1 to the new
  // one.
  DetachMyFolderElement(element, true);
  AddElementToFolder(element, folder, true);
  return 1;
}

int32_t MoveMyFolderElements(const std::vector<int32_t>& element_ids, int32_t folder_id) {
  CScriptObject* folder = GetMyFolder(folder_id);
  RequireElements(element_ids);
  // An id listed twice does no harm: the second turn finds the element in the folder already and
  // changes nothing.
  for (int32_t id : element_ids) MoveMyFolderElement(id, folder);
  return 1;
}

// --- deleting ------------------------------------------------------------------------------------

int32_t DeleteMyFolderElement(CScriptObject* map, int32_t element_id, bool own_messages,
                              bool sent_messages) {
  CScriptObject* element = GetElementFromMap(map, element_id);
  // From here down to the key, whatever the later steps need is read into local values, because
  // the element is gone once the map has removed it.
  const std::vector<int32_t> attachments = StoredAttachments(element);
  CScriptObject* folder = LinkedFolder(element, kElements.back_link);
  if (!folder) throw kErrorObjectNotFound;
  const bool unread = IsUnreadElement(element);
  const bool mail = IsMailElement(element);
  const bool sent_mail = IsSentMailElement(element);
  const int32_t message_id = MessageToDelete(element, own_messages, sent_messages);
  const int32_t size = mail || sent_mail ? element->GetProperty("Size").AsInt() : 0;

  // A copy: the key must outlive the element the map deletes.
  const CValue key(element->GetProperty("CTime"));
  // The rest hangs on the map's answer: after a refusal no count, size, file or message has been
  // touched. The removal also clears the element's entries in the folder's indexes, so no detach
  // comes before it.
  if (!MapIndexOf(map)->Remove(key, element_id)) return 0;

  if (unread) DecrementUnreadCount(folder);
  const int32_t user_id = Root().GetCurrentUserId();
  // The first argument picks the total: a received mail of 2048 bytes takes "ReceptSize" from 3000
  // to 952, while a sent copy lowers "SentSize".
  if (mail || sent_mail) AddMailSize(mail, true, size);
  // The source of a mail is stored under the element's own id, whereas the files of a sent copy
  // carry the ids of its attachments.
  if (mail) Root().QueueRemoveFile("Personal", nullptr, user_id, element_id);
  for (int32_t file_id : attachments) Root().QueueRemoveFile("Personal", nullptr, user_id, file_id);
  if (message_id != 0) DeleteElementMessage(message_id);
  return 1;
}

int32_t DeleteMyFolderElements(const std::vector<int32_t>& element_ids, bool own_messages,
                               bool sent_messages) {
  CScriptObject* map = GetMyFolderMap();
  RequireElements(element_ids);
  for (int32_t id : element_ids) DeleteMyFolderElement(map, id, own_messages, sent_messages);
  return 1;
}

int32_t DeleteMemo(int32_t element_id, bool own_messages, bool sent_messages) {
  return DeleteMyFolderElement(GetMyFolderMap(), element_id, own_messages, sent_messages);
}

// --- read state and flags -----------------------------------------------------------------------

void MarkElementRead(CScriptObject* element) {
  // A second call stops here because "Read" is no longer 0, so the count falls once per element.
  // The watch is left alone; UnwatchElement is what drops it.
  if (IsReadElement(element) != 0 || IsSentMessageElement(element)) return;
  if (!IsMailElement(element) && !IsMessageElement(element)) return;
  element->SetPropertyInt("Read", 1);
  // An element that is in no folder is still marked read; there is just no count to lower.
  if (CScriptObject* folder = LinkedFolder(element, kElements.back_link)) {
    DecrementUnreadCount(folder);
  }
}

void MarkMyFolderElementRead(int32_t element_id) {
  MarkElementRead(GetMyFolderElement(element_id));
}

// --- the watch over what may be new ----------------------------------------------------------

bool IsWatchedElement(CScriptObject* element) {
  return element->GetProperty(kWatched).AsInt() != 0;
}

void WatchElement(CScriptObject* element) {
  // Leaving early keeps one watch from being counted twice.
  if (IsWatchedElement(element)) return;
  element->SetPropertyInt(kWatched, 1);
  ChangeWatchedCount(LinkedFolder(element, kWhatsNew.back_link), 1);
}

void UnwatchElement(CScriptObject* element) {
  if (!IsWatchedElement(element)) return;
  element->ResetProperty(kWatched);
  ChangeWatchedCount(LinkedFolder(element, kWhatsNew.back_link), -1);
}

int32_t GetWatchedCount(CScriptObject* folder) {
  const CValue& count = folder->GetProperty(kWatchedCount);
  return count.IsEmpty() ? -1 : count.AsInt();
}

void SetWatchedCount(CScriptObject* folder, int32_t count) {
  // This also starts the upkeep: from now on ChangeWatchedCount finds a value and moves it with
  // the watches.
  folder->SetPropertyInt(kWatchedCount, count < 0 ? 0 : count);
}

void SetElementUnsubscribe(int32_t element_id) {
  GetMyFolderElement(element_id)->SetPropertyInt("Unsubscribe", 1);
}

void ClearElementUnsubscribe(int32_t element_id) {
  CScriptObject* element = GetMyFolderElement(element_id);
  element->ResetProperty("Unsubscribe");
  // Subscribed again, a message it had stopped showing may be new.
  if (IsMessageElement(element)) WatchElement(element);
}

// --- memos ---------------------------------------------------------------------------------------

int32_t AddMemo(const char* subject, const char* data, int32_t folder_id) {
  if (!subject || !*subject) throw kErrorBlankText;
  CScriptObject* folder = GetMyFolder(folder_id);
  if (IsRootFolder(folder)) throw kErrorUnexpected;
  // One stamp serves as both "CTime" and "MTime", so a new memo has the same key in "Elements" and
  // "WhatsNew".
  const CValue now = TimeStampValue(Root().GetRequestTime());
  CScriptObject* memo = CreateMyFolderElement(GetMyFolderMap(), "Memo", now, now, nullptr);
  memo->SetPropertyText("Subject", subject);
  memo->SetPropertyText("Data", data ? data : "");
  // The subject has to be set by now, as filing reads it for the sort key. A memo is not unread,
  // so counting would add nothing.
  AddElementToFolder(memo, folder, false);
  return memo->GetId();
}

int32_t ModifyMemo(int32_t element_id, const char* subject, const char* data) {
  if (!subject || !*subject) throw kErrorBlankText;
  CScriptObject* memo = GetMyFolderElement(element_id);
  if (!IsMemoElement(memo)) throw kErrorObjectNotFound;
  CScriptObject* folder = LinkedFolder(memo, kWhatsNew.back_link);
  if (!folder) throw kErrorObjectNotFound;
  // Stands before the first write, so a memo that was changed in the meantime is refused
  // unaltered.
  CheckEditStamp(memo);
  // Taken before the writes below, which replace the values the entries are filed under. A memo
  // stamped at second 0 and changed at second 60 is looked up under 0 and moved to 60.
  const Keys old_keys = KeysOf(memo);
  const CValue now = TimeStampValue(Root().GetRequestTime());
  memo->SetPropertyText("Subject", subject);
  memo->SetPropertyText("Data", data ? data : "");
  memo->SetProperty("MTime", now);
  CountChange(memo);
  // Two indexes are enough: "CTime", which keys "Elements", stays as it is, and neither size nor
  // sender is written here.
  MapIndexOf(GetFolderWhatsNewIndex(folder))->ChangeKey(old_keys.values[1], element_id, now);
  return MapIndexOf(GetFolderSubjectIndex(folder))
                 ->ChangeKey(old_keys.values[4], element_id, TextValue(subject))
             ? 1
             : 0;
}
