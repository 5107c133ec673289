// The control object: its member table, the dispatcher, the sync methods
// with fake coordinators, and the C interface.
#include <cstring>
#include <stdexcept>
#include <string>

#include <gtest/gtest.h>

#include "synccontrol/base/log_report.h"
#include "synccontrol/control/fenwarp_activex.h"
#include "synccontrol/control/quorvan_address_sync.h"

namespace synccontrol {
namespace {

// Shared between a test and its fakes by pointer. It belongs to the fixture, so a test can change
// the answer or the throw switches after the control has made and kept its coordinator.
struct Calls {
  int made = 0;
  int server_to_outlook = 0, outlook_to_server = 0, both = 0;
  HRESULT answer = S_OK;
  bool throw_com = false, throw_other = false;
};

// Logs one line per run, so a run's report shows only that run's lines.
template <typename Base, typename Node>
class FakeCoordinator : public Base {
 public:
  FakeCoordinator(Calls* calls, CLogReport* report) : calls_(calls), report_(report) { ++calls_->made; }
  HRESULT SyncServerToOutlook() override { return Run(&calls_->server_to_outlook); }
  HRESULT SyncOutlookToServer() override { return Run(&calls_->outlook_to_server); }
  HRESULT SyncBothWays() override { return Run(&calls_->both); }

 private:
  // Counts first, so a run that throws is counted too. throw_com is tested before throw_other and
  // wins when both are set. A run that throws adds no line, while one that merely answers a
  // failure code has already added its line.
  HRESULT Run(int* counter) {
    ++*counter;
    if (calls_->throw_com) throw ComError(static_cast<HRESULT>(0x80004001), "not here");
    if (calls_->throw_other) throw std::runtime_error("boom");
    report_->AddAdded(MakeNode());
    return calls_->answer;
  }
  Node MakeNode() const {
    // The two node types take different arguments, six here and seven below. A plain if would have
    // to compile both calls for either type, so the branch is chosen at compile time.
    if constexpr (std::is_same_v<Node, CLogReportAddressNode>) {
      return Node(1, 2, "a", "b", "c", kServerSide);
    } else {
      return Node(1, 2, "Recurring", "s", "e", "t", kServerSide);
    }
  }
  Calls* calls_;
  CLogReport* report_;
};

using FakeAddress = FakeCoordinator<CAddressSyncCoordinatorIf, CLogReportAddressNode>;
using FakeSchedule = FakeCoordinator<CScheduleSyncCoordinatorIf, CLogReportScheduleNode>;

// Puts fakes behind both coordinator interfaces for the length of one test. Controls call the
// factories later, when they first need a coordinator, so a test may swap a factory as long as it
// then uses a new control.
class ControlTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // SetFactory hands back the factory it replaces, which TearDown needs. The lambda holds the
    // fixture's this pointer and must not stay installed once the fixture is gone.
    saved_address_ = CAddressSyncCoordinatorIf::SetFactory(
        [this] { return std::make_unique<FakeAddress>(&address_, &CLogReport::GetAddressReport()); });
    saved_schedule_ = CScheduleSyncCoordinatorIf::SetFactory(
        [this] { return std::make_unique<FakeSchedule>(&schedule_, &CLogReport::GetScheduleReport()); });
  }
  void TearDown() override {
    CAddressSyncCoordinatorIf::SetFactory(saved_address_);
    CScheduleSyncCoordinatorIf::SetFactory(saved_schedule_);
  }

  static int32_t Count(CQuorvanAddressSync& control, bool address) {
    // Starts at -1, which no count can be, so a getter that answers S_OK without writing shows up
    // in the caller's comparison.
    int32_t count = -1;
    EXPECT_EQ(address ? control.GetTotalAddressDetailLogCount(&count) : control.GetTotalScheduleDetailLogCount(&count),
              S_OK);
    return count;
  }

  Calls address_, schedule_;
  CAddressSyncCoordinatorIf::Factory saved_address_;
  CScheduleSyncCoordinatorIf::Factory saved_schedule_;
};

TEST(MemberTableTest, FortyThreeMembersInOrder) {
  const auto& table = MemberTable();
  // DISPIDs run from 1 without gaps, so a member sits at index dispid - 1. The lookups below and
  // fenwarp_name_of_dispid index the table that way.
  for (int i = 0; i < kMemberCount; ++i) EXPECT_EQ(table[i].dispid, i + 1);
  struct Case {
    int dispid;
    const char* name;
    MemberKind kind;
  } cases[] = {{1, "ServerUrl", MemberKind::kProperty},
               {2, "UserPassword", MemberKind::kProperty},
               {3, "UserId", MemberKind::kProperty},
               {4, "PerformAddressSync", MemberKind::kMethod},
               {5, "UserName", MemberKind::kProperty},
               {9, "CookieLogin", MemberKind::kProperty},
               {13, "CookiePath", MemberKind::kProperty},
               {16, "PerformOneWayScheduleSyncFromOutlook2Quorvane", MemberKind::kMethod},
               {17, "QuorvaneAddressAddedImage", MemberKind::kProperty},
               {30, "OutlookScheduleExceptionImage", MemberKind::kProperty},
               {33, "GetNetxAddressDetailLogReport", MemberKind::kMethod},
               {37, "SetIterationLimit", MemberKind::kMethod},
               {40, "GetNetxScheduleDetailLogReport", MemberKind::kMethod},
               {43, "HasPrevScheduleDetailLogReport", MemberKind::kMethod}};
  for (const Case& c : cases) {
    EXPECT_STREQ(table[c.dispid - 1].name, c.name);
    EXPECT_EQ(table[c.dispid - 1].kind, c.kind) << c.name;
  }
  int properties = 0;
  // The comparison adds 1 for a property and 0 otherwise.
  for (const MemberInfo& member : table) properties += member.kind == MemberKind::kProperty;
  EXPECT_EQ(properties, 23);
  EXPECT_EQ(CQuorvanAddressSync::GetIDOfName("getnetxaddressdetaillogreport"), 33);
  // The spelling Netx is part of the interface: callers look members up by that name, and
  // correcting it in the table would break them.
  EXPECT_EQ(CQuorvanAddressSync::GetIDOfName("GetNextAddressDetailLogReport"), std::nullopt) << "spelled Netx";
  EXPECT_EQ(CQuorvanAddressSync::GetIDOfName("SERVERURL"), 1);
}

// Follows one control through all its sync methods and checks that HRESULTs come back unchanged,
// failure codes and S_FALSE included, while coordinators are kept and reports start afresh on each
// run.
TEST_F(ControlTest, SyncMethodsResetReuseAndPassTheResultOn) {
  CQuorvanAddressSync control;
  // The value 42 is only a marker: the sync must leave the caller's VARIANT as it found it.
  VARIANT untouched{42};
  EXPECT_EQ(control.PerformAddressSync(&untouched), S_OK);
  EXPECT_EQ(untouched.vt, 42);
  EXPECT_EQ(control.PerformOneWayAddressSyncFromQuorvane2Outlook(), S_OK);
  // PerformAddressSync and the one-way method named for Quorvane2Outlook take the same path, so
  // the two calls above give 2.
  EXPECT_EQ(address_.server_to_outlook, 2);
  EXPECT_EQ(address_.made, 1) << "the coordinator is made once and kept";
  // Each run adds one line, so two runs without a reset between them would give 2.
  EXPECT_EQ(Count(control, true), 1) << "the report holds only the latest run";

  // Reaches the coordinator already made, because the fake reads its answer through the pointer on
  // each run.
  address_.answer = static_cast<HRESULT>(0x80040001);
  EXPECT_EQ(control.PerformOneWayAddressSyncFromOutlook2Quorvane(), static_cast<HRESULT>(0x80040001));
  address_.answer = S_FALSE;
  EXPECT_EQ(control.PerformBiDirectionalAddressSync(), S_FALSE);
  EXPECT_EQ(address_.outlook_to_server, 1);
  EXPECT_EQ(address_.both, 1);

  EXPECT_EQ(control.PerformOneWayScheduleSyncFromQuorvane2Outlook(), S_OK);
  EXPECT_EQ(control.PerformOneWayScheduleSyncFromOutlook2Quorvane(), S_OK);
  EXPECT_EQ(control.PerformBiDirectionalScheduleSync(), S_OK);
  EXPECT_EQ(schedule_.made, 1);
  // One run per method makes 3, all on the single coordinator counted above.
  EXPECT_EQ(schedule_.server_to_outlook + schedule_.outlook_to_server + schedule_.both, 3);
  EXPECT_EQ(Count(control, false), 1);

  // A second control makes its own coordinators.
  CQuorvanAddressSync other;
  // S_FALSE is still the answer set earlier in this test; the new control shares the fixture's
  // Calls but not the first control's coordinator.
  EXPECT_EQ(other.PerformBiDirectionalAddressSync(), S_FALSE);
  EXPECT_EQ(address_.made, 2);
}

// Exceptions and absent coordinators must both end as E_FAIL. The code inside the ComError,
// 0x80004001, is not what the caller gets.
TEST_F(ControlTest, FailuresBecomeEFail) {
  CQuorvanAddressSync control;
  address_.throw_com = true;
  // One capture spans both failing calls, so the text holds both messages.
  testing::internal::CaptureStderr();
  EXPECT_EQ(control.PerformBiDirectionalAddressSync(), E_FAIL);
  // Has to be cleared, or Run would throw the ComError again and never reach throw_other.
  address_.throw_com = false;
  address_.throw_other = true;
  EXPECT_EQ(control.PerformAddressSync(nullptr), E_FAIL);
  const std::string errors = testing::internal::GetCapturedStderr();
  EXPECT_NE(errors.find("This error is generated by FenwarpActivex module. Source: FenwarpActivex. "
                        "Description: not here\n"),
            std::string::npos)
      << errors;
  // An exception that is not a ComError is reported as Unknown; its own text, "boom", is not
  // expected.
  EXPECT_NE(errors.find("Description: Unknown\n"), std::string::npos) << errors;

  // Without a coordinator of the kind a sync fails.
  CAddressSyncCoordinatorIf::SetFactory({});
  // The two kinds lack a coordinator in different ways: the address factory is empty, while this
  // one can be called but returns null.
  CScheduleSyncCoordinatorIf::SetFactory([] { return std::unique_ptr<CScheduleSyncCoordinatorIf>(); });
  // A new control is needed here, since the first one keeps the address coordinator it already
  // made.
  CQuorvanAddressSync bare;
  testing::internal::CaptureStderr();
  EXPECT_EQ(bare.PerformOneWayAddressSyncFromOutlook2Quorvane(), E_FAIL);
  EXPECT_EQ(bare.PerformBiDirectionalScheduleSync(), E_FAIL);
  // Ends the capture; the text itself is not checked.
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(bare.GetAddressCoordinator(), nullptr);
}

// Walks one control through the C interface: properties set and read back, the page size, each
// kind of refused call, and last a sync with its report.
TEST_F(ControlTest, DispatcherAndPropertiesThroughTheCInterface) {
  FenwarpControl* control = fenwarp_create();
  ASSERT_NE(control, nullptr);
  FenwarpResult result;
  EXPECT_EQ(fenwarp_invoke_name(control, "UserId", "u-1", &result), S_OK);
  EXPECT_EQ(result.kind, FENWARP_RESULT_NONE);
  EXPECT_EQ(fenwarp_invoke_name(control, "username", "Jörg", nullptr), S_OK);
  EXPECT_EQ(fenwarp_invoke_name(control, "UserName", "", nullptr), S_OK);
  // Reads by DISPID what was set by name in another case. Getting "Jörg" back also shows that the
  // empty text in between did not clear it.
  ASSERT_EQ(fenwarp_invoke_dispid(control, 5, nullptr, &result), S_OK);
  ASSERT_EQ(result.kind, FENWARP_RESULT_TEXT);
  EXPECT_STREQ(result.text, "Jörg");
  fenwarp_free(result.text);
  ASSERT_EQ(fenwarp_invoke_dispid(control, 3, nullptr, &result), S_OK);
  EXPECT_STREQ(result.text, "u-1");
  fenwarp_free(result.text);
  EXPECT_EQ(fenwarp_invoke_name(control, "UserPassword", "pw", nullptr), S_OK);
  ASSERT_EQ(fenwarp_invoke_name(control, "UserPassword", nullptr, &result), S_OK);
  // The password can be set, but reading it gives an empty text instead of "pw".
  EXPECT_STREQ(result.text, "");
  fenwarp_free(result.text);

  EXPECT_EQ(fenwarp_invoke_name(control, "SetIterationLimit", "0", nullptr), S_OK);
  // A limit of 0 is accepted and gives the page size 50, and one call sets both reports.
  EXPECT_EQ(CLogReport::GetAddressReport().page_size(), 50);
  EXPECT_EQ(CLogReport::GetScheduleReport().page_size(), 50);
  EXPECT_EQ(fenwarp_invoke_dispid(control, 37, "12", nullptr), S_OK);
  EXPECT_EQ(CLogReport::GetScheduleReport().page_size(), 12);

  // 0 and 44 lie just outside the range 1 to 43. Member 37 needs an argument and rejects "12x" for
  // its trailing letter, member 31 takes none, and "\xC3" is a UTF-8 lead byte with nothing after
  // it.
  struct Case {
    int32_t dispid;
    const char* argument;
    int32_t expected;
  } errors[] = {{0, nullptr, DISP_E_MEMBERNOTFOUND}, {44, nullptr, DISP_E_MEMBERNOTFOUND},
                {37, nullptr, DISP_E_BADPARAMCOUNT}, {37, "12x", DISP_E_TYPEMISMATCH},
                {31, "x", DISP_E_BADPARAMCOUNT},     {1, "\xC3", DISP_E_TYPEMISMATCH}};
  for (const Case& c : errors) {
    EXPECT_EQ(fenwarp_invoke_dispid(control, c.dispid, c.argument, &result), c.expected) << c.dispid;
    // On the first case the result still says TEXT, with a pointer already freed, so this also
    // shows that a refused call resets it.
    EXPECT_EQ(result.kind, FENWARP_RESULT_NONE);
  }
  EXPECT_EQ(fenwarp_invoke_name(control, "NoSuchMember", nullptr, &result), DISP_E_UNKNOWNNAME);
  EXPECT_EQ(fenwarp_dispid_of_name("hasnextscheduledetaillogreport"), 41);
  EXPECT_STREQ(fenwarp_name_of_dispid(40), "GetNetxScheduleDetailLogReport");
  EXPECT_EQ(fenwarp_name_of_dispid(99), nullptr);

  // A sync through the dispatcher, then the report's count and pages.
  ASSERT_EQ(fenwarp_invoke_dispid(control, 8, nullptr, &result), S_OK);
  ASSERT_EQ(fenwarp_invoke_dispid(control, 32, nullptr, &result), S_OK);
  EXPECT_EQ(result.kind, FENWARP_RESULT_NUMBER);
  EXPECT_EQ(result.number, 1);
  ASSERT_EQ(fenwarp_invoke_dispid(control, 33, nullptr, &result), S_OK);
  // The fake builds its node from 1 and 2, the pair looked for in the table cell.
  EXPECT_NE(std::strstr(result.text, "1/2</TD>"), nullptr) << result.text;
  fenwarp_free(result.text);
  ASSERT_EQ(fenwarp_invoke_dispid(control, 34, nullptr, &result), S_OK);
  // One line fits on a page of 12, so nothing is left after the page just read.
  EXPECT_EQ(result.number, 0);
  fenwarp_destroy(control);
}

}  // namespace
}  // namespace synccontrol
