/*
 * Decides which public messages the current user gets to see, pages and steps through them newest
 * first, deletes old ones and keeps the user's own marks. The paging and the neighbour search both
 * walk the map from PublicWhatsNew() and drop what IsPublicMessageListed refuses, so positions
 * count listed messages, not map entries. The marks are reached through GetPersonalForum(), which
 * throws when nobody is logged in. Direction and iteration are settings of the map itself, so they
 * are set before a walk starts.
 */
#include "modules/folders/messages/public_lists.h"

#include "framework/office/access.h"
#include "framework/office/office.h"
#include "framework/office/record_stamps.h"
#include "modules/folders/folders_errors.h"
#include "modules/folders/messages/message_record.h"
#include "modules/folders/messages/message_store.h"
#include "store/base/store_errors.h"
#include "store/maps/object_map.h"
#include "store/maps/tree_set.h"
#include "store/objects/map_index.h"
#include "store/objects/object_collection.h"
#include "store/objects/persistent_object.h"
#include "store/objects/value.h"
#include "store/records/record.h"
#include "store/records/store_access.h"
#include "store/values/value_collection.h"

namespace {

void RequireUser() {
  COffice* root = GetRoot();
  if (!root || !root->GetCurrentUser()) throw kErrorNotLoggedIn;
}

// The forum's "PublicWhatsNew" as a map walked newest first, or none when
// it offers no keyed index.
CObjectMap* PublicWhatsNew() {
  CScriptObject* list = GetRelationObject(GetMessageDatabase(kPublicMessage), "PublicWhatsNew", 4,
                                          "TopWhatsNew", "TimeStampRelation");
  // A null list comes out of the cast as null, so the interface check behind it is never reached
  // with one.
  auto* map = dynamic_cast<CObjectMap*>(list);
  if (!map || !list->GetInterface(kInterfaceMapIndex)) return nullptr;
  map->SetReverse(true);
  map->SetCanIterate(true);
  return map;
}

// A message the walk has finished with leaves memory (when unchanged).
void Release(CScriptObject* object) {
  auto* stored = dynamic_cast<CPersistentObject*>(object);
  if (stored) stored->Unload();
}

CRecord* PersonalRecord(const char* name) {
  CRecord* record =
      AsRecord(GetChildObject(GetPersonalForum(), name, kInterfaceRecord, "LargeRecord"));
  if (!record) throw kErrorObjectNotFound;
  return record;
}

// Whether the current user is in the group's "Users" relation.
bool IsGroupMember(int32_t group_id) {
  COffice* root = GetRoot();
  CObjectCollection* groups = GetObjectCollection(root->GetObject("Groups"));
  if (!groups || !groups->Contains(group_id)) return false;
  const int32_t user_id = root->GetCurrentUserId();
  return ForEachRelatedId(groups->Get(group_id), "Users",
                          [user_id](int32_t id) { return id == user_id; });
}

// Looks the list up step by step; a missing step means that the user follows nothing.
bool FollowsGroup(int32_t group_id) {
  CScriptObject* personal = GetRoot()->GetObject("Personal");
  CScriptObject* forum = personal ? personal->GetObject("Forum") : nullptr;
  CValueCollection* followed = GetValueCollection(forum ? forum->GetObject("SubscribeGroups") : nullptr);
  return followed && followed->Find(CValue(group_id)) >= 0;
}

// Whether the board is one of the user's: the office's, a folder's, one
// whose access list says who reads it (checked apart), or the board of one
// of the user's groups or of a group the user follows.
bool IsBoardOfUser(CScriptObject* board) {
  // No board at all also gives true. With an access list, membership and following are not asked
  // for: the read check in IsPublicMessageListed decides alone.
  if (!board || dynamic_cast<CAccess*>(board->GetObject("Access"))) return true;
  const int32_t group_id = board->GetProperty("GID").AsInt();
  CScriptObject* group_board = group_id != 0 ? FindBoard(group_id, 0) : nullptr;
  // A board with a "GID" counts as the group's own only when FindBoard returns the same board for
  // that group. With "GID" 0 or another board, the limit to members and followers does not apply.
  if (!group_board || group_board->GetId() != board->GetId()) return true;
  return IsGroupMember(group_id) || FollowsGroup(group_id);
}

}  // namespace

bool IsPublicMessageReadable(CScriptObject* message) {
  return !BoardDenies(BoardOfMessage(message), CAccess::kRead);
}

// Both tests are needed: the first alone would list another group's open board, the second alone a
// board whose access list shuts the user out.
bool IsPublicMessageListed(CScriptObject* message) {
  CScriptObject* board = BoardOfMessage(message);
  return !BoardDenies(board, CAccess::kRead) && IsBoardOfUser(board);
}

// Counts listed messages to one past the page, which is enough to tell whether a next page exists.
// With 25 listed, start 10 and rows 10 give end 20; the loop stops at 21, so next is 20 and
// previous 0.
bool GetPublicListIndex(int32_t start, int32_t rows, int32_t* previous, int32_t* next) {
  RequireUser();
  *previous = -1;
  *next = -1;
  if (rows <= 0) return true;
  CObjectMap* list = PublicWhatsNew();
  if (!list) return false;
  // Counted in 64 bits: a start near the top of the range must not wrap.
  const int64_t end = static_cast<int64_t>(start) + rows;
  int64_t count = 0;
  CMapIterator* walk = list->StartIteration();
  while (count <= end && walk->Next()) {
    CScriptObject* message = walk->Current();
    if (!message || !IsPublicMessageListed(message)) continue;
    ++count;
    Release(message);
  }
  // With nothing listed both results stay -1, even for a start above 0.
  if (count == 0) return true;
  // With 25 listed and rows 10, start 5 gives 0 rather than a negative position, start 30 gives 20
  // because 25 > 20, and start 60, too far out for that, gives 25 - 10 = 15.
  if (start <= 0) {
    *previous = -1;
  } else if (start < rows) {
    *previous = 0;
  } else if (count > start - rows) {
    *previous = start - rows;
  } else if (count >= rows) {
    *previous = static_cast<int32_t>(count - rows);
  } else {
    *previous = 0;
  }
  *next = count > end ? static_cast<int32_t>(end) : -1;
  return true;
}

bool GetPublicWhatsNewAround(int32_t message_id, int32_t* previous, int32_t* next) {
  RequireUser();
  *previous = -1;
  *next = -1;
  CObjectMap* list = PublicWhatsNew();
  if (!list) return false;
  bool found = false;
  CMapIterator* walk = list->StartIteration();
  while (walk->Next()) {
    CScriptObject* message = walk->Current();
    if (!message) continue;
    // Compared before the listing test, so a message the user may not see still marks its place
    // between its neighbours.
    if (message->GetId() == message_id) {
      found = true;
      continue;
    }
    if (!IsPublicMessageListed(message)) continue;
    if (found) {
      *next = message->GetId();
      break;
    }
    *previous = message->GetId();
  }
  return true;
}

int32_t DeletePublicMessagesBefore(int32_t scope, int32_t group_id, int32_t folder_id,
                                   int32_t cutoff) {
  if (scope == kGroupBoard) return DeleteBoardMessagesBefore(group_id, 0, cutoff);
  if (scope == kFolderBoard) return DeleteBoardMessagesBefore(0, folder_id, cutoff);
  if (scope != kAllBoards) return 0;
  auto* messages = dynamic_cast<CTreeSet*>(GetMessageSet(kPublicMessage));
  if (!messages) return 0;
  messages->SetReverse(false);
  // Ids are collected first and deleted after the walk, since deleting changes the set being
  // enumerated. The walk has no early end, so it does not depend on the set being ordered by
  // "MTime".
  std::vector<int32_t> old;
  CObjectEnumerator* walk = messages->GetEnumerator();
  while (walk->HasNext()) {
    CScriptObject* message = walk->Next();
    if (!message) continue;
    if (message->GetProperty("MTime").AsTimeStamp() < cutoff) {
      old.push_back(message->GetId());
    } else {
      Release(message);
    }
  }
  int32_t deleted = 0;
  for (int32_t id : old) deleted += DeleteMessage(id, kPublicMessage) ? 1 : 0;
  return deleted;
}

// Begins a new walk at the oldest entry after each deletion, because the deletion changes the map
// under the iterator. It ends at the first message not older than the cutoff, which relies on the
// map being ordered by last change; a message changed exactly at the cutoff stays.
int32_t DeleteBoardMessagesBefore(int32_t group_id, int32_t folder_id, int32_t cutoff) {
  auto* board = dynamic_cast<CStoreObject*>(GetBoard(group_id, folder_id));
  if (!board) return 0;
  auto* whats_new = dynamic_cast<CObjectMap*>(board->GetRelationOfKind("WhatsNew", 4));
  if (!whats_new) return 0;
  int32_t deleted = 0;
  for (;;) {
    whats_new->SetCanIterate(true);
    whats_new->SetReverse(false);
    CMapIterator* walk = whats_new->StartIteration();
    if (!walk->Next()) break;
    CScriptObject* oldest = walk->Current();
    if (!oldest || oldest->GetProperty("MTime").AsTimeStamp() >= cutoff) break;
    // A message the store no longer holds would stay first for ever.
    if (!DeleteMessage(oldest->GetId(), kPublicMessage)) break;
    ++deleted;
  }
  return deleted;
}

int32_t SetBoardAccess(int32_t group_id, const CNameValueList& parameters) {
  // GetBoard(0, 0) would be the broadcast board, so group 0 is turned away before any access list
  // is touched.
  if (group_id == 0) return 0;
  CScriptObject* board = GetBoard(group_id, 0);
  // Must run before SetAccessList, so that an outdated form throws while the old list is still in
  // place.
  CheckEditStamp(board->GetObject("Access"));
  SetAccessList(board, nullptr, parameters);
  // Fetched again because the list has just been rebuilt, and the change must be counted on the
  // one the board holds now.
  CountChange(board->GetObject("Access"));
  return 1;
}

CScriptObject* GetPersonalForum() {
  RequireUser();
  CScriptObject* personal = GetRoot()->GetObject("Personal");
  if (!personal) throw kErrorNotLoggedIn;
  return GetChildObject(personal, "Forum", kInterfaceNamedLists, "Object");
}

void MarkPublicMessageRead(int32_t message_id) {
  if (message_id <= 0) throw kErrorObjectNotFound;
  CValue now;
  now.SetTimeStamp(GetRoot()->GetRequestTime());
  // The message id serves as the field number. Nothing here looks the message up, so an id without
  // a message is recorded too.
  PersonalRecord("Read")->SetField(message_id, now);
}

// Following is the default and only the opt-out is stored, so subscribing means removing the mark.
void SubscribeMessage(int32_t message_id) {
  if (message_id <= 0) throw kErrorObjectNotFound;
  PersonalRecord("Unsubscribe")->RemoveField(message_id);
}

void UnsubscribeMessage(int32_t message_id) {
  if (message_id <= 0) throw kErrorObjectNotFound;
  PersonalRecord("Unsubscribe")->SetField(message_id, CValue::True);
}

void SetSubscribedGroups(const std::vector<int32_t>& group_ids) {
  CValueCollection* groups = GetValueCollection(
      GetChildObject(GetPersonalForum(), "SubscribeGroups", kInterfaceValueCollection, "Items"));
  if (!groups) throw kErrorObjectNotFound;
  // The new ids replace the earlier list as a whole; an empty vector leaves the user following no
  // group.
  groups->RemoveAll();
  for (int32_t id : group_ids) groups->Add(CValue(id));
}
