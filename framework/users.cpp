/*
 * Constructs, during static initialization, one class factory under each of four class names.
 */
#include "framework/users.h"

#include "store/class_registry.h"

namespace {

TClassFactory<CUsers> users_factory("Users");
TClassFactory<CUser> user_factory("User");
TClassFactory<CGroups> groups_factory("Groups");
TClassFactory<CGroup> group_factory("Group");

}  // namespace
