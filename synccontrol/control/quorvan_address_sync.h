// The sync control: the object a page embeds to set the sync's text
// properties, run an address or calendar sync in one of three directions
// and read the HTML log report of what changed, page by page.
//
// One member function per member of the control's interface, in the
// interface's order, each answering an HRESULT; out-values are owned by
// the caller (BSTRs freed with SysFreeString). The property values and the
// log reports are process-wide, so every control of a process shares them;
// the coordinators are the control's own, made on its first sync of each
// kind and kept until it is destroyed.
//
// `MemberTable` lists the 43 members with their DISPIDs, and `Invoke`
// dispatches by DISPID (names resolve with `GetIDOfName`, ignoring case),
// which is how the C interface and fenwarp-sync reach the control.
//
// Beside the interface, `GetServerError` keeps the server's refusal that
// the control's last sync run met, as plain text: the log report is markup
// for the page and says nothing of why a run failed.
#ifndef SYNCCONTROL_CONTROL_QUORVAN_ADDRESS_SYNC_H_
#define SYNCCONTROL_CONTROL_QUORVAN_ADDRESS_SYNC_H_

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/text/ole_string.h"
#include "syncclient/sync_server_error.h"
#include "synccontrol/base/activex_input_parameters.h"
#include "synccontrol/base/com_types.h"
#include "synccontrol/base/sync_coordinator_if.h"

namespace synccontrol {

enum class MemberKind { kProperty, kMethod };
// What a method takes and gives (a property takes and gives a text).
enum class MemberValue { kNone, kTextOut, kNumberOut, kNumberIn, kVariantOut };

struct MemberInfo {
  int32_t dispid;
  const char* name;
  MemberKind kind;
  MemberValue value;
};

inline constexpr int kMemberCount = 43;
// In vtable order; the DISPIDs run 1 to 43.
const std::array<MemberInfo, kMemberCount>& MemberTable();

// What a dispatched call gave back.
struct DispatchResult {
  enum class Kind { kNone, kText, kNumber } kind = Kind::kNone;
  platform::BStr text;
  int32_t number = 0;
};

class CQuorvanAddressSync {
 public:
  CQuorvanAddressSync();
  ~CQuorvanAddressSync();
  CQuorvanAddressSync(const CQuorvanAddressSync&) = delete;
  CQuorvanAddressSync& operator=(const CQuorvanAddressSync&) = delete;

#define SYNCCONTROL_PROPERTY_MEMBERS(name) \
  HRESULT get_##name(platform::BSTR* pVal); \
  HRESULT put_##name(platform::BSTR newVal);
  SYNCCONTROL_INPUT_PROPERTIES(SYNCCONTROL_PROPERTY_MEMBERS)
#undef SYNCCONTROL_PROPERTY_MEMBERS

  // Server to desktop PIM; the argument is never written.
  HRESULT PerformAddressSync(VARIANT* plError);
  HRESULT PerformOneWayAddressSyncFromOutlook2Quorvane();
  HRESULT PerformOneWayAddressSyncFromQuorvane2Outlook();
  HRESULT PerformBiDirectionalAddressSync();
  HRESULT PerformOneWayScheduleSyncFromQuorvane2Outlook();
  HRESULT PerformBiDirectionalScheduleSync();
  HRESULT PerformOneWayScheduleSyncFromOutlook2Quorvane();

  HRESULT GetAddressSummaryLogReport(platform::BSTR* pbstrSummary);
  HRESULT GetTotalAddressDetailLogCount(int32_t* plCount);
  HRESULT GetNetxAddressDetailLogReport(platform::BSTR* pbstrDetail);
  HRESULT HasNextAddressDetailLogReport(int32_t* pbHasNext);
  HRESULT GetPrevAddressDetailLogReport(platform::BSTR* pbstrDetail);
  HRESULT HasPrevAddressDetailLogReport(int32_t* pbHasPrev);
  HRESULT SetIterationLimit(int32_t lSetIterationLimit);
  HRESULT GetScheduleSummaryLogReport(platform::BSTR* pbstrSummary);
  HRESULT GetTotalScheduleDetailLogCount(int32_t* plCount);
  HRESULT GetNetxScheduleDetailLogReport(platform::BSTR* pbstrDetail);
  HRESULT HasNextScheduleDetailLogReport(int32_t* pbHasNext);
  HRESULT GetPrevScheduleDetailLogReport(platform::BSTR* pbstrDetail);
  HRESULT HasPrevScheduleDetailLogReport(int32_t* pbHasPrev);

  // The coordinators, made on first use; null when a kind has none.
  CAddressSyncCoordinatorIf* GetAddressCoordinator();
  CScheduleSyncCoordinatorIf* GetScheduleCoordinator();

  // The DISPID of a member's name (ASCII case ignored).
  static std::optional<int32_t> GetIDOfName(std::string_view name);
  // Calls the member: a property is read without an argument and set to a
  // given one (UTF-8); SetIterationLimit takes a decimal number; the other
  // methods take none. DISP_E_MEMBERNOTFOUND for an unknown DISPID,
  // DISP_E_BADPARAMCOUNT or DISP_E_TYPEMISMATCH for a wrong argument,
  // otherwise the member's own result.
  HRESULT Invoke(int32_t dispid, const char* argument, DispatchResult* result);

  // The last refusal of the server during the control's last sync run of
  // either kind; `status` 0 when the server refused nothing.
  const syncclient::SyncServerError& GetServerError() const { return server_error_; }

 private:
  enum class Direction { kServerToOutlook, kOutlookToServer, kBothWays };
  HRESULT RunAddressSync(Direction direction);
  HRESULT RunScheduleSync(Direction direction);

  std::unique_ptr<CAddressSyncCoordinatorIf> address_coordinator_;
  std::unique_ptr<CScheduleSyncCoordinatorIf> schedule_coordinator_;
  syncclient::SyncServerError server_error_;
};

}  // namespace synccontrol

#endif  // SYNCCONTROL_CONTROL_QUORVAN_ADDRESS_SYNC_H_
