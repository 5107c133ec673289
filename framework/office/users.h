// The office's users and groups as they are stored in the "Office"
// database: the lists "Users" and "Groups" under the database's root, with
// the records "User" and "Group" as their members.
//
// A user record keeps its settings as properties ("Account", "Name",
// "_md5" with the password digest, "Mail" ...) and a relation "Groups"
// (kind 3) holding its groups; a group record keeps "Name" and a relation
// "Users" (kind 3) holding its members. A user's private groups are the
// list "MyGroups" of "MyGroup" records. Each class adds only its class name
// to its base, except that a user also answers "MailAccount".
#ifndef FRAMEWORK_OFFICE_USERS_H_
#define FRAMEWORK_OFFICE_USERS_H_

#include <cstdint>
#include <string>
#include <string_view>

#include "store/objects/store_object.h"
#include "store/records/list.h"

// A mail address as users' addresses are told apart: without regard to
// ASCII case, since mail systems deliver "Ann@Example.com" and
// "ann@example.com" to one mailbox.
std::string MailAddressKey(std::string_view mail);
// How many users of the list (an object collection) other than `except_id`
// have the address `mail` (told apart as above); 0 for an empty address.
// `first` (when not null) becomes the first of them.
int32_t CountUsersWithMail(CScriptObject* users, const std::string& mail, int32_t except_id,
                           CScriptObject** first = nullptr);

class CUsers : public CList {
 public:
  using CList::CList;
  const char* GetClassName() override { return "Users"; }
};

class CUser : public CStoreObject {
 public:
  using CStoreObject::CStoreObject;
  const char* GetClassName() override { return "User"; }
  // "MailAccount": "Mail" up to its first "@" (all of it without one), null
  // without "Mail"; "HasPassword": true when the user has a password, else
  // null (the list of users shows who has none without reading the
  // digest); other names as stored.
  const CValue& GetProperty(const char* name) override;
};

class CGroups : public CList {
 public:
  using CList::CList;
  const char* GetClassName() override { return "Groups"; }
};

class CGroup : public CStoreObject {
 public:
  using CStoreObject::CStoreObject;
  const char* GetClassName() override { return "Group"; }
};

class CMyGroups : public CList {
 public:
  using CList::CList;
  const char* GetClassName() override { return "MyGroups"; }
};

class CMyGroup : public CStoreObject {
 public:
  using CStoreObject::CStoreObject;
  const char* GetClassName() override { return "MyGroup"; }
};

#endif  // FRAMEWORK_OFFICE_USERS_H_
