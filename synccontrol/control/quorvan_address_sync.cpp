/*
 * Carries out address and calendar syncs for an embedded control and answers its property reads,
 * property writes and log report queries, either through direct member functions or by DISPID. A
 * dispatched call starts from a name that `GetIDOfName` turns into a DISPID; `Invoke` uses that
 * number to find the member's table row, checks the argument against it and calls the matching
 * function. Sync calls go through one of two runners, which reset the log report, fetch the
 * coordinator and then copy the server's refusal into `server_error_`. Report queries read the
 * report such a run has reset, so they belong after a sync. Property values and reports live in
 * shared instances, while the coordinators and the last refusal belong to the control.
 */
#include "synccontrol/control/quorvan_address_sync.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "syncclient/sync_lists.h"
#include "synccontrol/base/activex_error_handler.h"
#include "synccontrol/base/log_report.h"

namespace synccontrol {
namespace {

constexpr MemberKind P = MemberKind::kProperty;
constexpr MemberKind M = MemberKind::kMethod;
constexpr MemberValue kNone = MemberValue::kNone;
constexpr MemberValue kText = MemberValue::kTextOut;
constexpr MemberValue kNumber = MemberValue::kNumberOut;

// `Invoke` finds a row at index DISPID minus 1, so the rows must stay in DISPID order without
// gaps: `SetIterationLimit` has DISPID 37 and sits at index 36. A missing row would still compile
// and leave a zeroed entry with a null name at the end. The last column decides which argument
// `Invoke` accepts and which result it hands back. A property's name must also be one that
// `FindInputProperty` knows, because `Invoke` dereferences that lookup without a test.
constexpr std::array<MemberInfo, kMemberCount> kMembers = {{
    {1, "ServerUrl", P, kText},
    {2, "UserPassword", P, kText},
    {3, "UserId", P, kText},
    {4, "PerformAddressSync", M, MemberValue::kVariantOut},
    {5, "UserName", P, kText},
    {6, "PerformOneWayAddressSyncFromOutlook2Quorvane", M, kNone},
    {7, "PerformOneWayAddressSyncFromQuorvane2Outlook", M, kNone},
    {8, "PerformBiDirectionalAddressSync", M, kNone},
    {9, "CookieLogin", P, kText},
    {10, "CookieUserId", P, kText},
    {11, "CookieTimezone", P, kText},
    {12, "CookieLocale", P, kText},
    {13, "CookiePath", P, kText},
    {14, "PerformOneWayScheduleSyncFromQuorvane2Outlook", M, kNone},
    {15, "PerformBiDirectionalScheduleSync", M, kNone},
    {16, "PerformOneWayScheduleSyncFromOutlook2Quorvane", M, kNone},
    {17, "QuorvaneAddressAddedImage", P, kText},
    {18, "QuorvaneAddressUpdatedImage", P, kText},
    {19, "QuorvaneAddressDeletedImage", P, kText},
    {20, "OutlookAddressAddedImage", P, kText},
    {21, "OutlookAddressUpdatedImage", P, kText},
    {22, "OutlookAddressDeletedImage", P, kText},
    {23, "QuorvaneScheduleAddedImage", P, kText},
    {24, "QuorvaneScheduleUpdatedImage", P, kText},
    {25, "QuorvaneScheduleDeletedImage", P, kText},
    {26, "QuorvaneScheduleExceptionImage", P, kText},
    {27, "OutlookScheduleAddedImage", P, kText},
    {28, "OutlookScheduleUpdatedImage", P, kText},
    {29, "OutlookScheduleDeletedImage", P, kText},
    {30, "OutlookScheduleExceptionImage", P, kText},
    {31, "GetAddressSummaryLogReport", M, kText},
    {32, "GetTotalAddressDetailLogCount", M, kNumber},
    {33, "GetNetxAddressDetailLogReport", M, kText},
    {34, "HasNextAddressDetailLogReport", M, kNumber},
    {35, "GetPrevAddressDetailLogReport", M, kText},
    {36, "HasPrevAddressDetailLogReport", M, kNumber},
    {37, "SetIterationLimit", M, MemberValue::kNumberIn},
    {38, "GetScheduleSummaryLogReport", M, kText},
    {39, "GetTotalScheduleDetailLogCount", M, kNumber},
    {40, "GetNetxScheduleDetailLogReport", M, kText},
    {41, "HasNextScheduleDetailLogReport", M, kNumber},
    {42, "GetPrevScheduleDetailLogReport", M, kText},
    {43, "HasPrevScheduleDetailLogReport", M, kNumber},
}};

// Folds A to Z only, whatever the locale; other bytes, including those of UTF-8 sequences, must
// match exactly.
bool EqualNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

// A fragment of the log report as a new BSTR; an empty one when there is
// no text.
HRESULT ReturnText(const std::string& text, platform::BSTR* out) {
  // The report text was already fetched as an argument by the time this test runs, so a null
  // pointer stops the conversion but not the call on the report.
  if (out == nullptr) return E_POINTER;
  platform::BSTR converted = syncclient::ConvertAnsiToBSTR(text.data(), static_cast<int>(text.size()));
  // A null conversion is replaced by an allocated empty string, so a caller that gets S_OK always
  // holds a non-null BSTR to free.
  if (converted == nullptr) converted = platform::SysAllocStringLen(nullptr, 0);
  // Thrown rather than returned so that `Guarded` passes it to the error handler; the caller then
  // sees E_FAIL, not E_OUTOFMEMORY.
  if (converted == nullptr) throw ComError(E_OUTOFMEMORY, "No memory for the log report");
  *out = converted;
  return S_OK;
}

// A count or a flag of the log report.
HRESULT ReturnNumber(int32_t number, int32_t* out) {
  if (out == nullptr) return E_POINTER;
  *out = number;
  return S_OK;
}

// Runs a log report call under the control's two catch blocks.
template <typename Call>
HRESULT Guarded(Call call) {
  // An HRESULT the call returns, failures included, passes through unchanged and skips the
  // handler. Only exceptions reach it, and they all become E_FAIL, so none crosses the interface.
  try {
    return call();
  } catch (...) {
    // Must run inside the catch block, since the exception is current only there.
    CActivexErrorHandler::GetInstance().HandleCurrentException();
    return E_FAIL;
  }
}

// Both accessors return the same class, which has address and schedule queries alike, so the
// compiler won't notice when one is used in place of the other.
CLogReport& AddressReport() { return CLogReport::GetAddressReport(); }
CLogReport& ScheduleReport() { return CLogReport::GetScheduleReport(); }

// Accepts a whole decimal string and leaves `*number` untouched on failure. As `strtol` defines
// it, leading spaces and a sign are allowed: " -5" gives -5, while "12x", "0x10" and a lone space
// are refused because `end` stops before the terminator.
bool ParseNumber(const char* text, int32_t* number) {
  if (text == nullptr || *text == '\0') return false;
  // `strtol` sets errno on overflow but doesn't clear it on success, so a stale value would make a
  // good number fail.
  errno = 0;
  char* end = nullptr;
  const long value = std::strtol(text, &end, 10);
  // Where long has 64 bits, 2147483648 parses without an error, and the range test is what keeps
  // the cast from changing it.
  if (errno != 0 || *end != '\0' || value < INT32_MIN || value > INT32_MAX) return false;
  *number = static_cast<int32_t>(value);
  return true;
}

}  // namespace

const std::array<MemberInfo, kMemberCount>& MemberTable() { return kMembers; }

CQuorvanAddressSync::CQuorvanAddressSync() = default;
CQuorvanAddressSync::~CQuorvanAddressSync() = default;

// Generates one getter and one setter per property. The getter hands out a BSTR the caller must
// free and reports a null one as out of memory; the setter answers S_OK whatever the value.
#define SYNCCONTROL_PROPERTY_DEFINITIONS(name)                                  \
  HRESULT CQuorvanAddressSync::get_##name(platform::BSTR* pVal) {               \
    if (pVal == nullptr) return E_POINTER;                                     \
    *pVal = CActivexInputParameters::GetInstance().Get##name##Bstr();           \
    return *pVal != nullptr ? S_OK : E_OUTOFMEMORY;                            \
  }                                                                            \
  HRESULT CQuorvanAddressSync::put_##name(platform::BSTR newVal) {              \
    CActivexInputParameters::GetInstance().Set##name(newVal);                   \
    return S_OK;                                                               \
  }
// The header expands the same list for the declarations, so a property added there gets both its
// declarations and its definitions. It still needs its own row in `kMembers` to be reachable by
// DISPID.
SYNCCONTROL_INPUT_PROPERTIES(SYNCCONTROL_PROPERTY_DEFINITIONS)
#undef SYNCCONTROL_PROPERTY_DEFINITIONS

CAddressSyncCoordinatorIf* CQuorvanAddressSync::GetAddressCoordinator() {
  // A null from `Create` isn't remembered as a result: the next call tries again. The returned
  // pointer stays owned by the control.
  if (!address_coordinator_) address_coordinator_ = CAddressSyncCoordinatorIf::Create();
  return address_coordinator_.get();
}

CScheduleSyncCoordinatorIf* CQuorvanAddressSync::GetScheduleCoordinator() {
  if (!schedule_coordinator_) schedule_coordinator_ = CScheduleSyncCoordinatorIf::Create();
  return schedule_coordinator_.get();
}

// Clearing before the run and reading after it ties the refusal to this run; without the first
// step an earlier refusal could be reported again.
HRESULT CQuorvanAddressSync::RunAddressSync(Direction direction) {
  syncclient::SyncClearServerError();
  const HRESULT hr = Guarded([&]() -> HRESULT {
    // Reset comes before the coordinator is fetched, so it also happens in a run that fails for
    // want of one.
    AddressReport().Reset();
    CAddressSyncCoordinatorIf* coordinator = GetAddressCoordinator();
    if (coordinator == nullptr) throw ComError(E_FAIL, "There is no address sync coordinator");
    switch (direction) {
      case Direction::kServerToOutlook:
        return coordinator->SyncServerToOutlook();
      case Direction::kOutlookToServer:
        return coordinator->SyncOutlookToServer();
      case Direction::kBothWays:
        return coordinator->SyncBothWays();
    }
    // Reached only if `direction` holds none of the three enumerators.
    return E_FAIL;
  });
  // Outside `Guarded`, so the refusal is also kept when the sync threw and `hr` is E_FAIL.
  server_error_ = syncclient::SyncGetServerError();
  return hr;
}

// Follows the same order as the address run, with its own report and coordinator but the same
// `server_error_`: a calendar run replaces what an address run left there.
HRESULT CQuorvanAddressSync::RunScheduleSync(Direction direction) {
  syncclient::SyncClearServerError();
  const HRESULT hr = Guarded([&]() -> HRESULT {
    ScheduleReport().Reset();
    CScheduleSyncCoordinatorIf* coordinator = GetScheduleCoordinator();
    if (coordinator == nullptr) throw ComError(E_FAIL, "There is no calendar sync coordinator");
    switch (direction) {
      case Direction::kServerToOutlook:
        return coordinator->SyncServerToOutlook();
      case Direction::kOutlookToServer:
        return coordinator->SyncOutlookToServer();
      case Direction::kBothWays:
        return coordinator->SyncBothWays();
    }
    return E_FAIL;
  });
  server_error_ = syncclient::SyncGetServerError();
  return hr;
}

// Does the same as `PerformOneWayAddressSyncFromQuorvane2Outlook`; the outcome is in the HRESULT
// alone.
HRESULT CQuorvanAddressSync::PerformAddressSync(VARIANT* /*plError*/) {
  return RunAddressSync(Direction::kServerToOutlook);
}
HRESULT CQuorvanAddressSync::PerformOneWayAddressSyncFromOutlook2Quorvane() {
  return RunAddressSync(Direction::kOutlookToServer);
}
HRESULT CQuorvanAddressSync::PerformOneWayAddressSyncFromQuorvane2Outlook() {
  return RunAddressSync(Direction::kServerToOutlook);
}
HRESULT CQuorvanAddressSync::PerformBiDirectionalAddressSync() { return RunAddressSync(Direction::kBothWays); }
HRESULT CQuorvanAddressSync::PerformOneWayScheduleSyncFromQuorvane2Outlook() {
  return RunScheduleSync(Direction::kServerToOutlook);
}
HRESULT CQuorvanAddressSync::PerformBiDirectionalScheduleSync() { return RunScheduleSync(Direction::kBothWays); }
HRESULT CQuorvanAddressSync::PerformOneWayScheduleSyncFromOutlook2Quorvane() {
  return RunScheduleSync(Direction::kOutlookToServer);
}

HRESULT CQuorvanAddressSync::GetAddressSummaryLogReport(platform::BSTR* pbstrSummary) {
  return Guarded([&] { return ReturnText(AddressReport().GetAddressSummary(), pbstrSummary); });
}
HRESULT CQuorvanAddressSync::GetTotalAddressDetailLogCount(int32_t* plCount) {
  return Guarded([&] { return ReturnNumber(AddressReport().GetTotalAddressDetailLogCount(), plCount); });
}
// Callers resolve the name as spelled in the table, so a lookup of "GetNextAddressDetailLogReport"
// finds nothing.
HRESULT CQuorvanAddressSync::GetNetxAddressDetailLogReport(platform::BSTR* pbstrDetail) {
  return Guarded([&] { return ReturnText(AddressReport().GetNextAddressDetailLogReport(), pbstrDetail); });
}
// The flag is given as 1 or 0, not as the -1 that a VARIANT_BOOL uses for true.
HRESULT CQuorvanAddressSync::HasNextAddressDetailLogReport(int32_t* pbHasNext) {
  return Guarded([&] { return ReturnNumber(AddressReport().HasNextAddressDetailLogReport() ? 1 : 0, pbHasNext); });
}
HRESULT CQuorvanAddressSync::GetPrevAddressDetailLogReport(platform::BSTR* pbstrDetail) {
  return Guarded([&] { return ReturnText(AddressReport().GetPrevAddressDetailLogReport(), pbstrDetail); });
}
HRESULT CQuorvanAddressSync::HasPrevAddressDetailLogReport(int32_t* pbHasPrev) {
  return Guarded([&] { return ReturnNumber(AddressReport().HasPrevAddressDetailLogReport() ? 1 : 0, pbHasPrev); });
}
// One call sets the limit for both reports, and the number is passed on without a range check.
HRESULT CQuorvanAddressSync::SetIterationLimit(int32_t lSetIterationLimit) {
  AddressReport().SetIterationLimit(lSetIterationLimit);
  ScheduleReport().SetIterationLimit(lSetIterationLimit);
  return S_OK;
}
HRESULT CQuorvanAddressSync::GetScheduleSummaryLogReport(platform::BSTR* pbstrSummary) {
  return Guarded([&] { return ReturnText(ScheduleReport().GetScheduleSummary(), pbstrSummary); });
}
HRESULT CQuorvanAddressSync::GetTotalScheduleDetailLogCount(int32_t* plCount) {
  return Guarded([&] { return ReturnNumber(ScheduleReport().GetTotalScheduleDetailLogCount(), plCount); });
}
HRESULT CQuorvanAddressSync::GetNetxScheduleDetailLogReport(platform::BSTR* pbstrDetail) {
  return Guarded([&] { return ReturnText(ScheduleReport().GetNextScheduleDetailLogReport(), pbstrDetail); });
}
HRESULT CQuorvanAddressSync::HasNextScheduleDetailLogReport(int32_t* pbHasNext) {
  return Guarded([&] { return ReturnNumber(ScheduleReport().HasNextScheduleDetailLogReport() ? 1 : 0, pbHasNext); });
}
HRESULT CQuorvanAddressSync::GetPrevScheduleDetailLogReport(platform::BSTR* pbstrDetail) {
  return Guarded([&] { return ReturnText(ScheduleReport().GetPrevScheduleDetailLogReport(), pbstrDetail); });
}
HRESULT CQuorvanAddressSync::HasPrevScheduleDetailLogReport(int32_t* pbHasPrev) {
  return Guarded([&] { return ReturnNumber(ScheduleReport().HasPrevScheduleDetailLogReport() ? 1 : 0, pbHasPrev); });
}

// Scans the table in order and returns the row's own DISPID, ready for `Invoke`. An unknown or
// empty name gives no value.
std::optional<int32_t> CQuorvanAddressSync::GetIDOfName(std::string_view name) {
  for (const MemberInfo& member : kMembers) {
    if (EqualNoCase(name, member.name)) return member.dispid;
  }
  return std::nullopt;
}

HRESULT CQuorvanAddressSync::Invoke(int32_t dispid, const char* argument, DispatchResult* result) {
  if (result == nullptr) return E_POINTER;
  *result = DispatchResult();
  // Guards the index below: 0 and 44 are refused, and 43 reaches the last row at index 42.
  if (dispid < 1 || dispid > kMemberCount) return DISP_E_MEMBERNOTFOUND;
  const MemberInfo& member = kMembers[static_cast<size_t>(dispid - 1)];

  if (member.kind == MemberKind::kProperty) {
    const InputProperty property = *FindInputProperty(member.name);
    CActivexInputParameters& parameters = CActivexInputParameters::GetInstance();
    // A null argument means read, and an empty string means set to empty, so the two must not be
    // merged.
    if (argument != nullptr) {
      platform::BStr value(syncclient::ConvertAnsiToBSTR(argument, static_cast<int>(std::strlen(argument))));
      // A null conversion is accepted only for an empty argument, where a null BSTR stands for the
      // empty value. For other text it means the conversion failed, and the property keeps its old
      // value.
      if (!value.get() && *argument != '\0') return DISP_E_TYPEMISMATCH;
      parameters.Set(property, value.get());
      return S_OK;
    }
    platform::BStr value(parameters.GetBstr(property));
    if (!value.get()) return E_OUTOFMEMORY;
    result->kind = DispatchResult::Kind::kText;
    result->text = std::move(value);
    return S_OK;
  }

  // Handled ahead of the switch because it is the one method that takes an argument; DISPID 37
  // therefore has no case below.
  if (member.value == MemberValue::kNumberIn) {
    int32_t number = 0;
    if (argument == nullptr) return DISP_E_BADPARAMCOUNT;
    if (!ParseNumber(argument, &number)) return DISP_E_TYPEMISMATCH;
    return SetIterationLimit(number);
  }
  if (argument != nullptr) return DISP_E_BADPARAMCOUNT;

  platform::BSTR text = nullptr;
  int32_t number = 0;
  HRESULT hr = E_FAIL;
  // The case numbers repeat the table's DISPIDs by hand, so a new method needs a row, a higher
  // `kMemberCount` and a case here. Properties have already returned above.
  switch (dispid) {
    case 4: {
      VARIANT unused;
      hr = PerformAddressSync(&unused);
      break;
    }
    case 6: hr = PerformOneWayAddressSyncFromOutlook2Quorvane(); break;
    case 7: hr = PerformOneWayAddressSyncFromQuorvane2Outlook(); break;
    case 8: hr = PerformBiDirectionalAddressSync(); break;
    case 14: hr = PerformOneWayScheduleSyncFromQuorvane2Outlook(); break;
    case 15: hr = PerformBiDirectionalScheduleSync(); break;
    case 16: hr = PerformOneWayScheduleSyncFromOutlook2Quorvane(); break;
    case 31: hr = GetAddressSummaryLogReport(&text); break;
    case 32: hr = GetTotalAddressDetailLogCount(&number); break;
    case 33: hr = GetNetxAddressDetailLogReport(&text); break;
    case 34: hr = HasNextAddressDetailLogReport(&number); break;
    case 35: hr = GetPrevAddressDetailLogReport(&text); break;
    case 36: hr = HasPrevAddressDetailLogReport(&number); break;
    case 38: hr = GetScheduleSummaryLogReport(&text); break;
    case 39: hr = GetTotalScheduleDetailLogCount(&number); break;
    case 40: hr = GetNetxScheduleDetailLogReport(&text); break;
    case 41: hr = HasNextScheduleDetailLogReport(&number); break;
    case 42: hr = GetPrevScheduleDetailLogReport(&text); break;
    case 43: hr = HasPrevScheduleDetailLogReport(&number); break;
    default: return DISP_E_MEMBERNOTFOUND;
  }
  // Takes ownership before the result is tested, so a text is freed on the failure path too.
  platform::BStr owned(text);
  if (!Succeeded(hr)) return hr;
  // Members marked `kNone` or `kVariantOut` match neither branch and leave the kind at `kNone`;
  // `PerformAddressSync` thus hands back nothing but its HRESULT.
  if (member.value == MemberValue::kTextOut) {
    result->kind = DispatchResult::Kind::kText;
    result->text = std::move(owned);
  } else if (member.value == MemberValue::kNumberOut) {
    result->kind = DispatchResult::Kind::kNumber;
    result->number = number;
  }
  // Returns `hr` rather than S_OK so that a success code other than S_OK reaches the caller.
  return hr;
}

}  // namespace synccontrol
