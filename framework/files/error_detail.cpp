/*
 * Keeps the process's one failure record, where SetValue overwrites a name's value and AddValue
 * appends another and marks the name as a list.
 */
#include "framework/files/error_detail.h"

CErrorDetail& GetErrorDetail() {
  static CErrorDetail detail;
  return detail;
}

void CErrorDetail::SetValue(const char* name, const CValue& value) {
  CNameValuePair* pair = values.Find(name);
  if (pair == nullptr) pair = values.AddNamed(name);
  pair->value = value;
}

void CErrorDetail::AddValue(const char* name, const CValue& value) {
  // A name is marked once, even when only one value follows.
  if (!IsList(name)) lists_.emplace_back(name);
  values.AddNamed(name)->value = value;
}

bool CErrorDetail::IsList(const std::string& name) const {
  for (const std::string& list : lists_) {
    if (list == name) return true;
  }
  return false;
}
