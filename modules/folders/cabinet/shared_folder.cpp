/*
 * Works out what a cabinet folder shows and permits, mostly by walking up its "Parent" chain. The
 * name, the breadcrumb, the top level and the rights each come from such a walk or from the
 * office's group lists, while search calls are handed to the folder's own text search. Rights are
 * looked up on the first question and kept with the epoch they were made in; a bump of the shared
 * epoch makes each folder walk again when next asked. Code that changes a parent, an owner or an
 * access list must therefore call ForgetAccessLookups before rights are asked again.
 */
#include "modules/folders/cabinet/shared_folder.h"

#include <string>
#include <unordered_set>

#include "framework/office/access.h"
#include "framework/office/office.h"
#include "store/base/html_escape.h"
#include "store/file/class_registry.h"
#include "store/objects/object_collection.h"
#include "store/objects/object_database.h"
#include "store/objects/u_string.h"
#include "store/objects/value.h"
#include "store/values/value_collection.h"

namespace {

TClassFactory<CSharedFolder> shared_folder_factory("SharedFolder");

// Already escaped, so GetPath escapes each name before joining. Escaping the joined path instead
// would turn this into "&amp;gt;".
constexpr char16_t kPathSeparator[] = u" &gt; ";

// Bumped whenever the cabinet moves a folder, changes an owner or rebuilds
// an access list; a lookup made before then is made again. A process
// serves one request, so this is the request's count.
uint64_t access_epoch = 1;

CStoreObject* AsStoreObject(CScriptObject* object) {
  return object ? static_cast<CStoreObject*>(object->GetInterface(kInterfaceNamedLists))
                : nullptr;
}

CPersistentObject* ParentOf(CStoreObject* folder) {
  return folder->GetRelationOfKind("Parent", 1);
}

const CValue& YesOrNull(bool yes) { return yes ? CValue::True : CValue::Null; }

// A name as element content, as the folder base writes it.
std::u16string Escaped(const CValue& name) {
  // A null name comes out as empty text, which GetPath relies on to recognise the unnamed root.
  std::u16string out;
  if (!name.IsEmpty()) AppendHtmlEscaped(out, name.AsUString().text());
  return out;
}

CObjectCollection* RootCollection(const char* name) {
  COffice* root = GetRoot();
  return root ? GetObjectCollection(root->GetObject(name)) : nullptr;
}

// The user of that id (0: the current user), or null.
CScriptObject* UserOf(int32_t user_id) {
  // An id that is not among the users ends as null, which IsGroupMember counts as no member, so a
  // group's tree denies it.
  COffice* root = GetRoot();
  if (!root) return nullptr;
  if (user_id == 0) return root->GetCurrentUser();
  CObjectCollection* users = RootCollection("Users");
  return users && users->Contains(user_id) ? users->Get(user_id) : nullptr;
}

bool IsGroupMember(CScriptObject* user, int32_t group_id) {
  return user && ForEachRelatedId(user, "Groups",
                                  [group_id](int32_t id) { return id == group_id; });
}

}  // namespace

CSharedFolder::CSharedFolder(CObjectDatabase* database) : CFolder(database) {}

CSharedFolder::~CSharedFolder() = default;

// Outdates every folder's lookup at once without visiting any: one made at epoch 1 no longer
// matches 2. A new folder holds 0 and the count starts at 1, so its first question also looks up.
void CSharedFolder::ForgetAccessLookups() { ++access_epoch; }

// The qualified call goes past this class's GetProperty, which itself calls here for "Name" and
// would otherwise recurse without end.
const CValue& CSharedFolder::GetOwnName() { return CFolder::GetProperty("Name"); }

const CValue& CSharedFolder::GetProperty(const char* name) {
  if (NameEquals(name, "Name")) {
    const CValue& own = GetOwnName();
    if (!own.IsEmpty()) return own;
    const int32_t group_id = CFolder::GetProperty("GID").AsInt();
    if (group_id == 0) return CValue::Null;
    CObjectCollection* groups = RootCollection("Groups");
    if (groups && groups->Contains(group_id)) {
      if (CScriptObject* group = groups->Get(group_id)) return group->GetProperty("Name");
    }
    COffice* root = GetRoot();
    CScriptObject* config = root ? root->GetObject("Config") : nullptr;
    CObjectCollection* deleted =
        config ? GetObjectCollection(config->GetObject("DeleteGroups")) : nullptr;
    CScriptObject* former =
        deleted && deleted->Contains(group_id) ? deleted->Get(group_id) : nullptr;
    if (!former) return CValue::Null;
    std::u16string text = u"(";
    text += former->GetProperty("Name").AsUString().text();
    text += u")";
    // The reference returned is to the shared CValue::Result, so a caller must take the text
    // before another call writes there.
    CValue::Result.SetUString(CUString::FromUTF16(text));
    return CValue::Result;
  }
  if (NameEquals(name, "DenyRead")) return YesOrNull(IsDenied(CAccess::kRead, 0));
  if (NameEquals(name, "DenyFull")) return YesOrNull(IsDenied(CAccess::kFull, 0));
  return CFolder::GetProperty(name);
}

void CSharedFolder::SetProperty(const char* name, const CValue& value) {
  if (NameEquals(name, "SearchText")) {
    search_.SetSearchText(value.AsUString());
    search_.ParseWords();
    return;
  }
  CFolder::SetProperty(name, value);
}

CScriptObject* CSharedFolder::GetObject(const char* name) {
  if (NameEquals(name, "SearchItems")) return &search_.GetItems();
  return CFolder::GetObject(name);
}

const CValue& CSharedFolder::Invoke(const char* name, CValueCollection* arguments) {
  if (!NameEquals(name, "HitTest")) return CFolder::Invoke(name, arguments);
  CScriptObject* target = this;
  if (arguments && arguments->GetCount() > 0) {
    target = arguments->GetAt(0).AsObject();
    if (!target) return CValue::Null;
  }
  if (search_.GetSourceText().IsEmpty()) return CValue::Null;
  return YesOrNull(search_.Matches(target));
}

// Builds the path from the bottom up, putting each ancestor in front: "L3", then "L2 &gt; L3".
// Names come through GetProperty, so a group's top folder shows its group. This folder is in the
// seen set from the start, so a cycle ends before repeating it.
CUString CSharedFolder::GetPath() {
  std::u16string path = Escaped(GetProperty("Name"));
  std::unordered_set<CPersistentObject*> seen{this};
  CPersistentObject* parent = ParentOf(this);
  while (parent && seen.insert(parent).second) {
    CStoreObject* stored = AsStoreObject(parent);
    if (!stored) break;
    const std::u16string name = Escaped(stored->GetProperty("Name"));
    CPersistentObject* above = ParentOf(stored);
    if (name.empty() && !above) break;  // the unnamed cabinet root
    path = name + kPathSeparator + path;
    if (!above) break;
    parent = above;
  }
  return CUString::FromUTF16(path);
}

// A found answer is kept in top_level_; a null one is not, so the root walks again on each call.
CScriptObject* CSharedFolder::GetTopLevel() {
  if (top_level_.GetObjectId() != 0) {
    if (CPersistentObject* cached = top_level_.GetObject(GetDatabase())) return cached;
  }
  CStoreObject* at = this;
  CStoreObject* below = nullptr;
  for (int32_t steps = 0;; ++steps) {
    CPersistentObject* parent = ParentOf(at);
    if (!parent) {
      // A group's top folder heads its own tree; the unnamed root heads
      // none, so the folder just below it is the top level.
      CStoreObject* top = at->GetProperty("GID").AsInt() != 0 ? at : below;
      if (top) top_level_.Set(top);
      return top;
    }
    // The tenth step still found a parent: the walk goes no further.
    if (steps == kMaxTopLevelSteps) {
      top_level_.Set(below);
      return below;
    }
    CStoreObject* stored = AsStoreObject(parent);
    if (!stored) return nullptr;
    below = at;
    at = stored;
  }
}

CAccess* CSharedFolder::AccessOf(CScriptObject* folder) {
  return dynamic_cast<CAccess*>(folder->GetObject("Access"));
}

void CSharedFolder::LookUpRights() {
  // Stamped before the walk, so the early returns for a damaged chain count as a finished lookup
  // too.
  looked_up_at_ = access_epoch;
  tree_ = Tree::kShared;
  has_access_ = false;
  access_.Set(nullptr);
  owner_ = 0;
  group_ = 0;
  std::unordered_set<CPersistentObject*> seen;
  CStoreObject* at = this;
  for (;;) {
    if (!seen.insert(at).second) {
      tree_ = Tree::kDamaged;
      has_access_ = false;
      return;
    }
    // Read before the access check, whose break would otherwise leave the owner at 0 for a private
    // folder that has its own list. The nearest owner on the way up stays.
    if (owner_ == 0) owner_ = at->GetProperty("Private").AsInt();
    if (CAccess* access = AccessOf(at)) {
      access_.Set(access);
      has_access_ = true;
      break;
    }
    CPersistentObject* parent = ParentOf(at);
    if (!parent) {
      group_ = at->GetProperty("GID").AsInt();
      break;
    }
    CStoreObject* above = AsStoreObject(parent);
    if (!above) {
      tree_ = Tree::kDamaged;
      return;
    }
    // The top of a private cabinet: nothing above it rules inside.
    if (owner_ != 0 && above->GetProperty("Private").AsInt() == 0) break;
    at = above;
  }
  // The private tree is chosen even when a list was found, so that IsDenied can put the owner
  // first. A group's tree with a list stays kShared, because there the list alone decides.
  if (owner_ != 0) {
    tree_ = Tree::kPrivate;
  } else if (!has_access_ && group_ != 0) {
    tree_ = Tree::kGroup;
  }
}

CAccess* CSharedFolder::FoundAccess() {
  return has_access_ ? dynamic_cast<CAccess*>(access_.GetObject(GetDatabase())) : nullptr;
}

int32_t CSharedFolder::IsDenied(int32_t level, int32_t user_id) {
  if (looked_up_at_ != access_epoch) LookUpRights();
  CAccess* access = FoundAccess();
  switch (tree_) {
    case Tree::kDamaged:
      return 1;
    case Tree::kPrivate: {
      COffice* root = GetRoot();
      const int32_t who = user_id != 0 ? user_id : (root ? root->GetCurrentUserId() : 0);
      // Asked before the list, so a list that gives the owner level 0 takes nothing away. Anyone
      // else needs a list inside the cabinet.
      if (who != 0 && who == owner_) return 0;
      return access ? access->IsDenied(level, user_id) : 1;
    }
    case Tree::kGroup:
      return IsGroupMember(UserOf(user_id), group_) ? 0 : 1;
    case Tree::kShared:
      break;
  }
  return access ? access->IsDenied(level, user_id) : 0;
}
