// The business news and calendar feed of the "Biz" database. A page fetches
// the feed from outside and posts it as request parameters; the model
// decides when a distribution is due, holds a lock so that one request
// imports at a time, imports the feed's categories and entries, purges the
// entries that outlived their category's span, and keeps each user's
// subscriptions and read marks.
//
// "Biz" root object: "TimeStamp" (base of the next distribution), "LTime"
// (lock), "MTime" (the feed's own time), "Config"/"Suspend", and the feeds
// "News" and "Calendar", each with the maps "Categories" and "Messages"
// (by their id texts) and the relation "RootCategories". A category holds
// "CategoryID", "Name", "Span" (days, an integer clamped to 0..100, any
// other value 7), "ParentID", its sub-categories ("Categories") and its
// entries ("Messages" by "TimeStamp" for news, "Calendar" by "Date").
// 501 when the "Biz" root, the Office "Config" or the user's "Personal" is
// missing.
#ifndef MODULES_ADMIN_BIZ_FEED_H_
#define MODULES_ADMIN_BIZ_FEED_H_

#include <cstdint>
#include <string>
#include <vector>

class CNameValueList;
class CScriptObject;

namespace admin {

// The "Biz" root object of the Biz database; 501 without it.
CScriptObject* BizRoot();

// Due when "TimeStamp" is not a timestamp, lies more than an hour before
// `now`, or more than a day after it.
bool IsDistributeTime(int32_t now);
// Reopens "Biz" writable (so that a GET commits it too) and takes the lock
// unless another request took it less than 300 seconds ago; false then, or
// when there is no Biz database.
bool LockDistribution(int32_t now);
// Imports the feed: the request parameters read in order ("Source",
// "Category", "Message" and the fields of each). With a newer "ld" than the
// stored "MTime", entries past their category's span are purged after.
void DistributeFeed(const CNameValueList& parameters, int32_t now);
// Postpones the next distribution: hour h (below 24: h - 1, else 23) moves
// "TimeStamp" to now + (x - 1) hours, or now for x 0; x < 0 changes nothing.
void SuspendDistribution(int32_t hour, int32_t now);
// "None" hides and suspends the feed, "Link" suspends it, any other level
// (compared ignoring case) clears both; 10110 (CheckEditStamp, counted on
// the feed's settings record) when the setting changed after its form was
// opened.
void SetBizGeneral(const std::string& level);
// Replaces the current user's subscribed news and calendar categories,
// counted on the user's feed record (10110, CheckEditStamp, when it changed
// after its form was opened).
void SubscribeBiz(const std::vector<std::string>& news, const std::vector<std::string>& calendar);
// Stores `now` under the key in the current user's Biz/"Read".
void UpdateBizAccessTime(int32_t id, int32_t now);

// The news category of that "CategoryID"; null (and nothing made) when the
// Biz database, its feed, its map or the category is missing.
CScriptObject* FindNewsCategory(const char* category_id);

// The days a category keeps its entries.
int32_t CategorySpanDays(CScriptObject* category);

}  // namespace admin

#endif  // MODULES_ADMIN_BIZ_FEED_H_
