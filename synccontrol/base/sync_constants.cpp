/*
 * Builds the two property names as BSTRs during static initialization and frees them in a static
 * object's destructor, so static constructors and destructors in other files must not use these
 * names.
 */
#include "synccontrol/base/sync_constants.h"

#include <cstring>

#include "syncclient/sync_lists.h"

namespace synccontrol {
namespace {

platform::BSTR MakeName(const char* text) {
  return syncclient::ConvertAnsiToBSTR(text, static_cast<int>(std::strlen(text)));
}

// Frees the names when the module unloads.
struct NameOwner {
  ~NameOwner() {
    platform::SysFreeString(kRecordIdPropertyName);
    platform::SysFreeString(kEventTypePropertyName);
  }
};

}  // namespace

const platform::BSTR kRecordIdPropertyName = MakeName("VelkarRecordID");
const platform::BSTR kEventTypePropertyName = MakeName("VelkarEventType");

namespace {
const NameOwner name_owner;
}  // namespace

}  // namespace synccontrol
