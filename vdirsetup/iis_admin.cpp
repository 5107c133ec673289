/*
 * Turns the store's answers into VdirsetupError codes step by step, with any status a step does
 * not expect becoming 13. The handles travel through the caller: an opened container yields a
 * directory by lookup or creation, the setters edit that directory object, and the commit comes
 * last. The four flag setters share one read-modify-write helper and differ only in property, bit
 * and code table. An administration object holds nothing but the configuration directory's name,
 * and the process-wide slot decides which object the export works on.
 */
#include "vdirsetup/iis_admin.h"

#include <cstdlib>
#include <string>
#include <string_view>

#include "vdirsetup/vdirsetup_error.h"

using platform::WebConfigStatus;
using platform::WebConfigStore;
using platform::WebVirtualDirectory;

namespace {

// The codes of one flag property: no line, two lines, a value it refuses.
struct FlagCodes {
  int32_t not_found;
  int32_t ambiguous;
  int32_t invalid;
};
constexpr FlagCodes kAccessCodes = {kPropertyAccessFlagNotFound, kFailedToSetAccessRight,
                                    kInvalidDataForPropertyAccessFlag};
constexpr FlagCodes kAuthCodes = {kPropertyAuthorizationFlagNotFound, kFailedToSetAuthorization,
                                  kInvalidDataForPropertyAuthorization};

// The process-wide slot: made when the library is loaded, released when it
// is unloaded. Making the object only reads the environment; should even
// that fail, the first call makes one.
struct AdminSlot {
  // An exception leaving a static initialiser would end the process that loads the library, so a
  // failure here just leaves the slot empty. That is harmless to GetIisAdmin, which fills the slot
  // before it reads it.
  AdminSlot() noexcept {
    try {
      admin = std::make_unique<CIisAdmin>();
    } catch (...) {
    }
  }
  std::unique_ptr<CIisAdmin> admin;
};
AdminSlot slot;

// Reads the property, sets or clears one bit and writes it back; every
// other bit is kept.
void SetFlagBit(WebVirtualDirectory& directory, std::string_view property, int32_t bit, bool on,
                const FlagCodes& codes) {
  std::string text;
  switch (directory.Get(property, &text)) {
    case WebConfigStatus::kOk:
      break;
    case WebConfigStatus::kNoProperty:
      throw VdirsetupError(codes.not_found);
    case WebConfigStatus::kAmbiguous:
      throw VdirsetupError(codes.ambiguous);
    default:
      throw VdirsetupError(kUnknown);
  }
  int32_t value;
  // A line that is there but holds no decimal 32-bit number, such as 0x1 or 2147483648, ends as
  // 13. The table's `invalid` code is only for a value the store refuses to take back.
  if (!platform::ParseWebConfigInt32(text, &value)) throw VdirsetupError(kUnknown);
  // With 517 (0x205), clearing 0x1 gives 516, and setting 0x4 then changes nothing, since that bit
  // is already on.
  value = on ? (value | bit) : (value & ~bit);
  switch (directory.Put(property, std::to_string(value))) {
    case WebConfigStatus::kOk:
      return;
    case WebConfigStatus::kBadValue:
      throw VdirsetupError(codes.invalid);
    default:
      throw VdirsetupError(kUnknown);
  }
}

}  // namespace

CIisAdmin::CIisAdmin() {
  const char* directory = std::getenv("VDIRSETUP_CONF_DIR");
  // The text is copied into the string, so a later change of the environment does not reach an
  // object already made.
  directory_ = directory != nullptr && *directory != '\0' ? directory
                                                          : platform::kDefaultWebConfigDirectory;
}

std::unique_ptr<WebConfigStore> CIisAdmin::GetRootContainer() const {
  auto container = std::make_unique<WebConfigStore>();
  if (!container->Open(directory_)) throw VdirsetupError(kMetabaseObjectUnavailable);
  return container;
}

std::unique_ptr<WebVirtualDirectory> CIisAdmin::GetVirtualDirectory(const WebConfigStore& container,
                                                                    const char* name) const {
  if (name == nullptr) throw VdirsetupError(kAdsBadParameter);
  std::unique_ptr<WebVirtualDirectory> directory;
  switch (container.Find(name, &directory)) {
    case WebConfigStatus::kOk:
      return directory;
    case WebConfigStatus::kNotFound:
      // Null is an answer and not a failure: the export creates the directory on it.
      return nullptr;
    case WebConfigStatus::kBadName:
      throw VdirsetupError(kAdsBadParameter);
    case WebConfigStatus::kNotOurs:
      throw VdirsetupError(kFailedToGetVirtualSubdirectory);
    default:
      throw VdirsetupError(kUnknown);
  }
}

std::unique_ptr<WebVirtualDirectory> CIisAdmin::CreateVirtualDirectory(
    const WebConfigStore& container, const char* name) const {
  if (name == nullptr) throw VdirsetupError(kAdsBadParameter);
  std::unique_ptr<WebVirtualDirectory> directory;
  switch (container.Create(name, &directory)) {
    case WebConfigStatus::kOk:
      return directory;
    case WebConfigStatus::kExists:
      throw VdirsetupError(kVirtualDirectoryAlreadyExists);
    default:
      throw VdirsetupError(kUnknown);
  }
}

void CIisAdmin::SetReadAccess(WebVirtualDirectory& directory, bool on) const {
  SetFlagBit(directory, "AccessFlags", 0x1, on, kAccessCodes);
}

void CIisAdmin::SetWriteAccess(WebVirtualDirectory& directory, bool on) const {
  SetFlagBit(directory, "AccessFlags", 0x2, on, kAccessCodes);
}

void CIisAdmin::SetExecuteAccess(WebVirtualDirectory& directory, bool on) const {
  SetFlagBit(directory, "AccessFlags", 0x4, on, kAccessCodes);
}

void CIisAdmin::SetAnonymousAccess(WebVirtualDirectory& directory, bool on) const {
  SetFlagBit(directory, "AuthFlags", 0x1, on, kAuthCodes);
}

void CIisAdmin::SetPath(WebVirtualDirectory& directory, const char* path) const {
  // The null test stands first so that a null pointer never reaches Put.
  if (path == nullptr || directory.Put("Path", path) != WebConfigStatus::kOk) {
    throw VdirsetupError(kUnknown);
  }
}

void CIisAdmin::Commit(WebVirtualDirectory& directory) const {
  switch (directory.Commit()) {
    case WebConfigStatus::kOk:
      return;
    case WebConfigStatus::kExists:
      throw VdirsetupError(kVirtualDirectoryAlreadyExists);
    default:
      throw VdirsetupError(kUnknown);
  }
}

CIisAdmin& GetIisAdmin() {
  // The new object is made before the old one goes: should making it fail,
  // the slot still holds one.
  auto next = std::make_unique<CIisAdmin>();
  // This destroys the previous object, so a reference from an earlier call dangles from here on;
  // the export fetches its reference once per call.
  slot.admin = std::move(next);
  return *slot.admin;
}
