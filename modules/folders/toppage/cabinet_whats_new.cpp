#include "modules/folders/toppage/cabinet_whats_new.h"

#include <algorithm>
#include <cstdint>
#include <unordered_set>
#include <vector>

#include "framework/office/office.h"
#include "modules/folders/messages/message_record.h"
#include "modules/folders/messages/message_store.h"
#include "modules/folders/personal/my_folder_elements.h"
#include "store/objects/date_time.h"
#include "store/objects/map_index.h"
#include "store/objects/object_collection.h"
#include "store/objects/store_object.h"
#include "store/objects/value.h"
#include "store/values/value_collection.h"

namespace {

CStoreObject* GenericRecord(CScriptObject* object) {
  return object ? static_cast<CStoreObject*>(object->GetInterface(kInterfaceNamedLists)) : nullptr;
}

int32_t Seconds(CScriptObject* element, const char* name) {
  return element->GetProperty(name).AsTimeStamp();
}

// Whether the message element is new to the user: never looked at, or
// changed since. `settled` becomes false for an element of the old form,
// whose answer depends on the session zone of the request.
bool IsNewMessage(CScriptObject* element, bool* settled) {
  const CValue& access = element->GetProperty("ATime");
  if (access.IsEmpty()) return true;
  if (element->GetProperty("BackwardCompatibility").IsEmpty()) {
    // The message's form decides; a message that is gone leaves the
    // element of the old form.
    CMessage* message = FindMessage(element->GetProperty("EID").AsInt(), kPrivateMessage);
    const CValue* compatibility =
        message ? &message->GetProperty("BackwardCompatibility") : nullptr;
    if (compatibility && !compatibility->IsEmpty()) {
      element->SetProperty("BackwardCompatibility", CValue(*compatibility));
    }
  }
  if (element->GetProperty("BackwardCompatibility").IsEmpty()) *settled = false;
  return CCabinetWhatsNew::IsChangedSinceAccess(access.AsTimeStamp(), Seconds(element, "MTime"),
                                                element->GetProperty("BackwardCompatibility"));
}

// Whether the list takes the element: an unread mail, or a message new to
// the user, its "MTime" as its source read it being `key`. `settled`
// answers whether a "no" holds until the element is filed, changed by a
// follow-up or subscribed again (what watches it once more).
bool IsListedElement(CScriptObject* element, int64_t key, bool* settled) {
  *settled = true;
  if (IsMailElement(element)) return IsReadElement(element) == 0;
  if (!IsMessageElement(element)) return false;
  const bool unsubscribed = element->GetProperty("Unsubscribe").AsInt() != 0;
  if (IsSentMessageElement(element)) {
    // A sent message nobody followed up is nothing new to its writer.
    const bool untouched = key == Seconds(element, "CTime");
    return !untouched && !unsubscribed && IsNewMessage(element, settled);
  }
  if (IsReadElement(element) == 0) return true;
  return !unsubscribed && IsNewMessage(element, settled);
}

// The key the folder's "WhatsNew" holds the element under.
int64_t WhatsNewKey(CScriptObject* element) {
  const CValue& modified = element->GetProperty("MTime");
  return modified.IsEmpty() ? Seconds(element, "CTime") : modified.AsTimeStamp();
}

// Counts a folder's watched elements afresh (a folder filed before the
// count existed): every element that the list would take, or whose "no"
// is not settled, is watched, and no other.
void CountWatched(CScriptObject* folder) {
  CStoreObject* stored = GenericRecord(folder);
  CScriptObject* index = stored ? stored->GetRelation("WhatsNew") : nullptr;
  auto* map = index ? static_cast<CMapIndex*>(index->GetInterface(kInterfaceMapIndex)) : nullptr;
  if (!map) return;
  index->SetProperty("CanIterate", CValue::True);
  std::vector<int32_t> watched;
  std::vector<int32_t> unwatched;
  CMapIterator* walk = map->StartIteration();
  while (walk && walk->Next()) {
    CScriptObject* element = walk->Current();
    if (!element) continue;
    bool settled = true;
    const bool listed = IsListedElement(element, WhatsNewKey(element), &settled);
    (listed || !settled ? watched : unwatched).push_back(element->GetId());
  }
  // Marked after the walk, which a change of its members must not disturb.
  int32_t count = 0;
  for (int32_t id : watched) {
    if (CScriptObject* element = FindMyFolderElement(id)) {
      element->SetPropertyInt("Watched", 1);
      ++count;
    }
  }
  for (int32_t id : unwatched) {
    if (CScriptObject* element = FindMyFolderElement(id)) element->ResetProperty("Watched");
  }
  SetWatchedCount(folder, count);
}

}  // namespace

bool CCabinetWhatsNew::IsChangedSinceAccess(int32_t access, int32_t modified,
                                            const CValue& compatibility) {
  CDateTime changed;
  changed.SetTimeStamp(modified);
  CDateTime looked;
  looked.SetTimeStamp(access);
  if (!compatibility.IsEmpty()) return looked.CompareFields(changed) < 0;

  ConvertToSessionZone(&changed, std::string());
  CDateTime cutoff;
  cutoff.Set(2003, 3, 21, 0, 0, 0, 0);  // 2003-03-20 24:00 of the server zone
  if (changed.Compare(cutoff) <= 0) return false;
  // The old form kept session-zone fields under the server zone's label.
  looked.SetZone(changed.GetZone());
  return looked.CompareFields(changed) < 0;
}

void CCabinetWhatsNew::AddFolderSource(std::vector<CScriptObject*>& folders, CScriptObject* folder) {
  if (!GenericRecord(folder)) return;
  for (CScriptObject* known : folders) {
    if (known == folder) return;
  }
  folders.push_back(folder);
}

void CCabinetWhatsNew::CollectEntries() {
  CScriptObject* personal = GetRoot()->GetObject("Personal");
  if (!personal) return;
  const int32_t message_rows = GetTopPageRows(personal, "CabinetRows");
  const int32_t mail_rows = GetTopPageRows(personal, "MailRows");
  if (message_rows == 0 && mail_rows == 0) return;
  CScriptObject* cabinet_object = personal->GetObject("Cabinet");
  CStoreObject* cabinet = GenericRecord(cabinet_object);
  if (!cabinet) return;

  std::vector<CScriptObject*> folders;
  if (CValueCollection* subscribed = GetValueCollection(cabinet->GetObject("Subscribe"))) {
    CObjectCollection* all = GetObjectCollection(cabinet->GetObject("Folders"));
    for (int32_t i = 0; i < subscribed->GetCount(); ++i) {
      const CValue& value = subscribed->GetAt(i);
      if (value.GetType() == CValue::kText || value.GetType() == CValue::kUString) {
        AddFolderSource(folders, cabinet->GetRelationOfKind(value.AsText(), 0));
      } else if (value.GetType() == CValue::kInt && all) {
        AddFolderSource(folders, all->Get(value.AsInt()));
      }
    }
  } else {
    for (const char* name : {"Inbox", "Sent", "Trash"}) {
      AddFolderSource(folders, cabinet->GetRelationOfKind(name, 0));
    }
  }
  // Every element the list could take is watched, so the merge ends once
  // it has passed the watched elements of its sources: what follows them
  // holds nothing the list takes.
  int64_t watched = 0;
  CWhatsNewSourceList sources([](CScriptObject* element) { return Seconds(element, "MTime"); });
  for (CScriptObject* folder : folders) {
    if (GetWatchedCount(folder) < 0) CountWatched(folder);
    if (sources.Add(GenericRecord(folder)->GetRelation("WhatsNew"), folder->GetId())) {
      watched += std::max(GetWatchedCount(folder), 0);
    }
  }

  int32_t messages = 0;
  int32_t mails = 0;
  std::unordered_set<int32_t> listed;
  std::vector<int32_t> seen;  // watched elements found not new
  if (watched > 0) {
    sources.Merge([&](const CWhatsNewSourceList::Source& source) {
      CScriptObject* element = source.current;
      bool settled = true;
      const bool taken = IsListedElement(element, source.key, &settled);
      if (IsWatchedElement(element)) {
        --watched;
        if (!taken && settled) seen.push_back(element->GetId());
      } else if (taken) {
        // Nothing files an element unwatched that the list takes; should
        // one be found, it is watched from now on.
        WatchElement(element);
      }
      if (taken && IsMailElement(element)) {
        if (mails < mail_rows) {
          Append(element, 0);
          ++mails;
        }
      } else if (taken && listed.insert(element->GetProperty("EID").AsInt()).second &&
                 messages < message_rows) {
        // Each message once, also when the limit is reached.
        Append(element, 0);
        ++messages;
      }
      return messages + mails < message_rows + mail_rows && watched > 0;
    });
  }
  for (int32_t id : seen) {
    if (CScriptObject* element = FindMyFolderElement(id)) UnwatchElement(element);
  }
}
