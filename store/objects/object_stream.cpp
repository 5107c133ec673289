/*
 * Turns numbers, counts, names and texts into stored bytes and back. The reads shown here take
 * from a block in memory while data_ is set and otherwise from file_; either way read_limit_ has
 * to go down by exactly the bytes consumed, because every later bounds check rests on it. Two
 * flags choose the stored form: compact_ brings in counts of 7-bit groups and UTF-8 texts,
 * coded_names_ lets a name be given by its place in a fixed table. Neither flag is read from the
 * data here, so a reader must be set up with the flags the writer had. Where a form has two
 * variants, the lowest bit of its leading count tells them apart and the remaining bits are the
 * length or place.
 */
#include "store/objects/object_stream.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <iterator>
#include <utility>
#include <vector>

#include "platform/files/byte_stream.h"
#include "platform/files/file_error.h"
#include "platform/text/utf8.h"
#include "store/objects/u_string.h"

namespace {

// Long texts without a read limit are read in pieces of this size, so that a
// damaged count costs at most one piece beyond the data actually there.
constexpr int64_t kReadPiece = 64 * 1024;

// Malformed contents raise the same error as data that runs out, so callers meet one kind of
// failure for damage. Being noreturn, it can also end a function that returns a value, as in
// ReadCountInGroups.
[[noreturn]] void ThrowEndOfFile() { throw platform::FileError(platform::kFileErrorEndOfFile); }

// The compact count's four 7-bit groups.
constexpr int32_t kCompactCountLimit = 1 << 28;

// Strict UTF-8 into the units: the writer made it from well-formed UTF-16,
// so anything else is damage.
void DecodeUtf8(const uint8_t* bytes, size_t size, CUString::UnitString& units) {
  // One reservation is enough: UTF-8 never gives more units than it has bytes. One to three bytes
  // make one unit, and four bytes make two.
  units.clear();
  units.reserve(size);
  if (!platform::AppendUtf8AsUtf16(std::string_view(reinterpret_cast<const char*>(bytes), size),
                                   units)) {
    ThrowEndOfFile();
  }
}

// Whether every byte is below 0x80, eight at a time: a stored text is
// mostly ASCII, and then strict UTF-8 without a closer look.
bool IsAscii(std::string_view bytes) {
  // All bytes are merged into one word and the top bits are tested once at the end, so the loop
  // has no branch on the contents. The memcpy is needed because the text may start at any address,
  // aligned or not.
  size_t i = 0;
  uint64_t seen = 0;
  for (; i + 8 <= bytes.size(); i += 8) {
    uint64_t word;
    std::memcpy(&word, bytes.data() + i, 8);
    seen |= word;
  }
  // The last zero to seven bytes go into the lowest byte of the word, which the mask covers as
  // well.
  for (; i < bytes.size(); ++i) seen |= static_cast<unsigned char>(bytes[i]);
  return (seen & 0x8080808080808080ull) == 0;
}

}  // namespace

// Counts units without decoding, so the text must already be well-formed. The bytes C3 A9 give 1,
// E3 81 82 give 1, and F0 9F 98 80 give 2: one for the lead byte and one more because it is at
// least F0.
size_t Utf16LengthOfStrictUtf8(std::string_view utf8) {
  size_t units = 0;
  for (const char c : utf8) {
    const auto byte = static_cast<unsigned char>(c);
    // A lead byte starts a character; one of four bytes takes two units.
    units += ((byte & 0xC0) != 0x80) + (byte >= 0xF0);
  }
  return units;
}

// Only checks; the caller consumes the bytes and lowers the limit itself. The parameter is 64 bits
// wide so that a doubled unit count fits, and a negative value is refused here before a caller
// turns it into a size_t.
void CObjectStream::RequireReadable(int64_t bytes) const {
  if (bytes < 0 || bytes > read_limit_) ThrowEndOfFile();
}

// Delivers all of count or throws. A count of zero succeeds even on a stream with neither memory
// nor a file, since that test comes before the source is looked at.
void CObjectStream::Read(void* buffer, int32_t count) {
  RequireReadable(count);
  if (count == 0) return;
  if (data_ != nullptr) {
    // The limit is exactly the bytes left, so the check above covers them.
    std::memcpy(buffer, data_, static_cast<size_t>(count));
    // Pointer and limit must move together: a limit larger than the bytes left would let the next
    // read run past the block.
    data_ += count;
    read_limit_ -= count;
    return;
  }
  if (file_ == nullptr) ThrowEndOfFile();
  size_t got = file_->Read(buffer, static_cast<size_t>(count));
  // Lowered by what actually arrived, before a short read is reported, so that the limit still
  // agrees with the file's position when the error is thrown.
  read_limit_ -= static_cast<int64_t>(got);
  if (got != static_cast<size_t>(count)) ThrowEndOfFile();
}

// A file is demanded only when there are bytes to write; an empty write succeeds without one.
void CObjectStream::WriteToFile(const void* buffer, int32_t count) {
  if (count <= 0) return;
  if (file_ == nullptr) throw platform::FileError(platform::kFileErrorGeneric);
  file_->Write(buffer, static_cast<size_t>(count));
}

// The bits are copied with memcpy, as reading them through a pointer of another type would be
// undefined behaviour.
double CObjectStream::ReadDouble() {
  const uint64_t bits = ReadNumber<8>();
  double value;
  std::memcpy(&value, &bits, sizeof value);
  return value;
}

void CObjectStream::WriteDouble(double value) {
  uint64_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  uint8_t b[8];
  // Lowest byte first, whatever the machine's own order: 1.0 has the bits 0x3FF0000000000000 and
  // is stored as 00 00 00 00 00 00 F0 3F.
  for (int i = 0; i < 8; ++i) b[i] = static_cast<uint8_t>(bits >> (8 * i));
  Write(b, 8);
}

// Groups come lowest first, and 0x80 says that another follows: AC 02 is 0x2C + (2 << 7) = 300.
// Four groups hold 28 bits, so a compact count is never negative. Without compact_ the plain
// number may be, and the callers leave that to RequireReadable or check it themselves.
int32_t CObjectStream::ReadCountInGroups() {
  if (!compact_) return ReadInt32();
  uint32_t value = 0;
  for (int shift = 0; shift < 28; shift += 7) {
    const uint8_t group = static_cast<uint8_t>(ReadNumber<1>());
    value |= static_cast<uint32_t>(group & 0x7F) << shift;
    if ((group & 0x80) == 0) return static_cast<int32_t>(value);
  }
  // Reached when the fourth group still announces another one, which WriteCountInGroups never
  // writes.
  ThrowEndOfFile();
}

void CObjectStream::WriteCountInGroups(int32_t count) {
  if (!compact_) {
    WriteInt32(count);
    return;
  }
  // Nothing a record of at most 64 MiB holds counts this far; refusing it
  // keeps every compact count within the four bytes of its fixed form.
  if (count < 0 || count >= kCompactCountLimit) {
    throw platform::FileError(platform::kFileErrorGeneric);
  }
  // Four groups suffice because the count was just found to be below 1 << 28.
  uint8_t groups[4];
  int used = 0;
  uint32_t value = static_cast<uint32_t>(count);
  // The body runs once even for zero, which is therefore stored as a single 00 byte. The flag can
  // be set only after the shift, when it is known whether anything is left: 300 leaves 2 after its
  // first group, giving AC 02.
  do {
    groups[used] = static_cast<uint8_t>(value & 0x7F);
    value >>= 7;
    if (value != 0) groups[used] |= 0x80;
    ++used;
  } while (value != 0);
  Write(groups, used);
}

template <typename Text>
void CObjectStream::ReadStringInto(Text& text) {
  ReadBytesInto(text, ReadCount());
}

// Takes a count already read, so that ReadNameInto can pass a length it has unpacked from a coded
// word. The range check comes before the casts to size_t, which would turn a negative count into a
// huge one.
template <typename Text>
void CObjectStream::ReadBytesInto(Text& text, int32_t count) {
  RequireReadable(count);
  if (data_ != nullptr) {
    // From memory the limit is the bytes there: copied straight in, into
    // the room the text already has.
    text.assign(reinterpret_cast<const char*>(data_), static_cast<size_t>(count));
    data_ += count;
    read_limit_ -= count;
    return;
  }
  // From a file the bytes are gathered in a separate text and moved over at the end, so the
  // caller's text keeps its old value if a read throws.
  Text result;
  if (count <= kReadPiece) {
    result.resize(static_cast<size_t>(count));
    Read(result.data(), count);
  } else {
    // The text grows only after the piece before it has arrived. A count of 150000 is read at
    // sizes 65536, 131072 and 150000.
    for (int32_t done = 0; done < count;) {
      int32_t piece = static_cast<int32_t>(std::min<int64_t>(kReadPiece, count - done));
      result.resize(static_cast<size_t>(done + piece));
      Read(result.data() + done, piece);
      done += piece;
    }
  }
  text = std::move(result);
}

void CObjectStream::ReadString(std::string& text) { ReadStringInto(text); }

namespace {

// The names a coded record may give by their place (see object_stream.h):
// the classes and the names their records hold most, the most frequent
// first (a place below 64 is one byte). Only ever appended to.
const char* const kStoredNames[] = {
    "Users", "Event", "CreatorLocalZone", "Facilities", "UID", "Tel", "SearchCompany", "PID",
    "Modifier", "Mail", "MTime", "MID", "LastYomi", "LastName", "Key", "FirstYomi", "FirstName",
    "EditedBy", "EditedAt", "EditCount", "Creator", "CTime", "AP", "PersonIndex", "Banner",
    "Name", "Items", "CalendarEvent", "Object", "AddressPerson", "SpotNode", "UStringNode",
    "DWordNode", "RegularNode", "List", "AddressCompany", "CompanyID", "Company", "Memo", "Title",
    "Type", "Date", "Private", "Detail", "SearchText", "Exception", "Sign", "FileName",
    "TimeStamp", "Order", "Yomi", "Address", "Zip", "Fax", "Url", "Section", "Mobile", "Access",
    "AddressCompanyList", "AddressCompanyRelation", "AddressDateList", "AddressNode",
    "AddressPersonList", "AddressSignRelation", "AddressStringRelation", "AnniversaryMap",
    "BannerMap", "BannerNode", "CalendarMap", "CalendarNotifyList", "DWordMap", "DWordRelation",
    "DateMap", "DateNode", "DateRelation", "FileIndex", "FileList", "Group", "Groups",
    "HDeclineDate", "HDeclineDates", "HDeclineMember", "HDistributionListFolder",
    "HDistributionListFolders", "HDistributionListMember", "LargeRecord", "LargeRecordNode",
    "Message", "MyFolder", "MyFolderElement", "MyFolderFromRelation", "MyFolderMap",
    "MyFolderRelation", "MyFolderSizeRelation", "MyGroup", "MyGroups", "Project", "ProjectDoc",
    "ProjectDocSet", "ProjectList", "ProjectObject", "ProjectRelationList", "ProjectTask",
    "ProjectTaskRelation", "ProjectTaskSet", "ProjectTheme", "ProjectThemeSet", "ProjectValues",
    "Record", "Relation", "RelationSet", "Report", "ReportDateRelation", "ReportRelationList",
    "SentMail", "SharedCalendarMap", "SharedFolder", "StringMap", "StringNode", "TimeCard",
    "TimeCardMap", "TimeStampMap", "TimeStampNode", "TimeStampRelation", "ToDoItem",
    "ToDoRelation", "TreeSet", "UStringMap", "UUniqueStringMap", "UUniqueStringRelation",
    "UniqueStringMap", "UniqueStringRelation", "User", "WorkFlowCollection", "WorkFlowWork",
    "Personal", "Subject", "SetDate", "Value", "Files", "SetTime", "Config", "Rows", "EndTime",
    "Size", "Finish", "Data", "Status", "Members", "Titles", "ParallelType", "EID", "SID",
    "EndDate", "Decision", "GID", "Default", "Result", "Read", "Necessary", "Draft", "Inner",
    "SerialNo", "Notify", "Head", "BackwardCompatibility", "Disable", "Next", "From", "Enable",
    "Calendar", "Authorize", "URL", "UIDs", "FID", "Start", "SearchItems", "Readable", "Contents",
    "Comments", "Unsubscribe", "Text", "Subscribes", "IID", "Projects", "Prefix", "LimitDate",
    "IsRegular", "ImageFile", "Folder", "UnreadCount", "SearchPerson", "Regular", "Office",
    "NewMails", "Categories", "CanIterate", "Available", "WorkFlow", "Sync", "Reverse",
    "ReceptSize", "Partner", "POP3Port", "Links", "LastUser", "LID", "Image", "Holidays",
    "DocSet", "Deleted", "Count", "UnreadMemos", "ThemeSet", "Temporary", "TaskSet", "SumTerms",
    "RowSet", "ReportID", "Rank", "QVAdmin", "POP3", "MailServerID", "LongName", "Logs",
    "Follows", "Conditions", "Comment", "Cols", "Canceled", "Backs", "View", "UserLimit",
    "TimeZone", "Time", "RID", "Priority", "ParentID", "OR", "Names", "Max", "Logo", "Late",
    "LastFollow", "IsOpen", "FromName", "FirstDate", "Editor", "DecisionUser", "Confirm",
    "CategoryID", "VCard", "TaskNotified", "SubjectNecessary", "SubjectDefault", "Sort", "SizeKB",
    "SentSize", "SearchSetDate", "SearchEndDate", "Reports", "RenewUID", "RTime",
    "PrivateCabinet", "Pos", "Path", "PIn", "NameKey", "Module", "Manual", "MailCheckedTime",
    "Limited", "Leave", "LastMID", "ItemCount", "FileItem", "Explain", "ETime", "Day", "Code",
    "Close", "Child", "CID", "Bookmark", "Blank", "Biz", "Back", "All", "Works", "UpdateIndex",
    "Unit", "Timezone", "SubscribeGroups", "Subscribe", "SubType", "SetHour", "Sent", "SendLimit",
    "SearchExpr", "Prev", "PathWay", "POut", "NewUID", "Modify", "MemoForwardAddress", "MakeUID",
    "MakeTime", "MailCheckInterval", "MailCheck", "Login", "Line", "Leader", "LastAccessTime",
    "LTime", "IDCheck", "Histories", "Forum", "FileCount", "File", "Expr", "DenyRead", "Defaults",
    "Days", "DateSpan", "Companies", "Check", "Category", "CancelComment", "BTime",
    "Anniversaries", "Account", "ATime", "WhatsNew", "ViewDate", "Version", "VCardFirstName",
    "VCardCompanyName", "UserNote", "TopPage", "To", "TitleID", "TempEvents", "TID", "Support",
    "SubjectComment", "Span", "ServerType", "SearchAll", "Schedule", "SMTPPort", "SMTP",
    "ReplyTo", "ReceiveLimit", "Person", "PathString", "ObjectID", "NotifyFiles", "NoPrivate",
    "NoInline", "News", "NeedsUser", "Modules", "ModifierGroup", "MessageID", "Menu",
    "MemoForwardType", "MemoForward", "Mark", "Managers", "Mails", "MailAccount", "Locale",
    "LastModifier", "LastModified", "InsideMail", "HID", "Forms", "Folders", "Fixture",
    "FileAttached", "ErrMails", "EndHour", "Encoding", "ElementType", "DenyMailCheckAtLogin",
    "DenyMailCheck", "DenyFull", "DeclineDate", "DateHour", "Current", "Critical", "Contact",
    "ConflictPos", "Conflict", "Command", "Class", "Cc", "BaseWID", "Argument",
    "AllowChangeRoute", "Advance", "AddSearchItem", "vDate", "sync", "project", "WebMailEncoding",
    "VCardPersonalMail", "VCardLastName", "UserName", "UseTimeCard", "UseLock", "UseBack",
    "Unread", "Unknown", "TypeOmit", "TopLevel", "ToDo", "TimezoneDescr", "TimeNotation", "Temp",
    "Target", "Tab", "TW", "Suspend", "SubscribeNews", "SharedCalendar", "Shared", "SearchNum",
    "SaveMonths", "PublicMessages", "Position", "Persons", "PalmSyncTimezone", "OverDay", "Other",
    "Operand2", "Operand1", "Number2", "NotifyRecycle", "NotifyEvents", "Node", "NewUser", "NID",
    "Messages", "MembersCount", "MemberID", "MailDraft", "LoginDeny", "LocalEncoding",
    "ListSearch", "LineMemo", "Limit", "LastDate", "IsValid", "IsNext", "Inline", "In", "IDs",
    "HideSystemLink", "HideBiz", "FromMail", "FreeTimes", "FolderName", "FirstSetTime",
    "FirstEndTime", "First", "Field", "Extract", "Dusts", "DocNotified", "DenyMailLeave", "Deny",
    "DeleteUID", "DeleteTime", "DeleteGroups", "DeclineMembers", "DIDs", "Condition",
    "CompanyKey", "ColorLabel", "ChangeUID", "ChangeTS", "ChangeName", "Cards", "CancelUser",
    "CancelUID", "CancelTimeStamp", "CalendarDeclineList", "Cabinet", "BrowserMail", "BID", "BCC",
    "vw", "vcardpersonalmail", "username", "toplevel", "todo", "title", "spot", "sid", "setdate",
    "name", "mail", "isopen", "indentbase", "holidays", "error", "command", "banner", "WorkBoxes",
    "Whom", "Watched", "WIDs", "WFolder", "ViewMonth", "VCardFirstYomi", "VCardCompanyYomi",
    "VCardCompanyURL", "VCardCompanyTel", "VCardCompanyFax", "VALUE", "UserList", "Token",
    "TestOversizedRecord", "Tasks", "TNTS", "SubscribeCalendar", "SubjectExpr", "Server",
    "SendCard", "SearchAND", "Searc", "SYNC", "SSet", "SIDs", "RouteTime", "RoutePath",
    "RouteFare", "RequestTime", "Request", "ReplySubject", "ReplyContents", "ReplyCc",
    "ReplaySubject", "RIDs", "Pocket", "ParentType", "Parent", "PROJECT", "Out", "Organization",
    "OrgName", "Operator", "NotifyItems", "Notified", "Nothing", "Note", "Nonsense",
    "NoSuchObject", "NoSuchMember", "NOT_SET_ANYWHERE", "Month", "ModifierMail", "MessageId",
    "Memos", "Map", "MTab", "MIME", "MAIL", "LocationPath", "LastFollowIDs", "Last", "IsPost",
    "IsNS8", "IsMac", "ImageURL", "Hidden", "HeaderMenus", "Handle", "HTTP_REFERER", "Guest",
    "GetCount", "ForwardSubject", "Form", "FileDeleted", "Exceptions", "EventList", "ErrorLine",
    "Error", "Env", "Documents", "DistributionList", "Digest", "DenyWrite", "DenyCreate",
    "Decimal", "DType", "DISTRIBUTIONLIST", "CompanyView", "CompanyMap",
};

// Taken from the array, so an appended name is counted without further change. Valid places run
// from 0 to one below this.
constexpr int32_t kStoredNameCount =
    static_cast<int32_t>(sizeof kStoredNames / sizeof kStoredNames[0]);

}  // namespace

// The places of the names in an open-addressed table by a hash of the
// name, made on the first coded write: a commit asks it for every name of
// every record, and halving through the sorted names cost a bulk commit a
// tenth of its instructions.
namespace {

// The 32-bit FNV-1a hash, relying on unsigned wrap-around. It only places names in the table in
// memory and is never stored, so changing it would not affect existing records.
uint32_t NameHash(std::string_view name) {
  uint32_t hash = 2166136261u;
  for (const char c : name) hash = (hash ^ static_cast<uint8_t>(c)) * 16777619u;
  return hash;
}

}  // namespace

// Gives the name's place in kStoredNames, or -1 if it is not there. The comparison is exact,
// including case: "Sync" and "sync" have different places.
int32_t CObjectStream::StoredNamePlace(std::string_view name) {
  constexpr uint32_t kSlots = 2048;  // a power of two, over thrice the names
  // Besides keeping probes short, this guarantees free slots, without which the search for an
  // unknown name would never end. It allows up to 682 names; beyond that kSlots must go up to the
  // next power of two.
  static_assert(kSlots > 3 * static_cast<uint32_t>(kStoredNameCount));
  // The names with their lengths, so that a probe measures none of them.
  static const std::vector<std::string_view> names(std::begin(kStoredNames),
                                                   std::end(kStoredNames));
  // Each slot holds a place, or -1 while free; the assertion above keeps places well within 16
  // bits. As a static local the table is built once, on the first call, even if several threads
  // arrive together.
  static const std::vector<int16_t> slots = [] {
    std::vector<int16_t> table(kSlots, -1);
    for (int32_t i = 0; i < kStoredNameCount; ++i) {
      // Masking with kSlots - 1 is the remainder only because kSlots is a power of two. A taken
      // slot sends the name on to the next one, wrapping at the end.
      uint32_t at = NameHash(kStoredNames[i]) & (kSlots - 1);
      while (table[at] >= 0) at = (at + 1) & (kSlots - 1);
      table[at] = static_cast<int16_t>(i);
    }
    return table;
  }();
  // Follows the same path as the insertion did. Nothing is ever removed from the table, so the
  // first free slot proves that the name is absent.
  for (uint32_t at = NameHash(name) & (kSlots - 1);; at = (at + 1) & (kSlots - 1)) {
    const int16_t place = slots[at];
    if (place < 0) return -1;
    if (name == names[static_cast<size_t>(place)]) return place;
  }
}

// The place may come from damaged data, so it is checked at both ends; nullptr tells the caller
// that no such name exists.
const char* CObjectStream::StoredName(int32_t place) {
  return place >= 0 && place < kStoredNameCount ? kStoredNames[place] : nullptr;
}

// With coded names the first word is odd for a place and even for a length in bytes. Word 7 means
// place 3, "Facilities", with nothing after it; word 6 means that three bytes of name follow.
template <typename Text>
void CObjectStream::ReadNameInto(Text& text) {
  if (!coded_names_) {
    ReadStringInto(text);
    return;
  }
  const int32_t word = ReadCount();
  if ((word & 1) != 0) {
    const char* stored = StoredName(word >> 1);
    // A place outside the table counts as damage. That also happens to a record whose writer had
    // names appended that this table lacks.
    if (!stored) ThrowEndOfFile();
    text = stored;
    return;
  }
  // A negative word stays negative when shifted, so ReadBytesInto refuses it.
  ReadBytesInto(text, word >> 1);
}

void CObjectStream::ReadName(std::string& text) { ReadNameInto(text); }

void CObjectStream::ReadName(small_blocks::BlockString& text) { ReadNameInto(text); }

// The counterpart of ReadNameInto. A name in the table goes out as its place alone, so the order
// of kStoredNames is part of the stored format.
void CObjectStream::WriteName(std::string_view name) {
  if (!coded_names_) {
    WriteString(name);
    return;
  }
  const int32_t place = StoredNamePlace(name);
  if (place >= 0) {
    WriteCount(place * 2 + 1);
    return;
  }
  // Twice the length must stay a compact count.
  if (name.size() >= static_cast<size_t>(kCompactCountLimit / 2)) {
    throw platform::FileError(platform::kFileErrorGeneric);
  }
  // Doubling leaves the lowest bit clear, which marks a name spelled out.
  WriteCount(static_cast<int32_t>(name.size()) * 2);
  Write(name.data(), static_cast<int32_t>(name.size()));
}

void CObjectStream::ReadString(small_blocks::BlockString& text) { ReadStringInto(text); }

// In memory only the position moves. From a file the bytes have to be read to get past them, so
// the text is read and dropped.
void CObjectStream::SkipString() {
  if (data_ == nullptr) {
    std::string text;
    ReadStringInto(text);
    return;
  }
  const int32_t count = ReadCount();
  // Must come before the pointer moves, as a damaged count would otherwise carry data_ outside the
  // block.
  RequireReadable(count);
  data_ += count;
  read_limit_ -= count;
}

// A compact text starts with a word whose lowest bit names the encoding: 7 means three bytes of
// UTF-8, 6 means three 16-bit units, so six bytes. Without compact_ a plain unit count comes
// first. The caller's text is replaced only once everything has been read and decoded.
void CObjectStream::ReadUString(CUString& text) {
  if (compact_) {
    const int32_t word = ReadCount();
    const int32_t count = word >> 1;
    if ((word & 1) != 0) {
      RequireReadable(count);
      CUString::UnitString units;
      if (data_ != nullptr) {
        DecodeUtf8(data_, static_cast<size_t>(count), units);
        data_ += count;
        read_limit_ -= count;
      } else {
        std::string bytes(static_cast<size_t>(count), '\0');
        Read(bytes.data(), count);
        DecodeUtf8(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), units);
      }
      text.TakeUTF16(std::move(units));
      return;
    }
    ReadUnitsInto(text, count);
    return;
  }
  ReadUnitsInto(text, ReadInt32());
}

// On true, *utf8 views the stream's own memory and text is left alone; the view is good only while
// that memory lives. On false, text holds the value and *utf8 is not set. The true case arises
// only for a compact UTF-8 text read from memory.
bool CObjectStream::ReadUStringAsUtf8(CUString& text, std::string_view* utf8) {
  if (!compact_ || data_ == nullptr) {
    ReadUString(text);
    return false;
  }
  const int32_t word = ReadCount();
  const int32_t count = word >> 1;
  if ((word & 1) == 0) {
    ReadUnitsInto(text, count);
    return false;
  }
  RequireReadable(count);
  const std::string_view bytes(reinterpret_cast<const char*>(data_), static_cast<size_t>(count));
  // The quick ASCII test spares most texts the full check. Bad UTF-8 must fail here, as it does in
  // ReadUString, because the caller receives the bytes undecoded.
  if (!IsAscii(bytes) && !platform::IsStrictUtf8(bytes)) ThrowEndOfFile();
  data_ += count;
  read_limit_ -= count;
  *utf8 = bytes;
  return true;
}

// Writes the bytes WriteUnits would produce for the same text, without converting to UTF-16 first.
// On false nothing has been written, and the caller must store the text another way. The input
// must be strict UTF-8, since the unit count is taken from its lead bytes alone.
bool CObjectStream::WriteUtf8AsUString(std::string_view utf8) {
  // WriteUnits takes the UTF-8 form when it is at most two bytes a unit.
  if (!compact_ || utf8.size() > 2 * Utf16LengthOfStrictUtf8(utf8)) return false;
  if (utf8.size() >= static_cast<size_t>(kCompactCountLimit / 2)) {
    throw platform::FileError(platform::kFileErrorGeneric);
  }
  // The odd word marks UTF-8, and the limit above keeps it below 1 << 28.
  WriteCount(static_cast<int32_t>(2 * utf8.size() + 1));
  Write(utf8.data(), static_cast<int32_t>(utf8.size()));
  return true;
}

// Moves past a text and fails where ReadUString would, without building the units when the data is
// in memory.
void CObjectStream::SkipUString() {
  if (data_ == nullptr) {
    CUString text;
    ReadUString(text);
    return;
  }
  int64_t bytes = 0;
  if (compact_) {
    const int32_t word = ReadCount();
    const int32_t count = word >> 1;
    if ((word & 1) != 0) {
      // Needed before the view below is formed; the check after the branches covers the other two
      // forms.
      RequireReadable(count);
      if (!platform::IsStrictUtf8(
              std::string_view(reinterpret_cast<const char*>(data_), static_cast<size_t>(count)))) {
        ThrowEndOfFile();
      }
      bytes = count;
    } else {
      bytes = 2 * static_cast<int64_t>(count);
    }
  } else {
    const int32_t count = ReadInt32();
    // A negative count becomes -1, which RequireReadable turns into the end-of-file error.
    bytes = count < 0 ? -1 : 2 * static_cast<int64_t>(count);
  }
  RequireReadable(bytes);
  data_ += bytes;
  read_limit_ -= bytes;
}

// Checks the whole length up front, in 64 bits because twice a 32-bit count can overflow. The
// units still grow piece by piece, so a false count on a stream without a tight limit fails at the
// first missing piece.
void CObjectStream::ReadUnitsInto(CUString& text, int32_t count) {
  RequireReadable(count < 0 ? -1 : 2 * static_cast<int64_t>(count));
  CUString::UnitString units;
  uint8_t bytes[2 * 1024];
  for (int32_t done = 0; done < count;) {
    // 1024 units exactly fill the 2048-byte buffer.
    int32_t piece = std::min<int32_t>(1024, count - done);
    Read(bytes, 2 * piece);
    units.resize(static_cast<size_t>(done + piece));
    // The low byte comes first on every machine: 42 30 becomes the unit 0x3042.
    for (int32_t i = 0; i < piece; ++i) {
      units[static_cast<size_t>(done + i)] =
          static_cast<char16_t>(bytes[2 * i] | bytes[2 * i + 1] << 8);
    }
    done += piece;
  }
  text.TakeUTF16(std::move(units));
}

void CObjectStream::WriteString(std::string_view text) {
  WriteCount(static_cast<int32_t>(text.size()));
  Write(text.data(), static_cast<int32_t>(text.size()));
}

// A negative length means that the text ends at its zero byte and is measured here. Null is
// handled first, so strlen never sees it, and is stored as an empty text.
void CObjectStream::WriteText(const char* text, int32_t length) {
  if (text == nullptr) length = 0;
  if (length < 0) length = static_cast<int32_t>(std::strlen(text));
  WriteCount(length);
  Write(text, length);
}

void CObjectStream::WriteUString(const CUString& text) {
  WriteUnits(text.GetUTF16(), text.GetLength());
}

// Ends a compact text's choice of form before anything is written, since the leading word already
// depends on it. A negative count writes nothing at all, not even a length.
void CObjectStream::WriteUnits(const char16_t* units, int32_t count) {
  if (count < 0) return;
  if (compact_) {
    const std::u16string_view text(units, static_cast<size_t>(count));
    const int64_t utf8 = platform::Utf8LengthOfUtf16(text);
    // UTF-8 is used when it takes no more room than the units. "abc" needs 3 bytes against 6 and
    // gets word 7; the single unit 0x3042 needs 3 against 2 and is stored as word 2 followed by 42
    // 30. A negative length also leads to the raw units. WriteUtf8AsUString must keep to the same
    // rule.
    if (utf8 >= 0 && utf8 <= 2 * static_cast<int64_t>(count)) {
      if (utf8 >= kCompactCountLimit / 2) throw platform::FileError(platform::kFileErrorGeneric);
      WriteCount(static_cast<int32_t>(2 * utf8 + 1));
      // An empty text passes here too: its word is 1, and the loop writes nothing.
      if (utf8 == count) {
        // As many bytes as units: all ASCII, a byte for a unit, through a
        // buffer on the stack (a commit writes one text per value).
        char ascii[256];
        for (int32_t done = 0; done < count;) {
          const int32_t piece = std::min<int32_t>(count - done, sizeof ascii);
          for (int32_t i = 0; i < piece; ++i) ascii[i] = static_cast<char>(units[done + i]);
          Write(ascii, piece);
          done += piece;
        }
        return;
      }
      std::string bytes;
      bytes.reserve(static_cast<size_t>(utf8));
      platform::AppendUtf16AsUtf8(text, bytes);
      Write(bytes.data(), static_cast<int32_t>(bytes.size()));
      return;
    }
    // The doubled unit count has to stay a compact count, just like the UTF-8 word above.
    if (count >= kCompactCountLimit / 2) throw platform::FileError(platform::kFileErrorGeneric);
    WriteCount(2 * count);
  } else {
    // The older form has no encoding bit: the count is stored as it is, and units always follow.
    WriteInt32(count);
  }
  if constexpr (std::endian::native == std::endian::little) {
    // The units in memory are already the stored bytes.
    if (count <= std::numeric_limits<int32_t>::max() / 2) {
      // Doubling is within range thanks to the test above. A longer text goes on to the loop
      // below, whose pieces never need the doubled total.
      Write(units, 2 * count);
      return;
    }
  }
  // Little-endian units, through a buffer on the stack: a text of a value is
  // mostly short, and a commit writes one per value.
  uint8_t bytes[512];
  // 256 units to a piece, so 600 units go out as 256, 256 and 88.
  constexpr int32_t kPiece = sizeof bytes / 2;
  for (int32_t done = 0; done < count;) {
    const int32_t piece = std::min(count - done, kPiece);
    for (int32_t i = 0; i < piece; ++i) {
      // Low byte first, the order in which ReadUnitsInto puts the units together again.
      bytes[2 * i] = static_cast<uint8_t>(units[done + i] & 0xFF);
      bytes[2 * i + 1] = static_cast<uint8_t>(units[done + i] >> 8);
    }
    Write(bytes, 2 * piece);
    done += piece;
  }
}
