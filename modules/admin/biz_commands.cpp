/*
 * Turns a page's commands into calls on the feed functions of biz_feed.cpp. Invoke looks the name
 * up in the command table and runs its handler, which takes its input from the request's
 * parameters rather than from the arguments, and passes on the request's time as the current time
 * where one is needed. Static objects register the class under "Biz" and install the news category
 * lookup while the program is being initialised.
 */
#include "modules/admin/biz_commands.h"

#include <string>
#include <vector>

#include "framework/cgi/request_parameters.h"
#include "framework/module_api/module_services.h"
#include "modules/admin/admin_support.h"
#include "modules/admin/biz_feed.h"
#include "store/objects/value.h"

using namespace admin;

namespace {

TCommandFactory<CBizCommands> commands_factory("Biz");

// The top page's news list finds its categories here; folders, which own
// the list, link no administration.
const bool news_category_lookup_installed = [] {
  SetNewsCategoryLookup(&admin::FindNewsCategory);
  return true;
}();

int32_t Now() { return Root().GetRequestTime(); }

// True is the integer 1 and false the null value, so a page can test the answer for emptiness.
const CValue& TrueOrNull(bool value) { return value ? IntResult(1) : CValue::Null; }

}  // namespace

const CBizCommands::Command CBizCommands::kCommandList[] = {
    {"IsDistributeTime", &CBizCommands::IsDistributeTime},
    {"Lock", &CBizCommands::Lock},
    {"Distribute", &CBizCommands::Distribute},
    {"Suspend", &CBizCommands::Suspend},
    {"GetPublicNews", &CBizCommands::GetPublicNews},
    {"UpdateAccessTime", &CBizCommands::UpdateAccessTime},
    {"SetGeneral", &CBizCommands::SetGeneral},
    {"Subscribe", &CBizCommands::Subscribe},
};
// Defined below the list it wraps, since the statics of one file are initialised in the order of
// their definitions.
const TCommandTable<CBizCommands::Command> CBizCommands::kCommands(kCommandList);

const CValue& CBizCommands::Invoke(const char* name, CValueCollection* arguments) {
  return kCommands.Run(this, name, arguments);
}

const CValue& CBizCommands::IsDistributeTime(CValueCollection*) {
  return TrueOrNull(admin::IsDistributeTime(Now()));
}

const CValue& CBizCommands::Lock(CValueCollection*) {
  Root().CheckAdmin();
  return TrueOrNull(LockDistribution(Now()));
}

const CValue& CBizCommands::Distribute(CValueCollection*) {
  Root().CheckAdmin();
  // The whole parameter list goes in, because the order of its parameters tells which record a
  // field belongs to.
  DistributeFeed(GetRequestParameters(), Now());
  return CValue::Null;
}

const CValue& CBizCommands::Suspend(CValueCollection*) {
  Root().CheckAdmin();
  SuspendDistribution(IntParameter("Hour"), Now());
  return CValue::Null;
}

const CValue& CBizCommands::GetPublicNews(CValueCollection*) {
  return ObjectResult(GetNewsWhatsNew());
}

const CValue& CBizCommands::UpdateAccessTime(CValueCollection*) {
  UpdateBizAccessTime(IntParameter("ID"), Now());
  return CValue::Null;
}

const CValue& CBizCommands::SetGeneral(CValueCollection*) {
  Root().CheckAdmin();
  SetBizGeneral(TextParameter("Level"));
  return CValue::Null;
}

// A repeated parameter adds one text each, in the order sent. Both stored lists are replaced, so
// an empty one clears the earlier choice.
const CValue& CBizCommands::Subscribe(CValueCollection*) {
  std::vector<std::string> news;
  std::vector<std::string> calendar;
  CollectStringParams("News", GetRequestParameters(), news, false);
  CollectStringParams("Calendar", GetRequestParameters(), calendar, false);
  SubscribeBiz(news, calendar);
  return CValue::Null;
}
