#include "modules/folders/toppage/forum_whats_new.h"

#include <vector>

#include "framework/office/access.h"
#include "framework/office/office.h"
#include "modules/folders/folders_errors.h"
#include "modules/folders/messages/message_store.h"
#include "store/base/store_errors.h"
#include "store/objects/object_collection.h"
#include "store/objects/store_object.h"
#include "store/objects/value.h"
#include "store/records/record.h"
#include "store/values/value_collection.h"

namespace {

CStoreObject* GenericRecord(CScriptObject* object) {
  return object ? static_cast<CStoreObject*>(object->GetInterface(kInterfaceNamedLists)) : nullptr;
}

// The message's place among the boards' news: its newest follow-up's id,
// else its own, unsigned.
int64_t ActivityKey(CScriptObject* message) {
  CScriptObject* last = message->GetObject("LastFollow");
  return static_cast<uint32_t>(last ? last->GetId() : message->GetId());
}

// Whether the forum's database is there to read; a missing one lists
// nothing rather than failing the top page.
bool HasForum() {
  try {
    GetMessageDatabase(kPublicMessage);
    return true;
  } catch (int code) {
    if (code != kErrorObjectNotFound) throw;
    return false;
  }
}

}  // namespace

void CForumWhatsNew::Prepare(CScriptObject* entry, int32_t tag) {
  entry->SetPropertyInt("GID", tag);
}

void CForumWhatsNew::AddBoardSource(CWhatsNewSourceList& sources, int32_t group_id) {
  CScriptObject* board = FindBoard(group_id, 0);
  CStoreObject* stored = GenericRecord(board);
  if (!stored || BoardDenies(board, CAccess::kRead)) return;
  sources.Add(stored->GetRelation("WhatsNew"), group_id);
}

void CForumWhatsNew::CollectEntries() {
  COffice* root = GetRoot();
  CScriptObject* personal = root->GetObject("Personal");
  const int32_t rows = GetTopPageRows(personal, "ForumRows");
  if (rows == 0 || !HasForum()) return;
  CScriptObject* settings = personal ? personal->GetObject("Forum") : nullptr;
  CValueCollection* followed =
      settings ? GetValueCollection(settings->GetObject("SubscribeGroups")) : nullptr;
  CRecord* unsubscribed = settings ? AsRecord(settings->GetObject("Unsubscribe")) : nullptr;
  CRecord* read = settings ? AsRecord(settings->GetObject("Read")) : nullptr;

  CWhatsNewSourceList sources(&ActivityKey);
  AddBoardSource(sources, 0);
  std::vector<int32_t> own_groups;
  ForEachRelatedId(root->GetCurrentUser(), "Groups", [&own_groups](int32_t id) {
    own_groups.push_back(id);
    return false;
  });
  for (int32_t group_id : own_groups) {
    if (followed && followed->Contains(CValue(group_id))) continue;
    AddBoardSource(sources, group_id);
  }
  if (followed) {
    CObjectCollection* groups = GetObjectCollection(root->GetObject("Groups"));
    for (int32_t i = 0; i < followed->GetCount(); ++i) {
      const int32_t group_id = followed->GetAt(i).AsInt();
      if (groups && group_id != 0 && groups->Contains(group_id)) AddBoardSource(sources, group_id);
    }
  }

  const int32_t user_id = root->GetCurrentUserId();
  const int64_t oldest = static_cast<int64_t>(root->GetRequestTime()) - kMaxAgeSeconds;
  sources.Merge([&](const CWhatsNewSourceList::Source& source) {
    CScriptObject* message = source.current;
    const int32_t id = message->GetId();
    const bool own = message->GetProperty("UID").AsInt() == user_id;
    if (own && !message->GetObject("LastFollow")) return true;
    if (unsubscribed && !unsubscribed->GetField(id).IsEmpty()) return true;
    const CValue& modified = message->GetProperty("MTime");
    const int64_t changed = modified.AsTimeStamp();
    if (read) {
      const CValue& seen = read->GetField(id);
      if (!seen.IsEmpty() && changed < static_cast<int64_t>(seen.AsTimeStamp()) + 1) return true;
    }
    if (!modified.IsEmpty() && changed < oldest) return true;
    Append(message, source.tag);
    return GetEntryCount() < rows;
  });
}
