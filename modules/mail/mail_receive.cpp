#include "modules/mail/mail_receive.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <new>
#include <ostream>
#include <sstream>
#include <streambuf>
#include <string_view>
#include <unordered_set>

#include "framework/cgi/cgi_environment.h"
#include "framework/files/database_entry.h"
#include "framework/module_api/mail_size.h"
#include "framework/module_api/module_services.h"
#include "framework/module_api/new_mail_check.h"
#include "framework/office/office.h"
#include "modules/folders/personal/my_folder_elements.h"
#include "modules/folders/personal/my_folder_filters.h"
#include "modules/folders/personal/personal_cabinet.h"
#include "modules/mail/mail_errors.h"
#include "modules/mail/mail_office.h"
#include "modules/mail/mail_settings.h"
#include "modules/mail/mime/mail_source.h"
#include "modules/mail/mime/mime_message.h"
#include "modules/mail/mime/rfc822_date.h"
#include "modules/mail/protocols/imap_client.h"
#include "modules/mail/protocols/mail_error.h"
#include "modules/mail/protocols/mail_receiver.h"
#include "platform/files/file.h"
#include "platform/files/file_error.h"
#include "platform/files/file_names.h"
#include "platform/files/file_system.h"
#include "platform/files/standard_output.h"
#include "platform/process/signals.h"
#include "store/base/store_errors.h"
#include "store/objects/locale.h"
#include "store/objects/map_index.h"
#include "store/objects/object_collection.h"
#include "store/objects/object_database.h"
#include "store/objects/script_object.h"
#include "store/objects/value.h"
#include "store/records/store_access.h"
#include "store/values/value_collection.h"

namespace mail {
namespace {

constexpr int32_t kStoredCountSeconds = 60000;
constexpr int32_t kMostFetchedPerRun = 100;
constexpr uint64_t kUnlimitedRunBytes = 5242880;
constexpr int32_t kLeastFreeBytes = 10485760;

// The first header of that name, without the CR a stored source's lines
// keep and without trailing blanks; false when there is none.
bool HeaderText(const CMIMEPart& part, std::string_view name, std::string& value) {
  if (!part.GetHeader(name, value)) return false;
  while (!value.empty() && (value.back() == '\r' || value.back() == ' ')) value.pop_back();
  return true;
}

// The Date header as a timestamp, when it parses and fits one.
bool HeaderDate(const CMIMEPart& part, int32_t& seconds) {
  std::string text;
  int64_t parsed = 0;
  if (!HeaderText(part, "Date", text) || !ParseRfc822Date(parsed, text)) return false;
  if (parsed < 0 || parsed > INT32_MAX) return false;
  seconds = static_cast<int32_t>(parsed);
  return true;
}

void SetTextIfAny(CScriptObject* record, const char* name, const std::string& text) {
  if (!text.empty()) record->SetPropertyText(name, text.c_str());
}

// Header texts are decoded into UTF-8, so records take them in a UTF-8
// locale whatever the request's is; the request's comes back on every way
// out.
class Utf8LocaleScope {
 public:
  Utf8LocaleScope() : saved_(GetCurrentLocale()) { SetCurrentLocale("en.UTF-8"); }
  ~Utf8LocaleScope() { SetCurrentLocaleObject(saved_); }
  Utf8LocaleScope(const Utf8LocaleScope&) = delete;
  Utf8LocaleScope& operator=(const Utf8LocaleScope&) = delete;

 private:
  CLocale* saved_;
};

// Keeps what the receiver hands over (lines ended by LF) with CR LF line
// ends, as stored sources are kept.
class CrLfBuffer : public std::streambuf {
 public:
  explicit CrLfBuffer(std::string& out) : out_(out) {}

 protected:
  int_type overflow(int_type c) override {
    if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
    const char byte = traits_type::to_char_type(c);
    Put(&byte, 1);
    return c;
  }
  std::streamsize xsputn(const char* bytes, std::streamsize count) override {
    Put(bytes, static_cast<size_t>(count));
    return count;
  }

 private:
  // Appends the bytes with a CR before every LF that lacks one.
  void Put(const char* bytes, size_t count) {
    while (count > 0) {
      const void* found = std::memchr(bytes, '\n', count);
      const size_t run = found ? static_cast<size_t>(static_cast<const char*>(found) - bytes) : count;
      if (run > 0) {
        out_.append(bytes, run);
        last_ = bytes[run - 1];
      }
      if (!found) break;
      if (last_ != '\r') out_.push_back('\r');
      out_.push_back('\n');
      last_ = '\n';
      bytes += run + 1;
      count -= run + 1;
    }
  }

  std::string& out_;
  char last_ = 0;
};

// Writes a stored source at `path`: a new file, or one a cut run left
// under that name emptied first. The file is the user's own, written only
// under the exclusive hold of the personal database, so it takes no lock
// of its own. `opened` false when the file cannot be made; false when it
// cannot be made or written.
bool WriteSourceFile(const std::string& path, std::string_view bytes, bool& opened) {
  platform::File file;
  platform::FileOpenMode mode;
  mode.access = platform::FileAccess::kWrite;
  mode.share = platform::FileShare::kDenyNone;
  mode.creation = platform::FileCreation::kCreateNew;
  opened = file.Open(path, mode);
  if (!opened) {
    mode.creation = platform::FileCreation::kCreateAlways;
    opened = file.Open(path, mode);
  }
  if (!opened) return false;
  try {
    file.Write(bytes.data(), bytes.size());
    file.Close();
  } catch (const platform::FileError&) {
    return false;
  }
  return true;
}

// The personal database must be one that the request's commit writes.
bool PersonalDatabaseWillCommit(CDatabaseEntry& entry) {
  CObjectDatabase& database = entry.database;
  if (!database.IsOpen() || entry.open_mode == CDatabaseEntry::kReadOnly) return false;
  if (database.GetMode() <= CObjectDatabase::kModeReadOnly) return false;
  if (!Root().IsPost() && entry.open_mode != CDatabaseEntry::kWritable) return false;
  return database.GetDirtyCount() > 0;
}

// The ids an earlier run kept with "Leave", as texts.
std::unordered_set<std::string> KeptIds(CValueCollection& uids) {
  std::unordered_set<std::string> kept;
  for (int32_t i = 0; i < uids.GetCount(); ++i) kept.insert(uids.GetAt(i).AsText());
  return kept;
}

void AddTextValue(CValueCollection& collection, const std::string& text) {
  CValue value;
  value.SetCString(text);
  collection.Add(value);
}

// What a stub keeps of its message's header: the date, sender and
// subject as the stub would store them.
struct StubHeader {
  bool dated = false;
  int32_t seconds = 0;
  std::string from;
  std::string subject;
};

StubHeader ReadStubHeader(std::string_view bytes) {
  StubHeader header;
  const CMailSource source = CMailSource::Borrow(bytes);
  CMIMEMessage message;
  message.Load(source, true);
  header.dated = HeaderDate(message, header.seconds);
  HeaderText(message, "From", header.from);
  HeaderText(message, "Subject", header.subject);
  return header;
}

// Over IMAP4 a stub's "UID" is the number its message had in the run that
// made the stub; once other messages were expunged another message may
// hold that number and size. Its header must be the stub's as well.
bool IsStubMessage(CMailReceiver& receiver, int number, CScriptObject* stub) {
  std::ostringstream bytes;
  if (!receiver.Retrieve(number, bytes, true)) return false;
  Utf8LocaleScope utf8;
  const StubHeader header = ReadStubHeader(bytes.str());
  const CValue& stamp = stub->GetProperty("TimeStamp");
  if (header.dated != !stamp.IsEmpty()) return false;
  if (header.dated && header.seconds != stamp.AsInt()) return false;
  return header.from == stub->GetProperty("From").AsText() &&
         header.subject == stub->GetProperty("Subject").AsText();
}

// The over-size stubs of this run: a "Mail" in "ErrMails" for each message
// not taken whose size is above the limit, with what its header tells.
void ListOverSizeMails(CMailReceiver& receiver, CScriptObject* mail_object,
                       const std::vector<std::string>& ids, const std::vector<int32_t>& sizes,
                       const std::vector<char>& taken, int32_t limit_kb) {
  CScriptObject* stubs = GetChildObject(mail_object, "ErrMails", kInterfaceObjectCollection, "List");
  CObjectCollection* list = GetObjectCollection(stubs);
  list->RemoveAll();
  if (limit_kb <= 0) return;
  const uint64_t limit = uint64_t{static_cast<uint32_t>(limit_kb)} * 1024;
  Utf8LocaleScope utf8;
  for (size_t i = 0; i < taken.size(); ++i) {
    if (taken[i] || static_cast<uint32_t>(sizes[i]) <= limit) continue;
    CScriptObject* stub = CreateObjectIn("Mail", stubs);
    if (!list->AddTail(stub)) throw kErrorObjectNotCreated;
    stub->SetPropertyText("UID", ids[i].c_str());
    stub->SetPropertyInt("Size", sizes[i]);
    std::ostringstream bytes;
    if (!receiver.Retrieve(static_cast<int>(i + 1), bytes, true)) continue;
    const StubHeader header = ReadStubHeader(bytes.str());
    if (header.dated) stub->SetProperty("TimeStamp", TimeStampValue(header.seconds));
    if (!header.from.empty()) stub->SetPropertyText("From", header.from.c_str());
    if (!header.subject.empty()) stub->SetPropertyText("Subject", header.subject.c_str());
  }
}

// Commits the personal database ahead of the request, so that no message
// is deleted on the server before the record that holds it is on disk;
// the request's commit then leaves the database alone.
void CommitBeforeDeleting(CMailReceiver& receiver, bool sync_mode) {
  int64_t free_bytes = 0;
  if (GetDiskFreeSpace64(Root().GetFilePaths().GetDataDirectoryPath(), free_bytes) &&
      free_bytes < kLeastFreeBytes) {
    receiver.Logout();
    throw kErrorDiskFull;
  }
  CDatabaseEntry* entry = Root().GetDatabaseEntry("Personal");
  if (entry == nullptr || !PersonalDatabaseWillCommit(*entry)) {
    receiver.Logout();
    throw kErrorCommitFailed;
  }
  if (sync_mode) return;
  platform::IgnoreTermination();
  bool written = false;
  try {
    written = entry->database.Commit(true);
  } catch (const platform::FileError&) {
    written = false;
  }
  if (!written) {
    receiver.Logout();
    throw kErrorCommitFailed;
  }
  entry->open_mode = CDatabaseEntry::kReadOnly;
}

// Server sessions of receiving: the login failure is the caller's code.
void LogIn(CMailReceiver& receiver, const ReceiveAccount& account, bool refusal_is_own) {
  if (receiver.Login(account.host, account.user, account.password, account.apop, account.port)) {
    return;
  }
  const int32_t error = receiver.GetLastError();
  if (refusal_is_own && (error == kMailErrorPop3User || error == kMailErrorPop3Password)) {
    throw kMailErrorLoginRefused;
  }
  ThrowLoginFailure(receiver);
}

// Over IMAP4 a run remembers the mailbox's UIDVALIDITY and the last UID
// below which every message on offer was taken ("UIDValidity", "LastUID",
// texts, since UIDs pass the stored integers). They hold only while the
// server names the same UIDVALIDITY: then only messages above that UID are
// listed. An account without them, or a mailbox whose UIDs were renumbered,
// lists its unseen messages as before.
constexpr const char* kUidValidity = "UIDValidity";
constexpr const char* kLastUid = "LastUID";

bool ApplyUidFloor(CImapClient& client, CScriptObject* mail_object) {
  const uint32_t validity = client.GetUidValidity();
  if (validity == 0) return false;
  if (mail_object->GetProperty(kUidValidity).AsText() != std::to_string(validity)) return false;
  uint64_t last = 0;
  if (!CImapClient::ParseUid(mail_object->GetProperty(kLastUid).AsText(), last)) return false;
  client.SetUidFloor(static_cast<uint32_t>(last));
  return true;
}

// Stores the mailbox's UIDVALIDITY and the new floor: the highest UID up
// to which every message listed was taken. A message left (too large,
// past the run's caps, a failed fetch) holds it, so it is listed again;
// with "Leave" the taken ones above it are kept by id, as over POP3.
void KeepUidFloor(CImapClient& client, CScriptObject* mail_object, bool floored,
                  const std::vector<std::string>& ids, const std::vector<char>& taken, bool leave,
                  CValueCollection& uids) {
  const uint32_t validity = client.GetUidValidity();
  if (validity == 0) return;
  uint64_t last = 0;
  if (floored) CImapClient::ParseUid(mail_object->GetProperty(kLastUid).AsText(), last);
  for (size_t i = 0; i < taken.size() && taken[i]; ++i) CImapClient::ParseUid(ids[i], last);
  mail_object->SetPropertyText(kUidValidity, std::to_string(validity).c_str());
  mail_object->SetPropertyText(kLastUid, std::to_string(last).c_str());
  if (!leave) return;
  uids.RemoveAll();
  for (size_t i = 0; i < taken.size(); ++i) {
    uint64_t uid = 0;
    if (taken[i] && CImapClient::ParseUid(ids[i], uid) && uid > last) AddTextValue(uids, ids[i]);
  }
}

// A run goes on with further batches for at most this long.
constexpr std::chrono::seconds kRunBudget{20};

// A batch of bodies fetched in one IMAP4 command: at most this many
// messages, and past the first no more than this many listed bytes.
constexpr size_t kBatchMessages = 50;
constexpr uint64_t kBatchBytes = 4194304;

bool IsPlainName(const char* text) {
  if (text == nullptr || *text == '\0') return false;
  for (const char* p = text; *p != '\0'; ++p) {
    const char c = *p;
    const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                       (c >= '0' && c <= '9') || c == '_' || c == '.' || c == '-';
    if (!plain) return false;
  }
  return true;
}

int32_t InstalledCheck(int32_t use_stored_count, int32_t at_login) {
  return CheckNewMail(use_stored_count, at_login);
}

// A login asks the server through the framework's hook.
[[maybe_unused]] const bool installed = [] {
  SetNewMailCheck(InstalledCheck);
  return true;
}();

}  // namespace

int32_t CheckNewMail(int32_t use_stored_count, int32_t at_login) {
  COffice& root = Root();
  if (root.IsOfficeClosed()) return 0;
  if (root.GetCurrentUser() == nullptr) throw kErrorNotLoggedIn;
  CScriptObject* mail_object = GetPersonalMailObject();
  const int32_t now = root.GetRequestTime();
  if (use_stored_count != 0) {
    const CValue& checked = mail_object->GetProperty("MailCheckedTime");
    if (!checked.IsEmpty() && int64_t{checked.AsInt()} >= int64_t{now} - kStoredCountSeconds) {
      return mail_object->GetProperty("NewMails").AsInt();
    }
  }
  const bool after_login = mail_object->GetProperty("Login").AsInt() != 0;
  mail_object->SetPropertyInt("Login", 0);
  if (at_login != 0 && after_login &&
      GetMailConfig()->GetProperty("DenyMailCheckAtLogin").AsInt() != 0) {
    return mail_object->GetProperty("NewMails").AsInt();
  }

  ReceiveAccount account;
  if (!GetReceiveAccount(account, false, false)) return -1;
  const bool imap = account.server_type != 0;
  CMailReceiverHolder holder(imap);
  CMailReceiver& receiver = holder.Get();
  if (!receiver.Login(account.host, account.user, account.password, account.apop, account.port)) {
    return -1;
  }
  int32_t count = 0;
  if (!receiver.GetCount(count)) {
    receiver.Logout();
    return -1;
  }
  std::vector<std::string> ids;
  bool listed = false;
  CScriptObject* uids_object = mail_object->GetObject("UIDs");
  CValueCollection* uids = uids_object != nullptr ? GetValueCollection(uids_object) : nullptr;
  // IMAP4 offers only unseen messages: its count needs no lowering.
  if (count > 0 && !imap && uids != nullptr && !uids->IsEmpty()) {
    listed = receiver.GetUidList(ids);
  }
  receiver.Logout();
  if (listed) {
    const std::unordered_set<std::string> kept = KeptIds(*uids);
    for (const std::string& id : ids) {
      if (kept.count(id) != 0) --count;
    }
  }
  mail_object->SetPropertyInt("NewMails", count);
  mail_object->SetProperty("MailCheckedTime", TimeStampValue(now));
  return count;
}

void ReceiveMail(bool sync_mode) {
  COffice& root = Root();
  if (root.GetCurrentUser() == nullptr) throw kErrorNotLoggedIn;
  ReceiveAccount account;
  if (!GetReceiveAccount(account, true, true)) return;
  CScriptObject* mail_object = GetPersonalMailObject();
  if (!CheckReceiveQuota(mail_object)) throw kMailErrorQuotaUsedUp;
  const std::string owner_key = std::to_string(root.GetCurrentUserId());
  // Everything of the user's database is reached before "Office" closes:
  // without a current user the personal database could not be opened.
  CScriptObject* folder_map = GetMyFolderMap();
  GetMyFolderFilters();
  GetInboxFolder();
  root.CloseOffice();

  const bool imap = account.server_type != 0;
  CMailReceiverHolder holder(imap);
  CMailReceiver& receiver = holder.Get();
  LogIn(receiver, account, false);
  int32_t count = 0;
  if (!receiver.GetCount(count)) {
    CMailError::KeepConnectionCause(receiver.GetConnection().GetLastCause());
    receiver.Logout();
    throw kMailErrorLoginFailed;
  }
  CScriptObject* uids_object = GetChildObject(mail_object, "UIDs", kInterfaceValueCollection, "Items");
  CValueCollection* uids = GetValueCollection(uids_object);
  CImapClient* uid_client = imap ? dynamic_cast<CImapClient*>(&receiver) : nullptr;
  const bool floored = uid_client != nullptr && ApplyUidFloor(*uid_client, mail_object);
  std::vector<std::string> ids;
  if (uid_client != nullptr) {
    // What is new lies above the floor, seen or not, so the count of
    // unseen messages does not decide whether there is anything.
    if (!receiver.GetUidList(ids)) throw kMailErrorListFailed;
    count = static_cast<int32_t>(ids.size());
  }
  if (count <= 0) {
    receiver.Logout();
    uids->RemoveAll();
    GetObjectCollection(GetChildObject(mail_object, "ErrMails", kInterfaceObjectCollection, "List"))
        ->RemoveAll();
    mail_object->SetPropertyInt("NewMails", 0);
    return;
  }
  if (uid_client == nullptr && !receiver.GetUidList(ids)) throw kMailErrorListFailed;
  std::vector<char> taken;
  try {
    taken.assign(static_cast<size_t>(count), 0);
  } catch (const std::bad_alloc&) {
    receiver.Logout();
    throw kErrorOutOfMemory;
  }
  std::vector<int32_t> sizes;
  if (!receiver.GetSizeList(sizes)) throw kMailErrorListFailed;
  // The lists run parallel to the message numbers; a server whose lists
  // disagree with its count gets only the numbers all three cover.
  taken.resize(std::min({taken.size(), ids.size(), sizes.size()}));

  if (!uids->IsEmpty()) {
    // Over IMAP4 the kept ids are UIDs of the stored UIDVALIDITY; those of
    // another (or the sequence numbers of older runs) name nothing.
    if (!imap || floored) {
      const std::unordered_set<std::string> kept = KeptIds(*uids);
      for (size_t i = 0; i < taken.size(); ++i) taken[i] = kept.count(ids[i]) != 0 ? 1 : 0;
    }
    uids->RemoveAll();
  }

  const int32_t limit_kb = account.receive_limit_kb;
  const uint64_t limit = uint64_t{static_cast<uint32_t>(limit_kb)} * 1024;
  int32_t examined = 0;
  const CValue received_at = TimeStampValue(root.GetRequestTime());
  std::string source_directory;
  auto skips = [&](uint64_t size, uint64_t bytes) {
    return limit_kb > 0 ? size + bytes > limit
                        : bytes != 0 && size + bytes > kUnlimitedRunBytes;
  };
  // The messages from `from` on that a batch of at most `room` would take
  // if each fetched one were stored, with `bytes` taken so far (counted
  // on); answers where the plan stopped.
  auto plan_batch = [&](size_t from, size_t room, uint64_t& bytes, std::vector<int>& batch) {
    uint64_t batch_bytes = 0;
    size_t j = from;
    for (; j < taken.size() && batch.size() < room && batch_bytes < kBatchBytes; ++j) {
      const uint64_t following = static_cast<uint32_t>(sizes[j]);
      if (taken[j] || skips(following, bytes)) continue;
      batch.push_back(static_cast<int>(j + 1));
      bytes += following;
      batch_bytes += following;
    }
    return j;
  };
  const auto started = std::chrono::steady_clock::now();
  size_t next = 0;
  std::vector<int> taken_this_run;
  // Batches over the one listing: each takes at most 100 messages within
  // the byte cap. A batch that ended on its count is followed by the next
  // on the same session, so a full mailbox costs one login and one
  // listing; one that ended on the byte cap or at the end of the list ends
  // the run, and so do the sync mode (its service takes one) and the time
  // budget. What the batches took is committed once, and only then deleted
  // on the server: a failure on the way leaves every message there.
  for (bool more = true; more;) {
    uint64_t taken_bytes = 0;
    int32_t fetched = 0;
    // Over IMAP4 the bodies come in batches of their own: the messages
    // the run will take next, as far as their sizes tell, are fetched
    // in one command.
    size_t planned_until = next;
    size_t i = next;
    for (; i < taken.size(); ++i) {
      const uint64_t size = static_cast<uint32_t>(sizes[i]);
      if (!taken[i]) {
        const bool skip = skips(size, taken_bytes);
        if (!skip && uid_client != nullptr && i >= planned_until) {
          std::vector<int> batch;
          uint64_t bytes = taken_bytes;
          const size_t room = static_cast<size_t>(kMostFetchedPerRun - fetched);
          planned_until = plan_batch(i, std::min(kBatchMessages, room), bytes, batch);
          uid_client->Prefetch(batch);
          // The batch after it is asked for at once, so that the server
          // reads it while this one is stored; past this run's hundred it
          // is the next run's first, which starts its byte count afresh.
          std::vector<int> ahead;
          size_t ahead_room = room - batch.size();
          if (ahead_room == 0 && !sync_mode) {
            ahead_room = kMostFetchedPerRun;
            bytes = 0;
          }
          plan_batch(planned_until, std::min(kBatchMessages, ahead_room), bytes, ahead);
          if (!ahead.empty()) uid_client->PrefetchAhead(ahead);
        }
        if (!skip) {
          int32_t date = 0;
          int32_t file_size = 0;
          CScriptObject* record = nullptr;
          if (source_directory.empty()) source_directory = SourceDirectory("Personal", owner_key);
          const int32_t stored =
              StoreFetchedMailIn(receiver, folder_map, static_cast<int32_t>(i + 1),
                                 source_directory, date, file_size, record);
          if (stored == 1) {
            taken_bytes += size;
            const CValue mail_date = TimeStampValue(date);
            record->SetPropertyText("ElementType", "Mail");
            record->SetProperty("CTime", mail_date);
            record->SetProperty("MTime", mail_date);
            record->SetProperty("RTime", received_at);
            record->SetPropertyInt("Size", file_size);
            ApplyMyFolderFilters(record);
            AddMailSize(true, false, file_size);
          }
          if (stored == 1 || stored == 2) {
            taken[i] = 1;
            ++fetched;
            taken_this_run.push_back(static_cast<int>(i + 1));
          }
        }
      }
      // Only taken messages are kept: a message skipped for its size or
      // a failed fetch must be offered again.
      if (account.leave != 0 && taken[i]) AddTextValue(*uids, ids[i]);
      ++examined;
      if (fetched == kMostFetchedPerRun) {
        ++i;
        break;
      }
    }
    next = i;
    more = fetched == kMostFetchedPerRun && next < taken.size() && !sync_mode &&
           std::chrono::steady_clock::now() - started < kRunBudget;
    mail_object->SetPropertyInt("NewMails", count - examined);
    if (uid_client != nullptr) {
      KeepUidFloor(*uid_client, mail_object, floored, ids, taken, account.leave != 0, *uids);
    }
  }
  // A body is fetched without \Seen; what was taken and stays on the
  // server is marked once its record exists, in one command for the run
  // (a server syncs its mailbox for every store).
  if (uid_client != nullptr && account.leave != 0 && !taken_this_run.empty()) {
    uid_client->MarkSeen(taken_this_run);
  }
  ListOverSizeMails(receiver, mail_object, ids, sizes, taken, limit_kb);

  if (account.leave == 0) {
    CommitBeforeDeleting(receiver, sync_mode);
    // One store and one EXPUNGE for the whole run: an IMAP4 server syncs
    // its whole mailbox for each.
    std::vector<int> numbers;
    for (size_t i = 0; i < taken.size(); ++i) {
      if (taken[i]) numbers.push_back(static_cast<int>(i + 1));
    }
    if (!numbers.empty()) receiver.DeleteMessages(numbers);
    receiver.Commit();
  }
  receiver.Logout();
}

int32_t StoreFetchedMail(CMailReceiver& receiver, CScriptObject* folder_map, int32_t number,
                         const char* area_name, const std::string& owner_key, int32_t& date,
                         int32_t& file_size, CScriptObject*& record) {
  return StoreFetchedMailIn(receiver, folder_map, number, SourceDirectory(area_name, owner_key),
                            date, file_size, record);
}

std::string SourceDirectory(const char* area_name, const std::string& owner_key) {
  std::string directory;
  // The directory of a file in it (any plain name), made as far as missing.
  if (!Root().GetFilePaths().BuildFileDirPath({area_name, owner_key, "source"}, directory,
                                              true)) {
    throw kErrorUnexpected;
  }
  return directory;
}

int32_t StoreFetchedMailIn(CMailReceiver& receiver, CScriptObject* folder_map, int32_t number,
                           const std::string& directory, int32_t& date, int32_t& file_size,
                           CScriptObject*& record) {
  record = nullptr;
  CMapIndex* index =
      folder_map != nullptr ? static_cast<CMapIndex*>(folder_map->GetInterface(kInterfaceMapIndex))
                            : nullptr;
  if (index == nullptr || folder_map->GetInterface(kInterfaceStoredObject) == nullptr) {
    throw kErrorObjectNotCreated;
  }
  // The message is taken into memory, parsed there, and written once its
  // record, which names the file, exists; a message already stored costs
  // no file at all.
  std::string bytes;
  {
    CrLfBuffer buffer(bytes);
    std::ostream out(&buffer);
    if (!receiver.Retrieve(number, out, false)) return 0;
  }

  const CMailSource fetched(std::move(bytes));
  CMIMEMessage first;
  first.SetLocalCharset("UTF-8");
  // A header that does not parse keeps what was read before the fault.
  first.Load(fetched, true);
  Utf8LocaleScope utf8;

  if (!HeaderDate(first, date)) date = Root().GetRequestTime();
  const CValue key = TimeStampValue(date);
  std::string message_id;
  const bool has_id = HeaderText(first, "Message-ID", message_id);
  if (has_id) {
    CObjectCollection* same_date = GetObjectCollection(index->OpenRowSet(key));
    CObjectEnumerator* walk = same_date != nullptr ? same_date->GetEnumerator() : nullptr;
    while (walk != nullptr && walk->HasNext()) {
      CScriptObject* other = walk->Next();
      if (other != nullptr && message_id == other->GetProperty("MessageId").AsText()) return 2;
    }
  }

  CScriptObject* mail = CreateMyFolderElement(folder_map, "Mail", key, key, "Mail");
  const int32_t mail_id = mail->GetId();
  if (mail_id <= 0) throw kErrorUnexpected;
  // A record id has no other spelling to look for in the directory.
  const std::string path = directory + "/" + std::to_string(mail_id);
  bool opened = false;
  if (!WriteSourceFile(path, fetched.bytes(), opened)) {
    // No record without its source: the message stays on the server.
    if (opened) platform::RemoveFile(path);
    index->Remove(key, mail_id);
    if (!opened) throw kErrorUnexpected;
    return 0;
  }
  file_size = fetched.size() > INT32_MAX ? INT32_MAX : static_cast<int32_t>(fetched.size());

  CMIMEMessage second;
  second.Load(fetched, true);
  mail->SetProperty("TimeStamp", key);
  std::string text;
  for (const char* name : {"Subject", "From", "To", "Cc", "Organization"}) {
    if (HeaderText(second, name, text)) SetTextIfAny(mail, name, text);
  }
  if (has_id) SetTextIfAny(mail, "MessageId", message_id);
  if (HeaderText(first, "Date", text)) SetTextIfAny(mail, "Date", text);
  if (HeaderText(second, "Content-Type", text)) SetTextIfAny(mail, "CT", text);
  record = mail;
  return 1;
}

bool DeleteErrMailsOnServer(const std::vector<int32_t>& ids) {
  COffice& root = Root();
  if (root.GetCurrentUser() == nullptr) throw kErrorNotLoggedIn;
  ReceiveAccount account;
  if (!GetReceiveAccount(account, true, true)) return false;
  if (account.receive_limit_kb <= 0 || account.leave != 0) return true;
  CScriptObject* mail_object = GetPersonalMailObject();
  root.CloseOffice();
  CScriptObject* stubs = mail_object->GetObject("ErrMails");
  CObjectCollection* list = stubs != nullptr ? GetObjectCollection(stubs) : nullptr;
  if (list == nullptr || list->IsEmpty()) return true;
  // Every id is looked up before anything is deleted on the server.
  std::vector<CScriptObject*> chosen;
  for (int32_t id : ids) {
    if (id <= 0 || !list->Contains(id)) throw kErrorObjectNotFound;
    chosen.push_back(list->Get(id));
  }

  const bool imap = account.server_type != 0;
  CMailReceiverHolder holder(imap);
  CMailReceiver& receiver = holder.Get();
  LogIn(receiver, account, true);
  int32_t count = 0;
  if (!receiver.GetCount(count)) {
    CMailError::KeepConnectionCause(receiver.GetConnection().GetLastCause());
    receiver.Logout();
    throw kMailErrorLoginFailed;
  }
  // The stubs are of the messages the runs list, above the same floor; the
  // count is of those.
  std::vector<std::string> server_ids;
  if (CImapClient* uid_client = imap ? dynamic_cast<CImapClient*>(&receiver) : nullptr) {
    ApplyUidFloor(*uid_client, mail_object);
    if (!receiver.GetUidList(server_ids)) {
      receiver.Logout();
      throw kMailErrorDeleteListFailed;
    }
    count = static_cast<int32_t>(server_ids.size());
  }
  if (count <= 0) {
    mail_object->SetPropertyInt("NewMails", 0);
    list->RemoveAll();
    receiver.Logout();
    return true;
  }
  std::vector<int32_t> sizes;
  if ((!imap && !receiver.GetUidList(server_ids)) || !receiver.GetSizeList(sizes)) {
    receiver.Logout();
    throw kMailErrorDeleteListFailed;
  }
  const size_t listed = std::min(server_ids.size(), sizes.size());
  int32_t deleted = 0;
  for (CScriptObject* stub : chosen) {
    const std::string uid = stub->GetProperty("UID").AsText();
    const int32_t size = stub->GetProperty("Size").AsInt();
    const int32_t stub_id = stub->GetId();
    bool removed = false;
    for (size_t j = 0; j < listed; ++j) {
      if (server_ids[j] != uid || sizes[j] != size) continue;
      if (imap && !IsStubMessage(receiver, static_cast<int>(j + 1), stub)) continue;
      if (!receiver.Delete(static_cast<int>(j + 1))) continue;
      ++deleted;
      if (!removed) removed = list->Remove(stub_id) != 0;
    }
  }
  receiver.Commit();
  if (deleted > 0) mail_object->SetPropertyInt("NewMails", count - deleted);
  receiver.Logout();
  return true;
}

void WriteMailCheckPopup(const char* program_name, int32_t deny_mail_check, int32_t mail_check,
                         const char* current_page, bool force) {
  COffice* root = GetRoot();
  // Every check reads the user's own settings.
  if (root == nullptr || root->GetCurrentUser() == nullptr || program_name == nullptr) return;
  bool usable = true;
  if (deny_mail_check == -1 || mail_check == -1) {
    ReceiveAccount account;
    usable = GetReceiveAccount(account, false, false);
    if (deny_mail_check == -1) {
      deny_mail_check = GetMailConfig()->GetProperty("DenyMailCheck").AsInt();
    }
    if (mail_check == -1) mail_check = GetUserMailAccount()->GetProperty("MailCheck").AsInt();
  }
  const int32_t interval = GetMailCheckInterval();
  if (interval == 0) return;
  const CValue& checked = GetPersonalMailObject()->GetProperty("MailCheckedTime");
  if (checked.IsEmpty()) return;
  if (int64_t{checked.AsInt()} >= int64_t{root->GetRequestTime()} - interval && !force) return;
  if (deny_mail_check != 0 || !usable || mail_check == 0) return;
  if (!IsPlainName(program_name) || !IsPlainName(current_page)) return;
  platform::OutputWriter& out = platform::StandardOutput();
  out.Write("<script language=\"JavaScript\"> \n");
  out.Write("<!-- \n");
  out.Write("function CheckMail(){ \n");
  out.Write(" wndCheck = window.open('");
  out.Write(program_name);
  out.Write("?page=MailCheck");
  out.Write("&currentPage=");
  out.Write(current_page);
  out.Write("', 'MailCheck', 'width=300,height=120,toolbar=0,status=0,resizable=yes,scrollbars=yes'); \n");
  out.Write("}\n");
  out.Write(" CheckMail();\n");
  out.Write("// -->\n");
  out.Write("</script>\n");
}

void ThrowLoginFailure(CMailReceiver& receiver) {
  const std::string& cause = receiver.GetConnection().GetLastCause();
  CMailError::KeepConnectionCause(cause);
  const int32_t error = receiver.GetLastError();
  const bool refused = error == kMailErrorPop3User || error == kMailErrorPop3Password ||
                       error == kMailErrorImap4Login;
  if (!cause.empty() && !refused) throw kMailErrorReceiveUnreachable;
  throw kMailErrorLoginFailed;
}

}  // namespace mail
