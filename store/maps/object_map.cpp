/*
 * Turns keyed operations into work on a tree of nodes hanging from root_, and keeps count_ and the
 * root id in step with that tree. A keyed lookup or change first obtains the root through
 * LoadRootNode, which loads it when needed, then lets PrepareKey convert the key and hands the
 * rest to the root node. Insertions end in InsertEntry, the place where the tree gains a new root.
 * The iterator instead uses GetRoot, which sees only a root already in memory, so StartIteration
 * or another loading call has to come before Next and Current.
 */
#include "store/maps/object_map.h"

#include <utility>

#include "store/base/store_errors.h"
#include "store/maps/object_map_node.h"
#include "store/maps/row_set.h"
#include "store/objects/object_database.h"
#include "store/objects/object_stream.h"
#include "store/objects/value.h"

CObjectMap::CObjectMap(CObjectDatabase* database) : CPersistentObject(database) {}

CObjectMap::~CObjectMap() = default;

CPersistentObject* CObjectMap::AsPersistent(CScriptObject* object) {
  if (!object) return nullptr;
  // GetInterface answers a void pointer, so this cast is valid only because an object answers this
  // kind with a pointer already converted to CPersistentObject.
  return static_cast<CPersistentObject*>(object->GetInterface(kInterfaceStoredObject));
}

bool CObjectMap::IsOwnDatabase(const CPersistentObject* object) const {
  return object && object->GetDatabase() == GetDatabase();
}

// --- script object and persistence ---------------------------------------------

void* CObjectMap::GetInterface(int32_t kind) {
  // The cast to CMapIndex has to happen before the pointer becomes void: with several base classes
  // the index part lies at its own address, and a caller casting the raw pointer back would
  // otherwise reach the wrong part.
  if (kind == kInterfaceMapIndex) return static_cast<CMapIndex*>(this);
  return CPersistentObject::GetInterface(kind);
}

const CValue& CObjectMap::GetProperty(const char* name) {
  if (!NameEquals(name, "Count")) return CValue::Null;
  // CValue::Result is shared, so the returned reference holds the count only until something else
  // writes there; a caller that needs it longer copies it.
  CValue::Result.SetInt(count_);
  return CValue::Result;
}

void CObjectMap::SetProperty(const char* name, const CValue& value) {
  const bool on = value.AsInt() != 0;
  if (NameEquals(name, "Reverse")) {
    reverse_ = on;
  } else if (NameEquals(name, "CanIterate")) {
    can_iterate_ = on;
  } else if (NameEquals(name, "CanDeactivate")) {
    can_deactivate_ = on;
  }
}

CScriptObject* CObjectMap::GetObject(const char* name) {
  return NameEquals(name, "RowSet") ? GetRowSet() : nullptr;
}

bool CObjectMap::Delete() {
  // A root id that names nothing loadable leaves no tree to delete.
  if (root_.GetObjectId() != 0) {
    // Loads the root directly instead of through LoadRootNode, which throws for a missing node;
    // here a lost root must not keep the map itself from being deleted.
    if (auto* root = dynamic_cast<CObjectMapNode*>(root_.GetObject(GetDatabase()))) {
      // The node needs its map before Delete, since members are released through the map.
      root->SetMap(this);
      root->Delete();
    }
  }
  return CPersistentObject::Delete();
}

void CObjectMap::Read(CObjectStream& stream) {
  count_ = stream.ReadInt32();
  // Clears the reference before the id is set: Set(nullptr) also resets the id, as DropTree relies
  // on, so the opposite order would lose the id just read.
  root_.Set(nullptr);
  root_.SetObjectId(stream.ReadInt32());
}

void CObjectMap::Write(CObjectStream& stream) {
  stream.WriteInt32(count_);
  stream.WriteInt32(root_.GetObjectId());
}

// The 8 bytes are the two int32 values that Write emits, 4 for the count and 4 for the root id; a
// field added to Read and Write must be added here too.
int32_t CObjectMap::SerializedSize() { return GetHeaderSize() + 8; }

// --- map operations --------------------------------------------------------------

CRowSet* CObjectMap::GetRowSet() { return nullptr; }

CScriptObject* CObjectMap::GetEntryObject(CObjectRef* entry) {
  return entry ? entry->FindLoaded(GetDatabase()) : nullptr;
}

bool CObjectMap::HasCurrent() {
  CObjectMapNode* root = GetRoot();
  // An unloaded root gives false here, even when the map has entries, because GetRoot does not
  // load.
  return root && root->Advance(!reverse_);
}

CObjectRef* CObjectMap::Find(const CValue& key, int32_t member_id, CObjectMapNode** node) {
  if (!AcceptsKey(key)) return nullptr;
  CObjectMapNode* root = LoadRootNode();
  if (!root) return nullptr;
  // PrepareKey may answer a reference to scratch, so scratch has to live until the root's search
  // has returned.
  CValue scratch;
  return root->Find(PrepareKey(key, scratch), member_id, false, node);
}

CObjectRef* CObjectMap::FindKey(const CValue& key, CObjectMapNode** node) {
  if (!AcceptsKey(key)) return nullptr;
  CObjectMapNode* root = LoadRootNode();
  if (!root) return nullptr;
  CValue scratch;
  // Id 0 with the flag set to true asks for a match on the key alone, where Find passes false and
  // a particular member id.
  return root->Find(PrepareKey(key, scratch), 0, true, node);
}

bool CObjectMap::AcceptsKey(const CValue& /*key*/) { return true; }

// Answers -1 for every pair, which orders nothing; a map that compares through this method has to
// override it.
int CObjectMap::CompareKey(CObjectRef* /*entry*/, const CValue& /*key*/) { return -1; }

bool CObjectMap::LoadRoot() { return LoadRootNode() != nullptr; }

CObjectMapNode* CObjectMap::LoadRootNode() {
  if (root_.GetObjectId() == 0) return nullptr;
  CObjectMapNode* root = CreateNode(&root_);
  // A level outside 0 to kMaxLevel is treated like a node that cannot be loaded, so no operation
  // descends from a root with an impossible height.
  if (root->GetLevel() < 0 || root->GetLevel() > CObjectMapNode::kMaxLevel) {
    throw kErrorMissingNode;
  }
  return root;
}

// A nullptr here means either an empty map or a root not yet in memory; callers that must tell
// these apart use LoadRootNode.
CObjectMapNode* CObjectMap::GetRoot() {
  if (root_.GetObjectId() == 0) return nullptr;
  CPersistentObject* loaded = root_.FindLoaded(GetDatabase());
  CObjectMapNode* root = loaded ? loaded->AsMapNode() : nullptr;
  if (root) root->SetMap(this);
  return root;
}

int32_t CObjectMap::StoreMember(CPersistentObject* member, const CValue& /*key*/) {
  // An id other than 0 means the object is already stored, so it is refused; after Insert, an id
  // still 0 means the insertion failed.
  if (!member || member->GetId() != 0) return 0;
  member->Insert();
  return member->GetId() != 0 ? 1 : 0;
}

int32_t CObjectMap::ReleaseMember(CPersistentObject* member) {
  if (member) member->Delete();
  return 1;
}

int32_t CObjectMap::AcceptKeyChange(CObjectRef* /*entry*/, const CValue& /*key*/) { return 1; }

bool CObjectMap::Seek(const CValue& key, int32_t member_id) {
  CObjectMapNode* root = LoadRootNode();
  if (!root) return false;
  CValue scratch;
  return root->Seek(PrepareKey(key, scratch), member_id);
}

void CObjectMap::MarkMapModified() { SetModified(); }

const CValue& CObjectMap::PrepareKey(const CValue& key, CValue& /*scratch*/) { return key; }

CObjectMapNode* CObjectMap::CreateNode(CObjectRef* link) {
  CPersistentObject* object = link->GetObject(GetDatabase());
  CObjectMapNode* node = object ? object->AsMapNode() : nullptr;
  if (!node) throw kErrorMissingNode;
  // Set on each load, because a node calls back into its map to load children and release members.
  node->SetMap(this);
  return node;
}

CObjectRef* CObjectMap::GetFirstEntry(CObjectMapNode** node) {
  CObjectMapNode* root = GetRoot();
  if (!root) throw kErrorMissingNode;
  return root->FirstEntry(node);
}

CObjectRef* CObjectMap::GetLastEntry(CObjectMapNode** node) {
  CObjectMapNode* root = GetRoot();
  if (!root) throw kErrorMissingNode;
  return root->LastEntry(node);
}

// --- the tree ------------------------------------------------------------------------

CObjectMapNode* CObjectMap::NewNode(int32_t level) {
  CObjectMapNode* node = CreateNode();
  if (!node) throw kErrorMissingNode;
  node->SetLevel(level);
  node->SetMap(this);
  // Level and map are set before the node enters the database, and an id of 0 afterwards counts as
  // failure, since a parent link or root_ could not refer to such a node.
  node->Insert();
  if (node->GetId() == 0) throw kErrorMissingNode;
  return node;
}

void CObjectMap::InsertEntry(std::unique_ptr<CObjectRef> entry) {
  CObjectMapNode* root = LoadRootNode();
  if (!root) {
    root = NewNode(0);
    root_.Set(root);
    // The root id is part of the map's stored record, so a new root marks the map even if the
    // caller changes no count.
    MarkMapModified();
  }
  // Insert takes the pointer by reference and must leave the entry with the caller unless it
  // answers kInserted, because the same entry is offered again to the new root below.
  if (root->Insert(entry, true) == CObjectMapNode::kInserted) return;
  // The root is full: a new root one level up takes the old root and its
  // new sibling as its two children.
  std::unique_ptr<CObjectRef> old_link = root->NewEmptyEntry();
  std::unique_ptr<CObjectRef> sibling_link = root->NewEmptyEntry();
  // For example, a full leaf root at level 0 gets a new root at level 1, with the old leaf as
  // child 0 and its sibling as child 1. The tree grows only at the top, so its leaves stay at
  // equal depth.
  CObjectMapNode* new_root = NewNode(root->GetLevel() + 1);
  root_.Set(new_root);
  MarkMapModified();
  CObjectMapNode* sibling = root->Split();
  // The links are filled after Split, when both nodes hold the entries they keep.
  root->SetLinkEntry(old_link.get());
  sibling->SetLinkEntry(sibling_link.get());
  new_root->InsertEntryAt(0, std::move(old_link));
  new_root->InsertEntryAt(1, std::move(sibling_link));
  if (new_root->Insert(entry, true) != CObjectMapNode::kInserted) throw kErrorMissingNode;
}

void CObjectMap::CountAndInsert(CPersistentObject* member, const CValue& key) {
  ++count_;
  MarkMapModified();
  std::unique_ptr<CObjectRef> entry = NewEntry(member);
  SetEntryKey(entry.get(), key);
  InsertEntry(std::move(entry));
}

int32_t CObjectMap::RemoveByKey(const CValue& key) {
  CObjectRef* entry = FindKey(key);
  // FindKey supplies the member id, so Remove takes out exactly the entry that was found.
  return entry ? Remove(key, entry->GetObjectId()) : 0;
}

CScriptObject* CObjectMap::MemberByKey(const CValue& key) {
  CObjectRef* entry = FindKey(key);
  return entry ? entry->GetObject(GetDatabase()) : nullptr;
}

void CObjectMap::DropTree() {
  count_ = 0;
  root_.Set(nullptr);
  MarkMapModified();
}

// --- the map index ---------------------------------------------------------------

int32_t CObjectMap::Add(const CValue& key, CScriptObject* object) {
  CPersistentObject* member = AsPersistent(object);
  if (!member || !AcceptsKey(key) || !IsStored() || !IsOwnDatabase(member)) return 0;
  // The checks above come first because StoreMember inserts the object into the database; a later
  // refusal would leave a stored object with no entry.
  if (!StoreMember(member, key)) return 0;
  CountAndInsert(member, key);
  return 1;
}

int32_t CObjectMap::Remove(const CValue& key, int32_t member_id) {
  CObjectMapNode* root = LoadRootNode();
  if (!root) return 0;
  CValue scratch;
  CPersistentObject* member = nullptr;
  if (!root->RemoveEntry(PrepareKey(key, scratch), member_id, &member)) return 0;
  // The pointer is nullptr when the removed entry's member could not be loaded, which
  // ReleaseMember accepts; the count drops either way, since the entry is gone.
  ReleaseMember(member);
  --count_;
  MarkMapModified();
  return 1;
}

void CObjectMap::RemoveAll() {
  CObjectMapNode* root = LoadRootNode();
  if (!root) return;
  root->Delete();
  DropTree();
}

bool CObjectMap::Contains(const CValue& key, int32_t member_id) {
  return Find(key, member_id) != nullptr;
}

bool CObjectMap::ContainsKey(const CValue& key) { return FindKey(key) != nullptr; }

CScriptObject* CObjectMap::GetMember(const CValue& key, int32_t member_id) {
  CObjectRef* entry = Find(key, member_id);
  return entry ? entry->GetObject(GetDatabase()) : nullptr;
}

CScriptObject* CObjectMap::OpenRowSet(const CValue& key) {
  CRowSet* row_set = GetRowSet();
  if (!row_set) return nullptr;
  row_set->Open(key);
  return row_set;
}

int32_t CObjectMap::ChangeKey(const CValue& old_key, int32_t member_id, const CValue& new_key) {
  if (!AcceptsKey(old_key) || !AcceptsKey(new_key)) return 0;
  // Equal keys answer 1 before the tree is searched, so this result does not prove that the entry
  // exists.
  if (old_key.Compare(new_key) == 0) return 1;
  CObjectMapNode* root = LoadRootNode();
  if (!root) return 0;
  CValue scratch;
  CPersistentObject* member = nullptr;
  if (!root->RemoveEntry(PrepareKey(old_key, scratch), member_id, &member)) return 0;
  if (!member) {
    // The member is gone from the database: its entry is not put back.
    --count_;
    MarkMapModified();
    return 0;
  }
  std::unique_ptr<CObjectRef> entry = NewEntry(member);
  SetEntryKey(entry.get(), new_key);
  if (!AcceptKeyChange(entry.get(), new_key)) {
    entry.reset();
    ReleaseMember(member);
    --count_;
    MarkMapModified();
    return 0;
  }
  // The count stays as it was: one entry was taken out and one goes back in.
  InsertEntry(std::move(entry));
  return 1;
}

CMapIterator* CObjectMap::StartIteration() {
  iterating_ = true;
  // The result of Seek is not needed: on an empty map, iterating_ stays on until the first Next
  // finds no root and turns it off.
  if (LoadRootNode()) Seek(CValue::Null, 0);
  return this;
}

int32_t CObjectMap::AddMember(const CValue& key, CScriptObject* object) {
  if (IsRelationForm()) return 0;
  CPersistentObject* member = AsPersistent(object);
  // Unlike Add, which by default refuses an object that has an id, this requires one: the member
  // must already be stored.
  if (!member || member->GetId() == 0 || !AcceptsKey(key) || !IsStored() ||
      !IsOwnDatabase(member)) {
    return 0;
  }
  // Only the same pair of key and member id is refused; the member may still be entered under a
  // different key.
  if (Contains(key, member->GetId())) return 0;
  std::unique_ptr<CObjectRef> entry = NewEntry(member);
  SetEntryKey(entry.get(), key);
  InsertEntry(std::move(entry));
  return 1;
}

int32_t CObjectMap::RemoveMember(const CValue& key, CScriptObject* object) {
  if (IsRelationForm()) return 0;
  CPersistentObject* member = AsPersistent(object);
  if (!member || member->GetId() == 0 || !IsOwnDatabase(member)) return 0;
  CObjectMapNode* root = LoadRootNode();
  if (!root) return 0;
  CValue scratch;
  CPersistentObject* removed = nullptr;
  // Removes the entry alone. ReleaseMember is not called, so the member object stays in the
  // database, unlike after Remove.
  if (!root->RemoveEntry(PrepareKey(key, scratch), member->GetId(), &removed)) return 0;
  --count_;
  MarkMapModified();
  return 1;
}

// --- the iterator ----------------------------------------------------------------

bool CObjectMap::Next() {
  CObjectMapNode* root = GetRoot();
  if (!root) {
    iterating_ = false;
    return false;
  }
  // Outside an iteration, as after a plain Seek, this only moves the cursors and does not check
  // that the member loads.
  if (!iterating_) return root->Advance(reverse_);
  // With can_iterate_ off the loop is never entered, so the iteration ends at this call.
  while (can_iterate_ && root->Advance(reverse_)) {
    CObjectRef* entry = root->GetCurrent();
    if (!entry) break;
    // GetObject loads the member, which matters because GetEntryObject by default finds only
    // objects already in memory.
    if (entry->GetObject(GetDatabase())) return true;
    // A member that no longer loads is stepped over.
    root->FirstEntry();
  }
  iterating_ = false;
  return false;
}

CScriptObject* CObjectMap::Current() {
  CObjectMapNode* root = GetRoot();
  if (!iterating_ || !root) throw kErrorMissingNode;
  CObjectRef* entry = root->FirstEntry();
  return entry ? GetEntryObject(entry) : nullptr;
}
