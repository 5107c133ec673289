/*
 * Keeps messages and their follow-ups in two databases and keeps in step the ordered lists through
 * which they are found. The kind passed in picks the database, the message set and the directory
 * of stored files. A new message or follow-up passes its checks first, then the record is built
 * and stamped, and file work is queued. A follow-up then moves its message: a public one through
 * MarkMessageUpdated and ReindexPublicMessage, a private one through TouchPrivateMessage. Deleting
 * the newest follow-up takes the same path with the values of the one before it. User, time and
 * file queue come from the office root, and failures leave as thrown error codes.
 */
#include "modules/folders/messages/message_store.h"

#include <cctype>
#include <string>
#include <vector>

#include "framework/cgi/request_parameters.h"
#include "framework/files/file_objects.h"
#include "framework/files/file_queue.h"
#include "framework/files/uploaded_files.h"
#include "framework/office/access.h"
#include "framework/office/office.h"
#include "modules/folders/folders_errors.h"
#include "modules/folders/messages/message_record.h"
#include "store/base/byte_text.h"
#include "store/base/store_errors.h"
#include "store/maps/dword_map.h"
#include "store/maps/tree_set.h"
#include "store/objects/map_index.h"
#include "store/objects/name_value_list.h"
#include "store/objects/object_collection.h"
#include "store/objects/value.h"
#include "store/records/record.h"
#include "store/records/store_access.h"
#include "store/values/value_collection.h"

namespace {

// The highest stored counter that still allows one more step: 2147483646 + 1 is 2147483647, the
// largest int32_t. MarkMessageUpdated refuses to go on from a higher value.
constexpr int32_t kLastUpdateIndex = 2147483646;

// Throws when there is no office, so the helpers below can use the reference without a test of
// their own.
COffice& Root() {
  COffice* root = GetRoot();
  if (!root) throw kErrorUnexpected;
  return *root;
}

CScriptObject* CurrentUser() { return Root().GetCurrentUser(); }
int32_t CurrentUserId() { return Root().GetCurrentUserId(); }
int32_t Now() { return Root().GetRequestTime(); }

// Gives a time stamp value rather than a plain int. It serves as the key of the
// "TimeStampRelation" maps and as "MTime".
CValue TimeValue(int32_t seconds) {
  CValue value;
  value.SetTimeStamp(seconds);
  return value;
}

// The current user's "Name", or the null value with nobody logged in.
const CValue& CurrentUserName() {
  CScriptObject* user = CurrentUser();
  return user ? user->GetProperty("Name") : CValue::Null;
}

// Whether the office still has the user.
bool OfficeHasUser(int32_t user_id) {
  CObjectCollection* users = GetObjectCollection(Root().GetObject("Users"));
  // An id of 0 or below is answered with false before the collection is asked, so a message
  // without a writer leads to no user.
  return users && user_id > 0 && users->Contains(user_id);
}

// A null object gives null, so KeyedRelation needs one test for a relation that is missing and one
// that is no map.
CMapIndex* MapIndexOf(CScriptObject* object) {
  return object ? static_cast<CMapIndex*>(object->GetInterface(kInterfaceMapIndex)) : nullptr;
}

CStoreObject* StoreObjectOf(CScriptObject* object) { return dynamic_cast<CStoreObject*>(object); }

// The keyed relation of that name on `owner`, made when missing.
CMapIndex* KeyedRelation(CScriptObject* owner, const char* name, const char* back_name,
                         const char* class_name) {
  CMapIndex* index = MapIndexOf(GetRelationObject(owner, name, 4, back_name, class_name));
  if (!index) throw kErrorObjectNotFound;
  return index;
}

// Called before a message is added again under a new key, so that it does not keep its old place
// as well. An object that is no store object is passed over silently.
void RemoveRelation(CScriptObject* object, const char* name) {
  if (CStoreObject* record = StoreObjectOf(object)) record->RemoveRelation(name);
}

// A value that holds text (narrow or wide, not empty).
bool HoldsText(const CValue& value) {
  return (value.GetType() == CValue::kText || value.GetType() == CValue::kUString) &&
         !value.IsEmpty();
}

// A message may come without a "URL", so an empty one passes. One made of blanks is not empty and
// is refused, because IsAllowedMessageUrl finds no scheme in it.
void RequireAllowedUrl(const CNameValueList& parameters) {
  const CValue& url = parameters.GetValue("URL");
  if (!url.IsEmpty() && !IsAllowedMessageUrl(url.AsText())) throw kErrorBadMessageUrl;
}

// The current user's draft attachment of that id: a member of
// Personal/"Draft"/"Files" that still names a file.
CScriptObject* DraftAttachment(int32_t id) {
  CScriptObject* personal = Root().GetObject("Personal");
  // Without "Personal" there is no draft to search, and the caller learns that a login is needed
  // rather than that an object is missing.
  if (!personal) throw kErrorNotLoggedIn;
  CScriptObject* draft = personal->GetObject("Draft");
  CScriptObject* files = draft ? draft->GetObject("Files") : nullptr;
  if (!GetObjectCollection(files)) throw kErrorObjectNotFound;
  CScriptObject* slot = GetCollectionMember(files, id, kInterfaceNamedLists);
  // A slot whose file went to an earlier message holds none: moving it
  // would fail at the commit, after the message was stored.
  if (slot->GetProperty("FileName").IsEmpty()) throw kErrorObjectNotFound;
  return slot;
}

CScriptObject* FilesOf(CScriptObject* message) {
  return GetChildObject(message, "Files", kInterfaceObjectCollection, "List");
}

void AddDraftAttachments(CScriptObject* message, const std::vector<CScriptObject*>& drafts,
                         int32_t kind) {
  // Leaving before FilesOf keeps a message without drafts from getting an empty "Files" collection
  // here.
  if (drafts.empty()) return;
  CFileQueue& queue = Root().GetFileOperations().GetFileQueue();
  CScriptObject* files = FilesOf(message);
  for (CScriptObject* draft : drafts) {
    CScriptObject* attachment = CreateObjectIn("Object", files);
    // The name has to be taken over before the slot is reset below.
    attachment->SetProperty("FileName", CValue(draft->GetProperty("FileName")));
    attachment->SetPropertyTimeStamp("TimeStamp", Now());
    if (!GetObjectCollection(files)->Add(attachment)) throw kErrorObjectNotCreated;
    // The slot stays in the draft but loses its name, and DraftAttachment refuses a slot without
    // one. A later message therefore cannot claim the same file.
    draft->ResetProperty("FileName");
    draft->ResetProperty("TimeStamp");
    // The stored file changes both directory and id: from the user's part of "Personal" under the
    // slot's id to the kind's directory under the new attachment's id.
    queue.QueueCopy("Personal", CurrentUserId(), draft->GetId(), MessageDatabaseName(kind),
                    attachment->GetId(), 0, true);
  }
}

// The creation stamps of a message or follow-up.
void StampNew(CScriptObject* record, const CNameValueList& parameters) {
  record->SetPropertyTimeStamp("CTime", Now());
  // With nobody logged in, "UID" and "Creator" stay unset, while "Group" is taken from the request
  // either way.
  if (CScriptObject* user = CurrentUser()) {
    record->SetPropertyInt("UID", user->GetId());
    record->SetProperty("Creator", CValue(user->GetProperty("Name")));
  }
  record->SetProperty("Group", CValue(parameters.GetValue("Group")));
}

// Writes all four fields together, so nothing of an earlier modifier remains. Null values clear a
// field, which DeleteMessageFollow uses when no follow-up is left.
void SetModifier(CScriptObject* message, const CValue& time, const CValue& id, const CValue& name,
                 const CValue& group) {
  message->SetProperty("MTime", time);
  message->SetProperty("MID", id);
  message->SetProperty("Modifier", name);
  message->SetProperty("ModifierGroup", group);
}

// The private-message user record of a user, without making one. A record
// of a user the office no longer has is removed and answers none.
CScriptObject* LiveUserRecord(int32_t user_id) {
  auto* users = dynamic_cast<CDWordMap*>(GetMessageUsers());
  if (!users) throw kErrorObjectNotFound;
  const CValue key(user_id);
  CScriptObject* record = users->GetByKey(key);
  if (!record) return nullptr;
  // Records of departed users are cleared away here, when a change of a message next reaches them.
  // The record just fetched must not be used after RemoveKey, hence the null answer.
  if (!OfficeHasUser(user_id)) {
    users->RemoveKey(key);
    return nullptr;
  }
  return record;
}

// Takes the id out before putting it in front, so a repeated touch moves the entry instead of
// adding another: 7, 5, 3 touched for 3 becomes 3, 7, 5. A user without a record is skipped and
// none is made.
void MoveToHead(int32_t user_id, int32_t message_id, const char* list_name) {
  CScriptObject* record = LiveUserRecord(user_id);
  if (!record) return;
  CValueCollection* list =
      GetValueCollection(GetChildObject(record, list_name, kInterfaceValueCollection, "Items"));
  const CValue id(message_id);
  list->RemoveValue(id);
  list->InsertAt(0, id);
}

// The receivers of a private message in "UIDs" order.
std::vector<int32_t> ReceiversOf(CScriptObject* message) {
  std::vector<int32_t> ids;
  CValueCollection* uids = GetValueCollection(message->GetObject("UIDs"));
  // A message without "UIDs" has no receivers, and the loops of the callers then do nothing.
  if (!uids) return ids;
  for (int32_t i = 0; i < uids->GetCount(); ++i) ids.push_back(uids->GetAt(i).AsInt());
  return ids;
}

// The newest follow-up whose writer is the user, or none.
CScriptObject* NewestFollowOf(CScriptObject* message, int32_t user_id) {
  CObjectCollection* follows = GetObjectCollection(message->GetObject("Follows"));
  if (!follows) return nullptr;
  CScriptObject* newest = nullptr;
  CObjectEnumerator* walk = follows->GetEnumerator();
  while (walk->HasNext()) {
    CScriptObject* follow = walk->Next();
    if (!follow || follow->GetProperty("UID").AsInt() != user_id) continue;
    // The highest id counts as newest, whatever the order of the walk: of the ids 12, 19 and 15
    // the answer is 19.
    if (!newest || follow->GetId() > newest->GetId()) newest = follow;
  }
  return newest;
}

// "LastFollowIDs" is keyed by user id and holds a follow-up id. A follow_id of 0 removes the
// user's field instead of storing a 0.
void SetLastFollowId(CScriptObject* message, int32_t user_id, int32_t follow_id) {
  CRecord* last = AsRecord(GetChildObject(message, "LastFollowIDs", kInterfaceRecord, "Record"));
  if (!last) throw kErrorObjectNotFound;
  if (follow_id == 0) {
    last->RemoveField(user_id);
  } else {
    last->SetField(user_id, CValue(follow_id));
  }
}

}  // namespace

// --- the stores ----------------------------------------------------------------

const char* MessageDatabaseName(int32_t kind) {
  // Any kind other than kPublicMessage falls to the private side. GetMessageSet and FindMessage
  // decide the same way, so set, database and file directory agree.
  return kind == kPublicMessage ? "Forum" : "Message";
}

CScriptObject* GetMessageDatabase(int32_t kind) {
  CScriptObject* root = Root().GetObject(MessageDatabaseName(kind));
  if (!root || !root->GetInterface(kInterfaceNamedLists)) throw kErrorObjectNotFound;
  return root;
}

CScriptObject* GetMessageSet(int32_t kind) {
  return GetChildObject(GetMessageDatabase(kind),
                        kind == kPublicMessage ? "PublicMessages" : "PrivateMessages",
                        kInterfaceObjectCollection, "TreeSet");
}

CMessage* FindMessage(int32_t id, int32_t kind) {
  if (id <= 0) return nullptr;
  // Uses GetObject where GetMessageSet would make the set, so that a mere lookup leaves the store
  // unchanged.
  CScriptObject* set = GetMessageDatabase(kind)->GetObject(
      kind == kPublicMessage ? "PublicMessages" : "PrivateMessages");
  CObjectCollection* messages = GetObjectCollection(set);
  return messages ? dynamic_cast<CMessage*>(messages->Get(id)) : nullptr;
}

CMessage* GetMessage(int32_t id, int32_t kind) {
  CMessage* message = FindMessage(id, kind);
  if (!message) throw kErrorObjectNotFound;
  return message;
}

CScriptObject* GetMessageFollows(CScriptObject* message) {
  return GetChildObject(message, "Follows", kInterfaceObjectCollection, "TreeSet");
}

// --- boards ------------------------------------------------------------------

namespace {

// A group takes precedence over a folder: group 3 with folder 9 reads key 3 of "Groups", group 0
// with folder 9 reads key 9 of "Folders", and 0 with 0 is "BroadCast". `make` decides whether a
// missing step is created or ends the search with null.
CScriptObject* LookUpBoard(int32_t group_id, int32_t folder_id, bool make) {
  CScriptObject* forum = GetMessageDatabase(kPublicMessage);
  if (group_id == 0 && folder_id == 0) {
    return make ? GetChildObject(forum, "BroadCast", kInterfaceNamedLists, "Object")
                : forum->GetObject("BroadCast");
  }
  const char* map_name = group_id != 0 ? "Groups" : "Folders";
  const CValue key(group_id != 0 ? group_id : folder_id);
  CScriptObject* map_object = make ? GetChildObject(forum, map_name, kInterfaceMapIndex, "DWordMap")
                                   : forum->GetObject(map_name);
  auto* map = dynamic_cast<CDWordMap*>(map_object);
  // When making, a map that still cannot be had is an error. When only looking, it means that no
  // such board exists yet.
  if (!map) {
    if (make) throw kErrorObjectNotFound;
    return nullptr;
  }
  if (CScriptObject* board = map->GetByKey(key)) return board;
  if (!make) return nullptr;
  CScriptObject* board = CreateObjectIn("Object", map);
  // "GID" holds the map key on both sides, so the board of folder 9 carries 9 here although that
  // is a folder id.
  board->SetProperty("GID", key);
  if (!map->Add(key, board)) throw kErrorObjectNotCreated;
  return board;
}

}  // namespace

CScriptObject* GetBoard(int32_t group_id, int32_t folder_id) {
  return LookUpBoard(group_id, folder_id, true);
}

CScriptObject* FindBoard(int32_t group_id, int32_t folder_id) {
  return LookUpBoard(group_id, folder_id, false);
}

// Follows the back name of the board's "Messages" relation, which PostPublicMessage fills. A
// message that was not added there has no board.
CScriptObject* BoardOfMessage(CScriptObject* message) {
  CStoreObject* record = StoreObjectOf(message);
  return record ? record->GetRelation("BoxMessages") : nullptr;
}

bool BoardDenies(CScriptObject* board, int32_t level) {
  // A null board, a board without "Access" and an object of another type all end as null here and
  // deny nothing. A caller that needs a board must test for it first, as FollowMessage does.
  auto* access = board ? dynamic_cast<CAccess*>(board->GetObject("Access")) : nullptr;
  return access && access->IsDenied(level, 0) != 0;
}

bool IsAllowedMessageUrl(const char* text) {
  // Null text is taken as empty and so refused below.
  std::string url(text ? text : "");
  const size_t first = url.find_first_not_of(" \t\r\n\f\v");
  if (first == std::string::npos) return false;
  const size_t colon = url.find(':', first);
  if (colon == std::string::npos) return false;
  std::string scheme = url.substr(first, colon - first);
  // The cast to unsigned char is needed because std::tolower is undefined for negative values,
  // which bytes above 127 have where char is signed.
  for (char& c : scheme) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return scheme == "http" || scheme == "https" || scheme == "ftp" || scheme == "mailto";
}

// --- messages and follow-ups --------------------------------------------------

CMessage* CreateMessage(CScriptObject* set, const CNameValueList& parameters,
                        CUploadedFiles& uploads, int32_t kind) {
  RequireAllowedUrl(parameters);
  std::vector<CScriptObject*> drafts;
  // Uploads take precedence: when the request carries any, its "File" ids are not looked at.
  if (uploads.GetCount() == 0) {
    std::vector<int32_t> ids;
    CollectIntParams("File", parameters, ids);
    // Resolving the ids here rather than in AddDraftAttachments means that one bad id among
    // several stops the call while no draft slot has been emptied.
    for (int32_t id : ids) drafts.push_back(DraftAttachment(id));
  }
  CObjectCollection* messages = GetObjectCollection(set);
  if (!messages) throw kErrorObjectNotFound;
  auto* message = dynamic_cast<CMessage*>(CreateObjectIn("Message", set));
  if (!message || !messages->Add(message)) throw kErrorObjectNotCreated;

  message->SetProperty("Subject", CValue(parameters.GetValue("Subject")));
  message->SetProperty("Data", CValue(parameters.GetValue("Data")));
  const CValue& url = parameters.GetValue("URL");
  if (!url.IsEmpty()) message->SetProperty("URL", CValue(url));
  StampNew(message, parameters);
  message->SetPropertyInt("BackwardCompatibility", 1);
  // "MTime" starts equal to "CTime", the state DeleteMessageFollow returns to when the last
  // follow-up is gone.
  message->SetPropertyTimeStamp("MTime", Now());
  message->SetPropertyTimeStamp("TimeStamp", Now());

  if (uploads.GetCount() > 0) {
    AddUploadedFiles(message, MessageDatabaseName(kind), true, Root().GetFileOperations(), Now(),
                     uploads);
  } else {
    AddDraftAttachments(message, drafts, kind);
  }
  return message;
}

int32_t PostPublicMessage(const CNameValueList& parameters, CUploadedFiles& uploads,
                          int32_t group_id, int32_t folder_id) {
  // CreateMessage tests this too, but GetBoard below may make a board, and a refused "URL" must
  // not leave a new one behind.
  RequireAllowedUrl(parameters);
  CScriptObject* board = GetBoard(group_id, folder_id);
  if (BoardDenies(board, CAccess::kCreate)) throw kErrorNoRight;
  CMessage* message =
      CreateMessage(GetMessageSet(kPublicMessage), parameters, uploads, kPublicMessage);
  MarkMessageUpdated(message);

  // The sort indexes keep one member per key; a refusal only leaves the
  // message out of that order, as the posting itself stands.
  const CValue now = TimeValue(Now());
  // BoardOfMessage depends on this link. ReindexPublicMessage leaves "Messages" alone, so it stays
  // in order of posting while "WhatsNew" follows the activity.
  KeyedRelation(board, "Messages", "BoxMessages", "TimeStampRelation")->Add(now, message);
  KeyedRelation(board, "WhatsNew", "BoxWhatsNew", "TimeStampRelation")->Add(now, message);
  KeyedRelation(board, "SortBySize", "BoxSortBySize", "DWordRelation")
      ->Add(message->GetProperty("Size"), message);
  KeyedRelation(board, "SortByFrom", "BoxSortByFrom", "UUniqueStringRelation")
      ->Add(message->GetProperty("From"), message);
  KeyedRelation(board, "SortBySubject", "BoxSortBySubject", "UUniqueStringRelation")
      ->Add(message->GetProperty("Subject"), message);
  KeyedRelation(GetMessageDatabase(kPublicMessage), "PublicWhatsNew", "TopWhatsNew",
                "TimeStampRelation")
      ->Add(now, message);
  return message->GetId();
}

int32_t FollowMessage(int32_t message_id, const CNameValueList& parameters, CUploadedFiles& uploads,
                      int32_t kind) {
  RequireAllowedUrl(parameters);
  CMessage* message = GetMessage(message_id, kind);
  const int32_t user_id = CurrentUserId();
  if (kind == kPrivateMessage) {
    // The writer passes at once, and others must be listed in "UIDs". The tests for 0 keep a guest
    // from being matched with a message whose "UID" reads as 0.
    if (user_id == 0 || message->GetProperty("UID").AsInt() != user_id) {
      CValueCollection* uids = GetValueCollection(message->GetObject("UIDs"));
      if (!uids) throw kErrorUnexpected;
      if (user_id == 0 || !uids->Contains(CValue(user_id))) throw kErrorNoRight;
    }
  } else {
    CScriptObject* board = BoardOfMessage(message);
    // Tested here because BoardDenies would let a null board pass.
    if (!board) throw kErrorObjectNotFound;
    if (BoardDenies(board, CAccess::kWrite)) throw kErrorNoRight;
  }
  // A follow-up takes one file at most, the first upload, and only on a board. For a private
  // message `file` stays null, so an upload cannot replace the text demanded below.
  CUploadedFile* file =
      kind == kPublicMessage && uploads.GetCount() > 0 ? uploads.GetAt(0) : nullptr;
  const CValue& data = parameters.GetValue("Data");
  if (!file && IsBlank(data.AsText())) throw kErrorEmptyFollow;

  CScriptObject* follows = GetMessageFollows(message);
  CScriptObject* follow = CreateObjectIn("Object", follows);
  if (!GetObjectCollection(follows)->Add(follow)) throw kErrorObjectNotCreated;
  follow->SetProperty("Data", CValue(data));
  const CValue& url = parameters.GetValue("URL");
  if (!url.IsEmpty()) follow->SetProperty("URL", CValue(url));
  StampNew(follow, parameters);
  if (file) {
    // The file is stored under the follow-up's own id, the same id that DeleteMessageFollow and
    // DeleteMessage pass on to have it removed.
    follow->SetProperty("FileName", CValue(file->value));
    Root().GetFileOperations().QueueWriteFile(file, MessageDatabaseName(kind), nullptr,
                                              follow->GetId(), 0);
  }

  // Stays null for a guest, so "MID" ends up empty rather than holding a user id of 0.
  CValue id;
  if (user_id != 0) id.SetInt(user_id);
  SetModifier(message, TimeValue(Now()), id, CurrentUserName(), parameters.GetValue("Group"));
  if (kind == kPrivateMessage) {
    TouchPrivateMessage(message);
    if (user_id != 0) SetLastFollowId(message, user_id, follow->GetId());
  } else {
    MarkMessageUpdated(message);
    // The key is the follow-up's "CTime", the same field from which DeleteMessageFollow finds the
    // key again.
    ReindexPublicMessage(message, follow->GetProperty("CTime").AsTimeStamp());
  }
  return follow->GetId();
}

int32_t DeleteMessageFollow(int32_t message_id, int32_t follow_id, int32_t kind) {
  CMessage* message = GetMessage(message_id, kind);
  CObjectCollection* follows = GetObjectCollection(message->GetObject("Follows"));
  CScriptObject* follow = follows && follow_id > 0 ? follows->Get(follow_id) : nullptr;
  if (!follow) return 0;
  // This and the test for the newest must be made before Remove, while the follow-up can still be
  // read and compared.
  const bool had_file = !follow->GetProperty("FileName").IsEmpty();
  CScriptObject* newest = NewestFollow(message);
  const bool was_newest = newest && newest->GetId() == follow_id;
  if (!follows->Remove(follow_id)) return 0;
  if (had_file) {
    Root().GetFileOperations().QueueRemoveFile(MessageDatabaseName(kind), nullptr, follow_id, 0);
  }
  // Modifier, times and list places describe the newest follow-up, so the removal of an older one
  // leaves them correct.
  if (!was_newest) return 1;

  // The message's own time is the fallback. With a message at 0 and follow-ups at 10 and 20,
  // deleting the one at 20 gives key 10, and deleting the other one then gives 0.
  int32_t key_time = message->GetProperty("CTime").AsTimeStamp();
  if (CScriptObject* now_newest = NewestFollow(message)) {
    SetModifier(message, CValue(now_newest->GetProperty("CTime")),
                CValue(now_newest->GetProperty("UID")), CValue(now_newest->GetProperty("Creator")),
                CValue(now_newest->GetProperty("Group")));
    key_time = now_newest->GetProperty("CTime").AsTimeStamp();
  } else {
    SetModifier(message, CValue(message->GetProperty("CTime")), CValue::Null, CValue::Null,
                CValue::Null);
  }
  if (kind == kPublicMessage) {
    // The deletion counts as a change, so the message gets a new highest counter in "Update",
    // while the reindexing puts it back to the earlier time in the what's-new orders.
    MarkMessageUpdated(message);
    ReindexPublicMessage(message, key_time);
  } else {
    TouchPrivateMessage(message);
    if (const int32_t user_id = CurrentUserId(); user_id != 0) {
      CScriptObject* own = NewestFollowOf(message, user_id);
      // The 0 makes SetLastFollowId drop the entry when the user has no follow-up left on this
      // message.
      SetLastFollowId(message, user_id, own ? own->GetId() : 0);
    }
  }
  return 1;
}

bool DeleteMessage(int32_t id, int32_t kind) {
  CMessage* message = FindMessage(id, kind);
  if (!message) return false;
  // Must come before the removal, because the participants and the creation time are read from the
  // message.
  if (kind == kPrivateMessage) MarkMessageDeletedForUsers(message);
  CFileOperations& files = Root().GetFileOperations();
  const char* directory = MessageDatabaseName(kind);
  RemoveFiles(message, directory, files);
  if (CObjectCollection* follows = GetObjectCollection(message->GetObject("Follows"))) {
    // The follow-ups disappear with the message, so the ids under which their files are stored
    // have to be gathered now.
    std::vector<int32_t> with_files;
    CObjectEnumerator* walk = follows->GetEnumerator();
    while (walk->HasNext()) {
      CScriptObject* follow = walk->Next();
      if (follow && !follow->GetProperty("FileName").IsEmpty()) {
        with_files.push_back(follow->GetId());
      }
    }
    for (int32_t follow_id : with_files) files.QueueRemoveFile(directory, nullptr, follow_id, 0);
  }
  // Comes last because the steps above still read the message.
  return GetObjectCollection(GetMessageSet(kind))->Remove(id) != 0;
}

// --- the forum's orders ---------------------------------------------------------

void MarkMessageUpdated(CScriptObject* message) {
  message->SetPropertyTimeStamp("TimeStamp", Now());
  CScriptObject* forum = GetMessageDatabase(kPublicMessage);
  const CValue& stored = forum->GetProperty("UpdateIndex");
  // A counter that is missing or not an int counts as 0, so the first message gets 1.
  const int32_t last = stored.GetType() == CValue::kInt ? stored.AsInt() : 0;
  // Thrown before the old place is given up, so a message refused here stays where it was in
  // "Update".
  if (last > kLastUpdateIndex) throw kErrorUnexpected;
  // With one message at 1, another at 2 and a counter of 2, an update of the first removes 1 and
  // adds it under 3.
  RemoveRelation(message, "Top");
  if (!KeyedRelation(forum, "Update", "Top", "DWordRelation")->Add(CValue(last + 1), message)) {
    throw kErrorUnexpected;
  }
  // Written only after the add has succeeded, so a refused one does not use up a number.
  forum->SetPropertyInt("UpdateIndex", last + 1);
}

void ReindexPublicMessage(CScriptObject* message, int32_t key_time) {
  const CValue key = TimeValue(key_time);
  // Only the what's-new link is cut. The board is found through "BoxMessages", so the next step
  // still works.
  RemoveRelation(message, "BoxWhatsNew");
  CScriptObject* board = BoardOfMessage(message);
  if (!board) throw kErrorObjectNotFound;
  // Unlike in PostPublicMessage, a refusal is an error here, because the message has just lost its
  // old place.
  if (!KeyedRelation(board, "WhatsNew", "BoxWhatsNew", "TimeStampRelation")->Add(key, message)) {
    throw kErrorUnexpected;
  }

  const CValue& size = message->GetProperty("Size");
  const CValue& size_kb = message->GetProperty("SizeKB");
  // Takes "Size" if it is an int, else "SizeKB", else 0. The number is used unconverted: without
  // "Size", a "SizeKB" of 12 gives the key 12.
  const CValue size_key(size.GetType() == CValue::kInt      ? size.AsInt()
                        : size_kb.GetType() == CValue::kInt ? size_kb.AsInt()
                                                            : 0);
  CValue from_key;
  // The first that holds text wins: "From", then "Creator". After these comes the current user's
  // "Yomi", and with nobody logged in a single blank.
  if (HoldsText(message->GetProperty("From"))) {
    from_key.Assign(message->GetProperty("From"));
  } else if (HoldsText(message->GetProperty("Creator"))) {
    from_key.Assign(message->GetProperty("Creator"));
  } else if (CScriptObject* user = CurrentUser()) {
    from_key.Assign(user->GetProperty("Yomi"));
  } else {
    from_key.SetText(" ");
  }
  CValue subject_key;
  if (HoldsText(message->GetProperty("Subject"))) {
    subject_key.Assign(message->GetProperty("Subject"));
  } else {
    // A blank keeps the key a text when there is no subject to sort by.
    subject_key.SetText(" ");
  }
  // The answers of these three adds are ignored as in PostPublicMessage: a taken key costs the
  // message its place in that one order.
  KeyedRelation(board, "SortBySize", "BoxSortBySize", "DWordRelation")->Add(size_key, message);
  KeyedRelation(board, "SortByFrom", "BoxSortByFrom", "UUniqueStringRelation")
      ->Add(from_key, message);
  KeyedRelation(board, "SortBySubject", "BoxSortBySubject", "UUniqueStringRelation")
      ->Add(subject_key, message);

  // The forum-wide order is handled like the board's: old place out first, then the new key, and a
  // refusal is an error.
  RemoveRelation(message, "TopWhatsNew");
  if (!KeyedRelation(GetMessageDatabase(kPublicMessage), "PublicWhatsNew", "TopWhatsNew",
                     "TimeStampRelation")
           ->Add(key, message)) {
    throw kErrorUnexpected;
  }
}

// --- the private lists ------------------------------------------------------------

void TouchPrivateMessage(CScriptObject* message) {
  message->SetPropertyTimeStamp("TimeStamp", Now());
  MoveToHead(message->GetProperty("UID").AsInt(), message->GetId(), "SIDs");
  // The receivers were copied into a vector, and MoveToHead drops the record of one who has left
  // the office and goes on with the next.
  for (int32_t receiver : ReceiversOf(message)) MoveToHead(receiver, message->GetId(), "WIDs");
}

void MarkMessageDeletedForUsers(CScriptObject* message) {
  std::vector<int32_t> users{message->GetProperty("UID").AsInt()};
  for (int32_t receiver : ReceiversOf(message)) users.push_back(receiver);
  // The mark carries the creation time of the message, not the time of the deletion.
  const CValue created(message->GetProperty("CTime"));
  for (int32_t user_id : users) {
    CScriptObject* record = LiveUserRecord(user_id);
    if (!record) continue;
    CRecord* deleted = AsRecord(GetChildObject(record, "DIDs", kInterfaceRecord, "Record"));
    if (!deleted) throw kErrorObjectNotFound;
    deleted->SetField(message->GetId(), created);
  }
}

CScriptObject* GetMessageUsers() {
  return GetChildObject(GetMessageDatabase(kPrivateMessage), "Users", kInterfaceMapIndex,
                        "DWordMap");
}

CScriptObject* GetMessageUser(int32_t user_id) {
  auto* users = dynamic_cast<CDWordMap*>(GetMessageUsers());
  if (!users) throw kErrorObjectNotFound;
  const CValue key(user_id);
  if (CScriptObject* record = users->GetByKey(key)) return record;
  users->Add(key, CreateObjectIn("Object", users));
  // Looked up again rather than taken from the new object, so the answer is what the map really
  // holds and a failed add shows up as null. Whether the office still has the user is not asked
  // here, unlike in LiveUserRecord.
  CScriptObject* record = users->GetByKey(key);
  if (!record) throw kErrorUnexpected;
  return record;
}
