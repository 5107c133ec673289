/*
 * Registers the user and group classes under their stored names, answers two user properties
 * worked out on reading, and counts the users who share a mail address. CountUsersWithMail passes
 * the wanted address and each stored one through MailAddressKey, so both sides are folded alike
 * before they are compared.
 */
#include "framework/office/users.h"

#include <cstring>

#include "store/file/class_registry.h"
#include "store/objects/object_collection.h"
#include "store/objects/value.h"

namespace {

TClassFactory<CUsers> users_factory("Users");
TClassFactory<CUser> user_factory("User");
TClassFactory<CGroups> groups_factory("Groups");
TClassFactory<CGroup> group_factory("Group");
TClassFactory<CMyGroups> my_groups_factory("MyGroups");
TClassFactory<CMyGroup> my_group_factory("MyGroup");

}  // namespace

const CValue& CUser::GetProperty(const char* name) {
  if (NameEquals(name, "HasPassword")) {
    // Only the presence of the digest is answered, never its text.
    return CStoreObject::GetProperty("_md5").IsEmpty() ? CValue::Null : CValue::True;
  }
  if (!NameEquals(name, "MailAccount")) return CStoreObject::GetProperty(name);
  const CValue& mail = CStoreObject::GetProperty("Mail");
  if (mail.GetType() == CValue::kNull) return CValue::Null;
  const std::string text = mail.AsText();
  const size_t at = text.find('@');
  if (at == std::string::npos) return mail;
  CValue::Result.SetText(text.substr(0, at).c_str());
  return CValue::Result;
}

std::string MailAddressKey(std::string_view mail) {
  std::string key(mail);
  for (char& c : key) {
    // Only the bytes "A" to "Z" change, whatever the locale; bytes of non-ASCII characters stay as
    // they are.
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return key;
}

int32_t CountUsersWithMail(CScriptObject* users, const std::string& mail, int32_t except_id,
                           CScriptObject** first) {
  if (first != nullptr) *first = nullptr;
  const std::string key = MailAddressKey(mail);
  CObjectCollection* members = GetObjectCollection(users);
  if (key.empty() || members == nullptr) return 0;
  int32_t count = 0;
  for (CObjectEnumerator* walk = members->GetEnumerator(); walk != nullptr && walk->HasNext();) {
    CScriptObject* user = walk->Next();
    // Skipping except_id keeps a user from counting as a duplicate of itself.
    if (user == nullptr || user->GetId() == except_id) continue;
    if (MailAddressKey(user->GetProperty("Mail").AsText()) != key) continue;
    if (count++ == 0 && first != nullptr) *first = user;
  }
  return count;
}
