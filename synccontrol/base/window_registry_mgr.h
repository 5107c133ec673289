// The local ids that the sync control gives new records taken from the
// desktop PIM, from two counters kept in the current user's registry
// (`platform::RegistryStore`) under "Software\Velkar Corporation\Fenwarp":
// "FenwarpAddressId" for contacts and "FenwarpScheduleId" for calendar
// entries, each the last id handed out.
//
// The store's root is FENWARP_REGISTRY_DIR, else
// $XDG_CONFIG_HOME/fenwarp/registry (~/.config when unset). Reading,
// increasing and writing a counter happen under the store's lock, so
// processes drawing ids at once never get the same one. An id whose new
// counter value could not be stored is not handed out (E_FAIL): a later
// run would hand it out again.
#ifndef SYNCCONTROL_BASE_WINDOW_REGISTRY_MGR_H_
#define SYNCCONTROL_BASE_WINDOW_REGISTRY_MGR_H_

#include <string>

#include "platform/service/registry_store.h"
#include "synccontrol/base/com_types.h"

namespace synccontrol {

inline constexpr char kFenwarpKeyPath[] = "Software\\Velkar Corporation\\Fenwarp";
inline constexpr char kAddressIdValueName[] = "FenwarpAddressId";
inline constexpr char kScheduleIdValueName[] = "FenwarpScheduleId";

class CWindowRegistryMgr {
 public:
  // A manager over the store at `root`; CreateKey runs once.
  explicit CWindowRegistryMgr(std::string root);
  virtual ~CWindowRegistryMgr() = default;

  // The manager of the process, over the default root.
  static CWindowRegistryMgr& GetInstance();
  static std::string DefaultRoot();

  // On success `id` is the counter's new value; on E_FAIL it is unchanged.
  HRESULT NextAddressId(int* id);
  HRESULT NextScheduleId(int* id);
  // Opens the key, or creates it with both counters at 1.
  HRESULT CreateKey();

  const platform::RegistryStore& store() const { return store_; }

 private:
  HRESULT NextId(const char* value_name, int* id);
  // CreateKey with the store's lock held.
  HRESULT CreateKeyLocked();

  platform::RegistryStore store_;
  bool key_open_ = false;
};

}  // namespace synccontrol

#endif  // SYNCCONTROL_BASE_WINDOW_REGISTRY_MGR_H_
