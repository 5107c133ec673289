// The two pages that hold no records: the device settings (SyncSetting)
// and the server's version (SyncQVVersion).
#ifndef SYNCCLIENT_SYNC_SETTING_PAGES_H_
#define SYNCCLIENT_SYNC_SETTING_PAGES_H_

#include <cstdint>
#include <string>

#include "syncclient/sync_request.h"

namespace syncclient {

inline constexpr int kSyncAddressItemIdCount = 100;

// A device type the server keeps settings for: its "dtype" text and the
// number of address items ("max") it has.
struct SyncDeviceType {
  const char* dtype;
  int32_t max;
};
// Index 0 "None" 0, 1 "Palm" 20, 2 "PocketPC" 38, 3 "Zaurus" 5,
// 4 "QuorvaneOutlook" 38.
inline constexpr int kSyncDeviceTypeCount = 5;
inline constexpr int kSyncDesktopDeviceType = 4;
const SyncDeviceType& GetSyncDeviceType(int index);

// The settings of a device, as a reset leaves them. Modes: 0 off, 1 down,
// 3 both ways, 5 down with a refresh (schedule, to-do, address, memo); the
// mail mode adds 4 for a refresh.
struct SyncSettingRecord {
  int32_t schedule_mode = 0;
  int32_t months_before = 1;
  int32_t months_after = 3;
  int32_t todo_mode = 0;
  int32_t address_mode = 0;
  int32_t address_count = 0;
  int32_t address_flags = 0;  // bit value 2 and bit value 1 of the "a" line
  int32_t address_timestamp = 0;
  int32_t address_item_ids[kSyncAddressItemIdCount] = {};
  int32_t mail_mode = 0;
  int32_t mail_first_number = 0;
  int32_t mail_second_number = 0;
  int32_t memo_mode = 0;
  int32_t memo_number = 0;
  int32_t device_type = 0;  // index into the device table; a reset keeps it
};

class CSyncSettingRequest : public CSyncRequest {
 public:
  using CSyncRequest::CSyncRequest;

  // The settings back to their defaults; the device type stays.
  void Reset() override;
  int ReadReply(CSyncReply& reply) override;
  // "page=SyncSetting&dtype=<dtype>&max=<max>" of the device type.
  void BuildDownloadUrl(std::string* url) override;

  // 0 with error 16 for an index outside the device table.
  int SetDeviceType(int32_t index);
  int32_t GetDeviceType() const { return settings_.device_type; }
  SyncSettingRecord* GetSettings() { return &settings_; }

 private:
  void ReadSettingLine(const std::string& line);

  SyncSettingRecord settings_;
};

// The server's version, each part the version number times ten.
struct SyncVersion {
  int32_t major = 0;
  int32_t minor = 0;
};

// Its URL carries "_Logout=1&_System=Login": the server may then end the
// sign-in, and the session's cookie store keep no "Login". The facade
// never calls this page (nor SyncUserList).
class CSyncQVVersionRequest : public CSyncRequest {
 public:
  using CSyncRequest::CSyncRequest;

  void Reset() override;
  int ReadReply(CSyncReply& reply) override;
  void BuildDownloadUrl(std::string* url) override;

  const SyncVersion& GetVersion() const { return version_; }

 private:
  SyncVersion version_;
};

}  // namespace syncclient

#endif  // SYNCCLIENT_SYNC_SETTING_PAGES_H_
