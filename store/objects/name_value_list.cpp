/*
 * Looks names up by a linear scan from the head and keeps the registered cursors in step with
 * removals. Both removal methods walk the cursor chain, which costs nothing when no walk is
 * running.
 */
#include "store/objects/name_value_list.h"

#include <memory>

#include "store/objects/script_object.h"

CNameValuePair* CNameValueList::Find(const char* name, int32_t* position) const {
  const auto& pairs = pairs_.items();
  for (size_t i = 0; i < pairs.size(); ++i) {
    if (NameEquals(pairs[i]->name.c_str(), name != nullptr ? name : "")) {
      if (position != nullptr) *position = static_cast<int32_t>(i);
      return pairs[i];
    }
  }
  return nullptr;
}

const CValue& CNameValueList::GetValue(const char* name) const {
  const CNameValuePair* pair = Find(name);
  return pair != nullptr ? pair->value : CValue::Null;
}

CNameValuePair* CNameValueList::AddNew() { return pairs_.AddTail(std::make_unique<CNameValuePair>()); }

CNameValuePair* CNameValueList::AddNamed(const char* name) {
  CNameValuePair* pair = AddNew();
  pair->name = name != nullptr ? name : "";
  return pair;
}

bool CNameValueList::RemoveAt(int32_t position) {
  // A refused position returns before any cursor is touched.
  if (!pairs_.RemoveAt(position)) return false;
  for (Cursor* cursor = cursors_; cursor; cursor = cursor->next_) {
    // Removing position 1 moves a cursor at 3 to 2; one at 1 keeps its number.
    if (cursor->position > position) {
      --cursor->position;
    } else if (cursor->position == position) {
      cursor->removed = true;
    }
  }
  return true;
}

void CNameValueList::RemoveAll() {
  for (Cursor* cursor = cursors_; cursor; cursor = cursor->next_) {
    // Needs the old count, so it runs before the pairs go; a cursor already at the end lost no
    // pair.
    if (cursor->position < pairs_.GetCount()) cursor->removed = true;
    cursor->position = 0;
  }
  pairs_.RemoveAll();
}

CNameValueList::Cursor::Cursor(CNameValueList& list, int32_t start)
    : position(start), list_(list), next_(list.cursors_) {
  list_.cursors_ = this;
}

CNameValueList::Cursor::~Cursor() {
  // Searches the whole chain, so cursors may end in any order.
  for (Cursor** link = &list_.cursors_; *link; link = &(*link)->next_) {
    if (*link == this) {
      *link = next_;
      break;
    }
  }
}
