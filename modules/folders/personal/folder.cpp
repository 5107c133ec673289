/*
 * Supplies the values a page needs to draw a folder tree and walks the open subtree one folder at
 * a time. Property access picks out a few names and leaves the rest to the generic stored object.
 * Path and top-level lookups climb the parent links, while the walk goes down through the child
 * relation. HasNext finds the next folder and remembers it, and Next hands it out. An expanded
 * child runs its own walk, so the position is spread over the folders along the current branch.
 */
#include "modules/folders/personal/folder.h"

#include <string>
#include <unordered_set>

#include "store/base/html_escape.h"
#include "store/objects/object_database.h"
#include "store/objects/u_string.h"
#include "store/objects/value.h"
#include "store/records/store_access.h"

namespace {

// Already markup: it is joined on after the names are escaped, since escaping it again would show
// the entity's letters on the page.
constexpr char16_t kPathSeparator[] = u" &gt; ";

CStoreObject* AsStoreObject(CScriptObject* object) {
  return object ? static_cast<CStoreObject*>(object->GetInterface(kInterfaceNamedLists))
                : nullptr;
}

CPersistentObject* AsPersistent(CScriptObject* object) {
  return object ? static_cast<CPersistentObject*>(object->GetInterface(kInterfaceStoredObject))
                : nullptr;
}

// The target of the object's "Parent" link, or null.
CPersistentObject* ParentOf(CStoreObject* folder) {
  return folder->GetRelationOfKind("Parent", 1);
}

std::u16string EscapedName(CScriptObject* folder) {
  std::u16string out;
  const CValue& name = folder->GetProperty("Name");
  if (!name.IsEmpty()) AppendHtmlEscaped(out, name.AsUString().text());
  return out;
}

int32_t NotNegative(int32_t value) { return value < 0 ? 0 : value; }

}  // namespace

CFolder::CFolder(CObjectDatabase* database) : CStoreObject(database) {}

CFolder::~CFolder() = default;

void* CFolder::GetInterface(int32_t kind) {
  // The cast moves the pointer to the collection base inside this object; a plain "this" returned
  // as void* would point callers at the wrong base.
  if (kind == kInterfaceObjectCollection) return static_cast<CObjectCollection*>(this);
  return CStoreObject::GetInterface(kind);
}

const CValue& CFolder::GetProperty(const char* name) {
  if (NameEquals(name, "Path")) {
    // CValue::Result is one shared object that other reads overwrite, so a caller copies what it
    // wants to keep.
    CValue::Result.SetUString(GetPath());
    return CValue::Result;
  }
  if (NameEquals(name, "Rank")) {
    CValue::Result.SetInt(rank_);
    return CValue::Result;
  }
  if (NameEquals(name, "IsOpen")) return open_ ? CValue::True : CValue::False;
  if (NameEquals(name, "Indent")) {
    std::string indent;
    // One space for each rank above the base: rank 3 over base 1 gives two, and a base at or above
    // the rank gives none.
    for (int32_t i = indent_base_; i < rank_; ++i) indent += "&nbsp;";
    CValue::Result.SetText(indent.c_str(), static_cast<int>(indent.size()));
    return CValue::Result;
  }
  return CStoreObject::GetProperty(name);
}

bool CFolder::IsMemberName(const char* name) const {
  return NameEquals(name, "Rank") || NameEquals(name, "IsOpen") ||
         NameEquals(name, "IndentBase");
}

void CFolder::SetMember(const char* name, int32_t value) {
  if (NameEquals(name, "Rank")) {
    rank_ = NotNegative(value);
  } else if (NameEquals(name, "IsOpen")) {
    open_ = value != 0;
  } else {
    indent_base_ = NotNegative(value);
  }
}

void CFolder::SetProperty(const char* name, const CValue& value) {
  if (IsMemberName(name)) {
    SetMember(name, value.AsInt());
    return;
  }
  CStoreObject::SetProperty(name, value);
}

void CFolder::SetPropertyInt(const char* name, int32_t value) {
  if (IsMemberName(name)) {
    SetMember(name, value);
    return;
  }
  CStoreObject::SetPropertyInt(name, value);
}

CScriptObject* CFolder::GetObject(const char* name) {
  if (NameEquals(name, "TopLevel")) return GetTopLevel();
  return CStoreObject::GetObject(name);
}

CUString CFolder::GetPath() {
  std::u16string path = EscapedName(this);
  // A damaged chain may loop without passing this folder again: every
  // folder is visited once.
  std::unordered_set<CPersistentObject*> seen{this};
  CPersistentObject* parent = ParentOf(this);
  while (parent && seen.insert(parent).second) {
    CStoreObject* stored = AsStoreObject(parent);
    if (!stored) break;
    CPersistentObject* above = ParentOf(stored);
    if (!above) break;  // the root: its name is never shown
    path = EscapedName(stored) + kPathSeparator + path;
    parent = above;
  }
  return CUString::FromUTF16(path);
}

CScriptObject* CFolder::GetTopLevel() {
  // Id 0 means no answer was kept yet. A kept reference that no longer yields an object falls
  // through to a new climb.
  if (top_level_.GetObjectId() != 0) {
    if (CPersistentObject* cached = top_level_.GetObject(GetDatabase())) return cached;
  }
  CPersistentObject* reached = ParentOf(this);
  if (!reached) return nullptr;  // the root has no top-level folder
  CStoreObject* from = this;
  CPersistentObject* tenth = nullptr;
  for (int32_t links = 1;; ++links) {
    CStoreObject* stored = AsStoreObject(reached);
    if (!stored) return nullptr;
    CPersistentObject* above = ParentOf(stored);
    if (!above) {
      top_level_.Set(from);
      return from;
    }
    // The ancestor at link 10 is noted in case link 11 still is not the root. A folder t12, twelve
    // below the root, reaches t2 at link 10 and t1 at link 11, so t2 is the answer.
    if (links == kMaxTopLevelLinks - 1) tenth = reached;
    if (links == kMaxTopLevelLinks) {
      top_level_.Set(tenth);
      return tenth;
    }
    from = stored;
    reached = above;
  }
}

// The stored pointer is only compared, not followed, because the object behind it may be gone.
bool CFolder::IsLive(CObjectRef& ref, CPersistentObject* taken) {
  return taken && ref.FindLoaded(GetDatabase()) == taken;
}

// The nested walk belongs to the child, so both are dropped together; the liveness check on the
// child is what guards the nested pointer.
void CFolder::ForgetChild() {
  child_ref_.Set(nullptr);
  child_ = nullptr;
  nested_ = nullptr;
  pending_ = false;
}

CObjectEnumerator* CFolder::GetEnumerator() {
  ForgetChild();
  children_ref_.Set(nullptr);
  children_ = nullptr;
  children_walk_ = nullptr;
  CPersistentObject* relation = GetRelationOfKind("Folders", 2);
  CObjectCollection* members = relation ? GetObjectCollection(relation) : nullptr;
  if (members) {
    children_walk_ = members->GetEnumerator();
    if (children_walk_) {
      children_ref_.Set(relation);
      children_ = relation;
    }
  }
  // A folder without children also answers itself; children_ stays null and the first HasNext says
  // false.
  return this;
}

bool CFolder::HasNext() {
  if (!IsLive(children_ref_, children_)) return false;
  if (pending_) return true;
  const bool child_live = IsLive(child_ref_, child_);
  // Expansion waits until the child was handed out, so a caller can still close it after Next. The
  // rank tested is this folder's: at 9 its children open, at 10 they are only listed.
  if (!nested_ && child_live && rank_ < kMaxOpenRank &&
      child_->GetProperty("IsOpen").AsInt() != 0) {
    CObjectCollection* below = GetObjectCollection(child_);
    CObjectEnumerator* walk = below ? below->GetEnumerator() : nullptr;
    if (walk && walk->HasNext()) {
      nested_ = walk;
      return true;
    }
  }
  if (nested_ && child_live && nested_->HasNext()) return true;
  ForgetChild();
  while (children_walk_->HasNext()) {
    CScriptObject* next = children_walk_->Next();
    // Something the walk below did may have let the relation go.
    if (!IsLive(children_ref_, children_)) return false;
    CPersistentObject* child = AsPersistent(next);
    if (!child || !GetObjectCollection(child)) continue;
    CValue rank(rank_ + 1);
    // The child's own walk counts on from this value, so the rank grows by one per level.
    child->SetProperty("Rank", rank);
    child_ref_.Set(child);
    child_ = child;
    pending_ = true;
    return true;
  }
  children_ref_.Set(nullptr);
  children_ = nullptr;
  children_walk_ = nullptr;
  return false;
}

CScriptObject* CFolder::Next() {
  if (!HasNext()) throw kErrorMissingNode;
  if (pending_) {
    pending_ = false;
    return child_;
  }
  return nested_->Next();
}

void SetFolderNameAndMemo(CScriptObject* folder, const char* name, const char* memo) {
  folder->SetPropertyText("Name", name ? name : "");
  folder->SetPropertyText("Memo", memo ? memo : "");
  RequireNonBlank(folder->GetProperty("Name").AsText());
}

bool HasEmptyName(CScriptObject* object) { return object->GetProperty("Name").IsEmpty(); }
