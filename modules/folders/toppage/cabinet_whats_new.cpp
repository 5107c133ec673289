#include "modules/folders/toppage/cabinet_whats_new.h"

#include <unordered_set>

#include "framework/office.h"
#include "modules/folders/messages/message_record.h"
#include "modules/folders/messages/message_store.h"
#include "modules/folders/personal/my_folder_elements.h"
#include "store/date_time.h"
#include "store/object_collection.h"
#include "store/store_object.h"
#include "store/value.h"
#include "store/value_collection.h"

namespace {

CStoreObject* GenericRecord(CScriptObject* object) {
  return object ? static_cast<CStoreObject*>(object->GetInterface(kInterfaceNamedLists)) : nullptr;
}

int32_t Seconds(CScriptObject* element, const char* name) {
  return element->GetProperty(name).AsTimeStamp();
}

// Whether the message element is new to the user: never looked at, or
// changed since.
bool IsNewMessage(CScriptObject* element) {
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
  return CCabinetWhatsNew::IsChangedSinceAccess(access.AsTimeStamp(), Seconds(element, "MTime"),
                                                element->GetProperty("BackwardCompatibility"));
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

void CCabinetWhatsNew::AddFolderSource(CWhatsNewSourceList& sources, CScriptObject* folder) {
  CStoreObject* stored = GenericRecord(folder);
  if (!stored) return;
  sources.Add(stored->GetRelation("WhatsNew"), folder->GetId());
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

  CWhatsNewSourceList sources([](CScriptObject* element) { return Seconds(element, "MTime"); });
  if (CValueCollection* subscribed = GetValueCollection(cabinet->GetObject("Subscribe"))) {
    CObjectCollection* folders = GetObjectCollection(cabinet->GetObject("Folders"));
    for (int32_t i = 0; i < subscribed->GetCount(); ++i) {
      const CValue& value = subscribed->GetAt(i);
      if (value.GetType() == CValue::kText || value.GetType() == CValue::kUString) {
        AddFolderSource(sources, cabinet->GetRelationOfKind(value.AsText(), 0));
      } else if (value.GetType() == CValue::kInt && folders) {
        AddFolderSource(sources, folders->Get(value.AsInt()));
      }
    }
  } else {
    for (const char* name : {"Inbox", "Sent", "Trash"}) {
      AddFolderSource(sources, cabinet->GetRelationOfKind(name, 0));
    }
  }

  int32_t messages = 0;
  int32_t mails = 0;
  std::unordered_set<int32_t> listed;
  sources.Merge([&](const CWhatsNewSourceList::Source& source) {
    CScriptObject* element = source.current;
    if (IsMailElement(element)) {
      if (IsReadElement(element) == 0 && mails < mail_rows) {
        Append(element, 0);
        ++mails;
      }
    } else if (IsMessageElement(element)) {
      const bool unsubscribed = element->GetProperty("Unsubscribe").AsInt() != 0;
      bool candidate = false;
      if (IsSentMessageElement(element)) {
        // A sent message nobody followed up is nothing new to its writer.
        const bool untouched = source.key == Seconds(element, "CTime");
        candidate = !untouched && !unsubscribed && IsNewMessage(element);
      } else if (IsReadElement(element) == 0) {
        candidate = true;
      } else {
        candidate = !unsubscribed && IsNewMessage(element);
      }
      // Each message once, also when the limit is reached.
      if (candidate && listed.insert(element->GetProperty("EID").AsInt()).second &&
          messages < message_rows) {
        Append(element, 0);
        ++messages;
      }
    }
    return messages + mails < message_rows + mail_rows;
  });
}
