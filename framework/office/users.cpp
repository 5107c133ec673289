#include "framework/office/users.h"

#include <cstring>

#include "store/file/class_registry.h"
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
