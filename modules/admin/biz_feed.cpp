/*
 * Imports the business news and calendar feed into the "Biz" database, decides when an import is
 * due, and keeps settings and read marks. An import takes the request's parameters in order:
 * FeedReader holds the current feed and record, and a field goes to the record last named. Entries
 * lie in their feed's "Messages" map and are also filed in their category by time or date, the
 * order in which PurgeFeeds finds the oldest. On the root, "TimeStamp", "LTime" and "MTime" carry
 * the schedule, the lock and the feed's own time from one request to the next.
 */
#include "modules/admin/biz_feed.h"

#include <algorithm>

#include "framework/files/database_entry.h"
#include "framework/groupware/groupware_office.h"
#include "framework/office/application.h"
#include "framework/office/record_stamps.h"
#include "modules/admin/admin_errors.h"
#include "modules/admin/admin_support.h"
#include "modules/admin/link_url.h"
#include "modules/admin/office_settings.h"
#include "store/objects/date_time.h"
#include "store/objects/map_index.h"
#include "store/objects/name_value_list.h"
#include "store/objects/object_database.h"
#include "store/objects/script_object.h"
#include "store/objects/store_object.h"
#include "store/objects/u_string.h"
#include "store/objects/value.h"
#include "store/records/record.h"
#include "store/records/store_access.h"
#include "store/values/date_parse.h"
#include "store/values/time_stamp.h"
#include "store/values/value_collection.h"

namespace admin {

namespace {

constexpr int32_t kHourSeconds = 3600;
constexpr int32_t kDaySeconds = 86400;
constexpr int32_t kLockSeconds = 300;
constexpr int32_t kDefaultSpanDays = 7;
constexpr int32_t kLongestSpanDays = 100;
// Deeper than any category tree a feed brings; a damaged parent chain ends
// the walk here.
constexpr int32_t kMaxCategoryDepth = 1000;

CMapIndex* MapIndexOf(CScriptObject* object) {
  return object ? static_cast<CMapIndex*>(object->GetInterface(kInterfaceMapIndex)) : nullptr;
}

CStoreObject* AsStoreObject(CScriptObject* object) { return dynamic_cast<CStoreObject*>(object); }

// Map keys of the feed are wide texts.
CValue TextKey(const std::string& text) {
  CValue key;
  key.SetUString(CUString::FromLocal(text.c_str()));
  return key;
}

bool IsTimeStamp(const CValue& value) { return value.GetType() == CValue::kTimeStamp; }

// A feed of the "Biz" root: "News" or "Calendar".
struct Feed {
  bool news = true;
  // Pointers into the open database, not owned by this struct. OpenFeed fills them and throws if
  // one of the three maps is missing.
  CScriptObject* object = nullptr;
  CMapIndex* categories = nullptr;
  CMapIndex* messages = nullptr;
  CMapIndex* root_categories = nullptr;
};

// Children that are missing are made here, so opening a feed can change the database.
// FindNewsCategory does its own lookup for that reason.
Feed OpenFeed(CScriptObject* biz, bool news) {
  Feed feed;
  feed.news = news;
  feed.object = GetChildObject(biz, news ? "News" : "Calendar", 0, "Object");
  feed.categories = MapIndexOf(
      GetChildObject(feed.object, "Categories", kInterfaceMapIndex, "UUniqueStringMap"));
  feed.messages = MapIndexOf(
      GetChildObject(feed.object, "Messages", kInterfaceMapIndex, "UUniqueStringMap"));
  feed.root_categories = MapIndexOf(
      GetRelationObject(feed.object, "RootCategories", 4, "Root", "UUniqueStringRelation"));
  if (!feed.categories || !feed.messages || !feed.root_categories) throw kErrorObjectNotFound;
  return feed;
}

// The relation of a category that holds its entries.
const char* EntryRelationName(const Feed& feed) { return feed.news ? "Messages" : "Calendar"; }

// The key type follows the feed: a timestamp for news, a date for the calendar, and
// SetEntryCategory checks it before adding. "Category" names the way back from the entry, and
// removing that relation takes the entry out again.
CMapIndex* EntryRelation(const Feed& feed, CScriptObject* category) {
  return MapIndexOf(GetRelationObject(category, EntryRelationName(feed), 4, "Category",
                                      feed.news ? "TimeStampRelation" : "DateRelation"));
}

CMapIndex* SubCategories(CScriptObject* category) {
  return MapIndexOf(
      GetRelationObject(category, "Categories", 4, "Parent", "UUniqueStringRelation"));
}

// The category its "ParentID" names. The ids are the feed's own names of
// the tree, so they, not the relations, tell where a move would loop.
CScriptObject* ParentOf(const Feed& feed, CScriptObject* category) {
  // Null both for a category without a parent id and for an id that no category has; either one
  // ends the walk upwards.
  const std::string parent_id = category->GetProperty("ParentID").AsText();
  return parent_id.empty() ? nullptr : feed.categories->OpenRowSet(TextKey(parent_id));
}

// Whether `ancestor` is `category` or lies above it.
bool IsSelfOrAncestor(const Feed& feed, CScriptObject* ancestor, CScriptObject* category) {
  CScriptObject* walk = category;
  for (int32_t depth = 0; walk != nullptr && depth < kMaxCategoryDepth; ++depth) {
    if (walk == ancestor) return true;
    walk = ParentOf(feed, walk);
  }
  return walk != nullptr;  // a chain too deep counts as a loop
}

void RemoveRelation(CScriptObject* object, const char* name) {
  if (CStoreObject* stored = AsStoreObject(object)) stored->RemoveRelation(name);
}

// The category goes under the parent named by the id when that exists and
// would not become its own ancestor; it then leaves the top level.
void MoveUnderParent(const Feed& feed, CScriptObject* category, const std::string& parent_id) {
  // A parent that does not exist leaves the relations as they are, so a new category stays at the
  // top level while its "ParentID" is kept.
  CScriptObject* parent = feed.categories->OpenRowSet(TextKey(parent_id));
  if (parent == nullptr) return;
  RemoveRelation(category, "Root");
  RemoveRelation(category, "Parent");
  CMapIndex* children = SubCategories(parent);
  if (children) children->Add(TextKey(category->GetProperty("CategoryID").AsText()), category);
}

void MoveToTop(const Feed& feed, CScriptObject* category) {
  RemoveRelation(category, "Parent");
  feed.root_categories->Add(TextKey(category->GetProperty("CategoryID").AsText()), category);
}

// A new category already lies at the top, so it is moved only when an id is given. For an existing
// one the old id decides: from none to some it moves down, from some to none it moves to the top,
// and the same id again changes nothing.
void SetParentId(const Feed& feed, CScriptObject* category, bool created, const CValue& value) {
  const std::string new_id = value.AsText();
  if (!new_id.empty()) {
    CScriptObject* parent = feed.categories->OpenRowSet(TextKey(new_id));
    // Walks up from the proposed parent. With tokyo below fairs, putting fairs under tokyo goes
    // tokyo, fairs and meets the category itself, so the field is dropped before a property or
    // relation has changed.
    if (parent != nullptr && IsSelfOrAncestor(feed, category, parent)) return;  // a loop: skipped
  }
  if (created) {
    category->SetProperty("ParentID", value);
    if (!new_id.empty()) MoveUnderParent(feed, category, new_id);
    return;
  }
  const std::string old_id = category->GetProperty("ParentID").AsText();
  if (old_id.empty() && !new_id.empty()) {
    category->SetProperty("ParentID", value);
    MoveUnderParent(feed, category, new_id);
  } else if (!old_id.empty() && new_id.empty()) {
    category->ResetProperty("ParentID");
    MoveToTop(feed, category);
  } else if (!old_id.empty() && old_id != new_id) {
    RemoveRelation(category, "Parent");
    category->SetProperty("ParentID", value);
    MoveUnderParent(feed, category, new_id);
  }
}

// A calendar entry's date from a timestamp (its server-zone date), a
// date-time, a date or a date text; null for anything else.
CDate EntryDate(const CValue& value) {
  CDate date;
  switch (value.GetType()) {
    case CValue::kTimeStamp: {
      CDateTime date_time;
      if (date_time.SetTimeStamp(value.AsTimeStamp())) date = date_time.date;
      break;
    }
    case CValue::kDateTime:
      date = value.AsDateTime().date;
      break;
    case CValue::kDate:
      date = value.AsDate();
      break;
    case CValue::kText:
    case CValue::kUString:
      // A text that cannot be read, or that gives an impossible day, is set back to the null date;
      // ReadEntryField then leaves the stored date alone.
      if (ParseDateU(CUString::FromLocal(value.AsText()), date) == 0 || !date.IsValid()) {
        date.SetNull();
      }
      break;
    default:
      break;
  }
  return date;
}

// The seconds of a date-time read as server-zone local time; false when it
// names no representable instant.
bool DateTimeSeconds(const CDateTime& date_time, int32_t* seconds) {
  if (!date_time.IsValid()) return false;
  CTimeStamp stamp;
  if (!stamp.Set(date_time.date.year, date_time.date.month, date_time.date.day,
                 date_time.time.hour, date_time.time.minute, date_time.time.second)) {
    return false;
  }
  *seconds = stamp.GetSeconds();
  return true;
}

// A news entry's time from a timestamp or a date-time text.
bool EntryTimeStamp(const CValue& value, int32_t* seconds) {
  if (IsTimeStamp(value)) {
    *seconds = value.AsTimeStamp();
    return true;
  }
  if (value.GetType() == CValue::kDateTime) return DateTimeSeconds(value.AsDateTime(), seconds);
  if (value.GetType() != CValue::kText && value.GetType() != CValue::kUString) return false;
  CDateTime date_time;
  if (ParseDateTimeU(CUString::FromLocal(value.AsText()), date_time) == 0) return false;
  return DateTimeSeconds(date_time, seconds);
}

// The reading of a feed, one request parameter after the other.
class FeedReader {
 public:
  explicit FeedReader(CScriptObject* biz) : news_(OpenFeed(biz, true)), calendar_(OpenFeed(biz, false)) {}

  void Read(const CNameValuePair& pair);

 private:
  enum class Section { kNone, kCategory, kEntry };

  void ClearRecord() {
    category_ = nullptr;
    entry_ = nullptr;
  }
  void SelectCategory(const CValue& value);
  void SelectEntry(const CValue& value);
  void ReadCategoryField(const std::string& name, const CValue& value);
  void ReadEntryField(const std::string& name, const CValue& value);
  void SetEntryCategory(const CValue& value);

  Feed news_;
  Feed calendar_;
  // Points at news_ or calendar_ inside this same object, so a copied reader would still write
  // through the first one's feed. Null until a known "Source" arrives.
  Feed* feed_ = nullptr;
  Section section_ = Section::kNone;
  CScriptObject* category_ = nullptr;
  CScriptObject* entry_ = nullptr;
  bool created_ = false;
};

// The three names that choose a feed or a record are tested first and count in any section. Other
// names go to a field reader only while a record is selected, so "ld" ahead of the feed, or fields
// after an empty id, are passed over.
void FeedReader::Read(const CNameValuePair& pair) {
  const char* name = pair.name.c_str();
  const CValue& value = pair.value;
  if (NameEquals(name, "Source")) {
    const std::string source = value.AsText();
    feed_ = NameEquals(source.c_str(), "News")       ? &news_
            : NameEquals(source.c_str(), "Calendar") ? &calendar_
                                                     : nullptr;
    ClearRecord();
  } else if (NameEquals(name, "Category")) {
    SelectCategory(value);
  } else if (NameEquals(name, "Message")) {
    SelectEntry(value);
  } else if (section_ == Section::kCategory && category_ != nullptr) {
    ReadCategoryField(pair.name, value);
  } else if (section_ == Section::kEntry && entry_ != nullptr) {
    ReadEntryField(pair.name, value);
  }
}

void FeedReader::SelectCategory(const CValue& value) {
  const std::string id = value.AsText();
  // Cleared before the id is tested, so that after an empty id the following fields do not land in
  // the record before it.
  ClearRecord();
  if (id.empty() || feed_ == nullptr) return;
  section_ = Section::kCategory;
  const CValue key = TextKey(id);
  category_ = feed_->categories->OpenRowSet(key);
  created_ = category_ == nullptr;
  if (!created_) return;
  category_ = CreateObjectIn("Object", feed_->object);
  if (!feed_->categories->Add(key, category_)) throw kErrorObjectNotCreated;
  feed_->root_categories->Add(key, category_);
  // The moves between parents read this id back to build their map key, so it has to be stored
  // before a "ParentID" field is read.
  category_->SetProperty("CategoryID", value);
}

void FeedReader::SelectEntry(const CValue& value) {
  const std::string id = value.AsText();
  ClearRecord();
  if (id.empty() || feed_ == nullptr) return;
  section_ = Section::kEntry;
  const CValue key = TextKey(id);
  entry_ = feed_->messages->OpenRowSet(key);
  created_ = entry_ == nullptr;
  if (!created_) return;
  entry_ = CreateObjectIn("Object", feed_->object);
  if (!feed_->messages->Add(key, entry_)) throw kErrorObjectNotCreated;
  // Removal and purge use this id to find the entry in "Messages" again. The new entry is in no
  // category until a "CategoryID" files it.
  entry_->SetProperty("MessageID", value);
}

void FeedReader::ReadCategoryField(const std::string& name, const CValue& value) {
  if (NameEquals(name.c_str(), "Name") || NameEquals(name.c_str(), "Span")) {
    category_->SetProperty(NameEquals(name.c_str(), "Name") ? "Name" : "Span", value);
  } else if (NameEquals(name.c_str(), "ParentID")) {
    SetParentId(*feed_, category_, created_, value);
  }
}

void FeedReader::ReadEntryField(const std::string& name, const CValue& value) {
  const char* field = name.c_str();
  if (NameEquals(field, "Subject")) {
    // An empty subject removes an entry that was there before, and the null pointer makes Read
    // skip its remaining fields. An entry new in this selection keeps the empty subject instead.
    if (!created_ && value.AsText()[0] == '\0') {
      feed_->messages->RemoveKey(TextKey(entry_->GetProperty("MessageID").AsText()));
      entry_ = nullptr;
      return;
    }
    entry_->SetProperty("Subject", value);
  } else if (NameEquals(field, "URL") || NameEquals(field, "Image")) {
    // Pages link these: only addresses of the office links' rule are kept.
    if (IsAllowedLinkUrl(value.AsText())) {
      entry_->SetProperty(NameEquals(field, "URL") ? "URL" : "Image", value);
    }
  } else if (NameEquals(field, "Extract")) {
    entry_->SetProperty("Extract", value);
  } else if (NameEquals(field, "Date") || NameEquals(field, "TimeStamp")) {
    // Either name sets the one field the feed uses, a time for news and a date for the calendar. A
    // value that cannot be read leaves that field as it was.
    if (feed_->news) {
      int32_t seconds = 0;
      if (EntryTimeStamp(value, &seconds)) entry_->SetPropertyTimeStamp("TimeStamp", seconds);
    } else {
      const CDate date = EntryDate(value);
      if (date.IsValid()) entry_->SetPropertyDate("Date", date);
    }
  } else if (NameEquals(field, "CategoryID")) {
    SetEntryCategory(value);
  }
}

void FeedReader::SetEntryCategory(const CValue& value) {
  // Taken out of its old category first, so that the entry lies in one at most. An empty or
  // unknown id leaves it in none, with the id still stored.
  RemoveRelation(entry_, "Category");
  entry_->SetProperty("CategoryID", value);
  const std::string id = value.AsText();
  if (id.empty()) return;
  CScriptObject* category = feed_->categories->OpenRowSet(TextKey(id));
  if (category == nullptr) return;
  const CValue& key = entry_->GetProperty(feed_->news ? "TimeStamp" : "Date");
  // The key has to be there already: a new entry whose "CategoryID" comes before its time or date
  // keeps the id but is not filed.
  if (key.GetType() != (feed_->news ? CValue::kTimeStamp : CValue::kDate)) return;
  if (CMapIndex* entries = EntryRelation(*feed_, category)) entries->Add(key, entry_);
}

// Removes a category's oldest entries while `expired` says so. Each round
// takes the relation's first entry afresh; a round that removes nothing
// ends the walk, so a damaged entry cannot hold it.
template <typename Expired>
void PurgeCategory(const Feed& feed, CScriptObject* category, Expired expired) {
  CStoreObject* stored = AsStoreObject(category);
  CScriptObject* relation = stored ? stored->GetRelation(EntryRelationName(feed)) : nullptr;
  CMapIndex* entries = MapIndexOf(relation);
  if (entries == nullptr) return;
  relation->SetProperty("CanIterate", CValue(1));
  // Ascending order puts the oldest entry first, so the first one that has not expired can end the
  // walk for the whole category.
  relation->SetProperty("Reverse", CValue(0));
  for (;;) {
    CMapIterator* walk = entries->StartIteration();
    if (walk == nullptr || !walk->Next()) return;
    CScriptObject* oldest = walk->Current();
    if (oldest == nullptr || !expired(oldest)) return;
    if (!feed.messages->RemoveKey(TextKey(oldest->GetProperty("MessageID").AsText()))) return;
  }
}

void PurgeFeeds(CScriptObject* biz, int32_t reference) {
  Feed news = OpenFeed(biz, true);
  Feed calendar = OpenFeed(biz, false);
  CDateTime reference_time;
  reference_time.SetTimeStamp(reference);
  for (Feed* feed : {&news, &calendar}) {
    CScriptObject* categories = feed->object->GetObject("Categories");
    categories->SetProperty("CanIterate", CValue(1));
    // Collected first: the purge removes entries, never categories, but the
    // map is its own walk and the inner walks must not disturb it.
    std::vector<CScriptObject*> all;
    CMapIterator* walk = feed->categories->StartIteration();
    while (walk != nullptr && walk->Next()) {
      if (CScriptObject* category = walk->Current()) all.push_back(category);
    }
    for (CScriptObject* category : all) {
      const int32_t span = CategorySpanDays(category);
      if (feed->news) {
        // With a feed time of 1704844800 and a span of 2, keep is 172800: a stamp of 1704412800
        // comes to 1704585600 and goes, one of 1704801600 comes to 1704974400 and stays. The sum
        // is taken in 64 bits so that it cannot overflow. An entry without a timestamp counts as
        // expired.
        const int64_t keep = static_cast<int64_t>(span) * kDaySeconds;
        PurgeCategory(*feed, category, [&](CScriptObject* entry) {
          const CValue& stamp = entry->GetProperty("TimeStamp");
          return !(IsTimeStamp(stamp) &&
                   static_cast<int64_t>(reference) < stamp.AsTimeStamp() + keep);
        });
      } else {
        CDate cut_off = reference_time.date;
        // Whole days are compared here: with a span of 0 an entry of the feed's own day is still
        // kept, while the news rule drops one stamped exactly at the feed's time.
        cut_off.AddDays(-span);
        PurgeCategory(*feed, category, [&](CScriptObject* entry) {
          const CValue& date = entry->GetProperty("Date");
          return !(date.GetType() == CValue::kDate && date.AsDate().IsValid() &&
                   date.AsDate().Compare(cut_off) >= 0);
        });
      }
    }
  }
}

CScriptObject* PersonalBiz() {
  CScriptObject* personal = Root().GetObject("Personal");
  if (personal == nullptr) throw kErrorObjectNotFound;
  return GetChildObject(personal, "Biz", 0, "Object");
}

void ReplaceTexts(CScriptObject* owner, const char* name, const std::vector<std::string>& texts) {
  CValueCollection* values =
      GetValueCollection(GetChildObject(owner, name, kInterfaceValueCollection, "Items"));
  // Emptied first, so that the list ends up holding the given texts alone, in their order; no
  // texts leave it empty.
  values->RemoveAll();
  for (const std::string& text : texts) {
    CValue value;
    value.SetText(text.c_str());
    values->Add(value);
  }
}

}  // namespace

CScriptObject* BizRoot() {
  CScriptObject* biz = Root().GetObject("Biz");
  if (biz == nullptr) throw kErrorObjectNotFound;
  return biz;
}

// A span of 500 counts as 100 and one of -5 as 0. A missing span, or one that is no integer, gives
// seven days.
int32_t CategorySpanDays(CScriptObject* category) {
  const CValue& span = category->GetProperty("Span");
  if (span.GetType() != CValue::kInt) return kDefaultSpanDays;
  return std::clamp(span.AsInt(), 0, kLongestSpanDays);
}

// Due when no time is stored, when more than an hour has passed since it, or when it lies more
// than a day ahead, so that a stamp far in the future cannot block the feed for good. Exactly one
// hour is not yet due.
bool IsDistributeTime(int32_t now) {
  const CValue& stamp = BizRoot()->GetProperty("TimeStamp");
  if (!IsTimeStamp(stamp)) return true;
  const int64_t base = stamp.AsTimeStamp();
  return now > base + kHourSeconds || base > static_cast<int64_t>(now) + kDaySeconds;
}

// Answers whether the caller got the lock. Nothing releases it: it lapses 300 seconds after
// "LTime", and a time ahead of now does not hold it.
bool LockDistribution(int32_t now) {
  CDatabaseEntry* entry = Root().GetDatabaseEntry("Biz");
  if (entry == nullptr) return false;
  // Reopened writable so that a GET commits the lock too; a database that
  // already is keeps what the request changed in it.
  const bool writable = entry->database.IsOpen() &&
                        entry->database.GetMode() > CObjectDatabase::kModeReadOnly;
  if (!writable) {
    entry->database.Close();
    entry->open_mode = CDatabaseEntry::kWritable;
  }
  // Fetched only after the reopening, since an object taken earlier would belong to the database
  // that was closed.
  CScriptObject* biz = BizRoot();
  const CValue& taken = biz->GetProperty("LTime");
  if (IsTimeStamp(taken)) {
    const int64_t age = static_cast<int64_t>(now) - taken.AsTimeStamp();
    if (age >= 0 && age < kLockSeconds) return false;
  }
  biz->SetPropertyTimeStamp("LTime", now);
  return true;
}

// A readable "ld" gives the feed's own time, which decides whether the feed is new and what the
// purge measures from. Without one the feed is read in any case and nothing is purged.
void DistributeFeed(const CNameValueList& parameters, int32_t now) {
  CScriptObject* biz = BizRoot();
  FeedReader reader(biz);
  int32_t reference = now;
  bool purge = false;
  const CValue& last = parameters.GetValue("ld");
  CDateTime last_time;
  if (last.GetType() == CValue::kDateTime) {
    last_time.SetFrom(last.AsDateTime());
  } else if (!CUString::FromLocal(last.AsText()).IsEmpty()) {
    ParseDateTimeU(CUString::FromLocal(last.AsText()), last_time);
  }
  int32_t seconds = 0;
  if (DateTimeSeconds(last_time, &seconds)) {
    reference = seconds;
    // Held as a copy, because the next line overwrites the property it is compared with
    // afterwards.
    const CValue old = biz->GetProperty("MTime");
    biz->SetPropertyTimeStamp("MTime", reference);
    if (IsTimeStamp(old) && old.AsTimeStamp() >= reference) return;  // nothing new
    purge = true;
  }
  // The "Date" the program adds to a request without one is no part of the
  // feed: read as the last entry's date it would stamp that entry "now".
  const CNameValuePair* added = GetAddedDateParameter();
  for (const auto& pair : parameters.pairs()) {
    if (pair != added) reader.Read(*pair);
  }
  biz->SetPropertyTimeStamp("TimeStamp", now);
  // Last, so that the spans and entries just read already count in the purge.
  if (purge) PurgeFeeds(biz, reference);
}

void SuspendDistribution(int32_t hour, int32_t now) {
  // An hour of 3 gives x = 2 and a stamp one hour ahead, which IsDistributeTime finds due once two
  // hours have passed. From 24 on x is 23 and the stamp 22 hours ahead, still within the day
  // beyond which a future stamp counts as due. An hour of 0 gives -1 and changes nothing.
  const int32_t x = hour < 24 ? hour - 1 : 23;
  if (x < 0) return;
  BizRoot()->SetPropertyTimeStamp("TimeStamp", x > 0 ? now + (x - 1) * kHourSeconds : now);
}

void SetBizGeneral(const std::string& level) {
  CScriptObject* config = Root().GetObject("Config");
  if (config == nullptr) throw kErrorObjectNotFound;
  // Asked before the first change: "HideBiz" lies in the office settings, which are left out of
  // the commit when the office is not open for writing.
  RequireOfficeWritable();
  CScriptObject* biz_config = GetChildObject(BizRoot(), "Config", 0, "Object");
  // Counted on the feed's record alone, which the form's stamp names.
  CheckEditStamp(biz_config);
  // "None" sets both flags, "Link" only "Suspend", and any other level clears both.
  const bool none = NameEquals(level.c_str(), "None");
  const bool link = NameEquals(level.c_str(), "Link");
  if (none) {
    config->SetPropertyInt("HideBiz", 1);
  } else {
    config->ResetProperty("HideBiz");
  }
  if (none || link) {
    biz_config->SetPropertyInt("Suspend", 1);
  } else {
    biz_config->ResetProperty("Suspend");
  }
  CountChange(biz_config);
}

void SubscribeBiz(const std::vector<std::string>& news, const std::vector<std::string>& calendar) {
  CScriptObject* biz = PersonalBiz();
  // One check before either list changes and one count after both, so the two lists are saved as a
  // single edit.
  CheckEditStamp(biz);
  ReplaceTexts(biz, "SubscribeNews", news);
  ReplaceTexts(biz, "SubscribeCalendar", calendar);
  CountChange(biz);
}

void UpdateBizAccessTime(int32_t id, int32_t now) {
  auto* read = dynamic_cast<CRecord*>(GetChildObject(PersonalBiz(), "Read", 0, "LargeRecord"));
  if (read == nullptr) throw kErrorObjectNotFound;
  CValue stamp;
  stamp.SetTimeStamp(now);
  read->SetField(id, stamp);
}

CScriptObject* FindNewsCategory(const char* category_id) {
  // Takes the root and its children without the throwing or creating helpers used elsewhere,
  // because this runs as the top page's lookup: whatever is missing on the way gives null, and the
  // database stays unchanged.
  COffice* root = GetRoot();
  if (root == nullptr || category_id == nullptr) return nullptr;
  CScriptObject* biz = root->GetObject("Biz");
  CScriptObject* news = biz ? biz->GetObject("News") : nullptr;
  CMapIndex* categories = MapIndexOf(news ? news->GetObject("Categories") : nullptr);
  return categories ? categories->OpenRowSet(TextKey(category_id)) : nullptr;
}

}  // namespace admin
