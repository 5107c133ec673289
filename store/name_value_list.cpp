/*
 * Looks up and appends name/value pairs by linear search, the first match winning.
 */
#include "store/name_value_list.h"

#include <memory>

#include "store/script_object.h"

CNameValuePair* CNameValueList::Find(const char* name, int32_t* position) const {
  const std::vector<CNameValuePair*>& pairs = pairs_.items();
  for (size_t i = 0; i < pairs.size(); ++i) {
    // A null name searches as the empty one, which is also what AddNamed stores for null.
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

// Names are not checked for duplicates; Find keeps answering the earlier pair.
CNameValuePair* CNameValueList::AddNamed(const char* name) {
  CNameValuePair* pair = AddNew();
  pair->name = name != nullptr ? name : "";
  return pair;
}
