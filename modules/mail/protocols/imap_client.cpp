#include "modules/mail/protocols/imap_client.h"

#include <algorithm>
#include <unordered_map>

#include "modules/mail/protocols/mail_error.h"
#include "modules/mail/protocols/reply_stream.h"

namespace {

// The tag counter of the process: every client's commands are numbered in
// one sequence.
int32_t g_tag_counter = 0;

constexpr size_t kMaxLoginLine = 255;
// The most of a refusing reply that is kept.
constexpr size_t kMaxReplyText = 512;
// Digits of a literal's size that are read: more than any real message.
constexpr size_t kMaxLiteralDigits = 15;

bool HasLineBreakOrNul(std::string_view text) {
  return text.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    return (x >= 'a' && x <= 'z' ? x - 32 : x) == (y >= 'a' && y <= 'z' ? y - 32 : y);
  });
}

// The value of the leading decimal digits (at most nine), 0 without one.
int32_t LeadingNumber(std::string_view text) {
  int32_t value = 0;
  for (size_t i = 0; i < text.size() && i < 9 && IsDigit(text[i]); ++i) {
    value = value * 10 + (text[i] - '0');
  }
  return value;
}

// Whether a reply line ends in a literal's announcement "{n}", and n.
bool EndsWithLiteral(std::string_view line, uint64_t& size) {
  if (!line.ends_with('}')) return false;
  size_t open = line.rfind('{');
  if (open == std::string_view::npos) return false;
  std::string_view digits = line.substr(open + 1, line.size() - open - 2);
  if (digits.empty() || digits.size() > kMaxLiteralDigits) return false;
  uint64_t value = 0;
  for (char c : digits) {
    if (!IsDigit(c)) return false;
    value = value * 10 + static_cast<uint64_t>(c - '0');
  }
  size = value;
  return true;
}

// The text with every CR LF made LF.
std::string WithLfLineEnds(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  // Copied a run at a time up to each CR LF, whose CR is left out.
  for (size_t from = 0;;) {
    const size_t line_end = text.find("\r\n", from);
    if (line_end == std::string_view::npos) {
      out.append(text.substr(from));
      return out;
    }
    out.append(text.substr(from, line_end - from));
    from = line_end + 1;
  }
}

std::string LoginLine(const std::string& tag, const std::string& user,
                      const std::string& password) {
  return tag + "LOGIN " + QuoteImapString(user) + " " + QuoteImapString(password) + "\r\n";
}

// Visits each line of `text` (LF-ended), without its LF.
template <typename Visit>
void ForEachLine(std::string_view text, Visit visit) {
  while (!text.empty()) {
    size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    visit(line);
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
}

// What the server said when it refused (a tagged NO or BAD with its text,
// an unexpected greeting), for the error page and the error log. IMAP4 has
// no reply codes, so the code stays 0.
void KeepRefusal(std::string_view text) {
  CErrorDetail& detail = CMailError::Get();
  detail.available = 1;
  detail.code = 0;
  while (!text.empty() && (text.back() == '\r' || text.back() == ' ')) text.remove_suffix(1);
  detail.message.assign(text.substr(0, kMaxReplyText));
}

}  // namespace

std::string ExtractDigitRun(std::string_view text) {
  auto is_digit = [](char c) { return IsDigit(c); };
  auto first = std::find_if(text.begin(), text.end(), is_digit);
  if (first == text.end()) return {};
  auto last = std::find_if(text.rbegin(), text.rend(), is_digit).base();
  return std::string(first, last);
}

std::string ExtractLiteralText(std::string_view output) {
  size_t start = output.find('\n');
  size_t paren = output.rfind(')');
  if (start == std::string_view::npos || paren == std::string_view::npos || paren <= start) {
    return {};
  }
  size_t end = output.rfind('\n', paren);
  if (end == std::string_view::npos || end <= start) return {};
  return std::string(output.substr(start + 1, end - start - 1));
}

bool IsUntaggedLine(std::string_view line) { return line.starts_with('*'); }

static bool IsByeGreeting(std::string_view line) {
  return line.size() >= 5 && line.starts_with("* ") &&
         EqualsIgnoringCase(line.substr(2, 3), "BYE") && (line.size() == 5 || line[5] == ' ');
}

std::string QuoteImapString(std::string_view text) {
  std::string quoted = "\"";
  for (char c : text) {
    if (c == '\\' || c == '"') quoted += '\\';
    quoted += c;
  }
  quoted += '"';
  return quoted;
}

std::string CImapClient::NextTag() {
  ++g_tag_counter;
  current_tag_ = std::to_string(g_tag_counter) + "-Tag ";
  return current_tag_;
}

bool CImapClient::IsUntaggedReply(std::string_view output) {
  return IsUntaggedLine(output.substr(0, output.find('\n')));
}

bool CImapClient::ReadTaggedReply(const std::string& command, std::string& output,
                                  std::vector<std::string>* literals,
                                  std::vector<std::string>* announced) {
  // A fetch sent ahead is answered first: its reply comes before this one's.
  if (!CollectPending()) return false;
  tagged_ok_ = false;
  output.clear();
  CReplyStream collected;
  if (!connection_.SendText(command, collected)) return false;
  return ReadReplyFrom(collected, output, literals, announced);
}

bool CImapClient::ReadReplyFrom(CReplyStream& collected, std::string& output,
                                std::vector<std::string>* literals,
                                std::vector<std::string>* announced) {
  std::string line;
  std::string literal;
  uint64_t literal_left = 0;
  bool in_literal = false;
  // Only a line that begins after a line end can be the tagged one: the
  // text that follows a literal continues the line that announced it.
  bool line_start = true;
  for (;;) {
    for (;;) {
      if (in_literal) {
        std::string_view unread = collected.Unread();
        size_t take = static_cast<size_t>(std::min<uint64_t>(unread.size(), literal_left));
        literal.append(unread.substr(0, take));
        collected.Skip(take);
        literal_left -= take;
        if (literal_left > 0) break;
        in_literal = false;
        line_start = false;
        std::string text = WithLfLineEnds(literal);
        literal.clear();
        output += text;
        if (literals != nullptr) literals->push_back(std::move(text));
        continue;
      }
      if (!collected.ReadLine(line)) break;
      if (line_start && line.starts_with(current_tag_)) {
        std::string_view status = std::string_view(line).substr(current_tag_.size());
        tagged_ok_ = EqualsIgnoringCase(status.substr(0, status.find(' ')), "OK");
        if (!tagged_ok_) KeepRefusal(status);
        return true;
      }
      output += line;
      output += '\n';
      line_start = true;
      if (EndsWithLiteral(line, literal_left)) {
        in_literal = true;
        if (announced != nullptr) announced->push_back(line);
      }
    }
    collected.DropRead();
    if (!connection_.ReceiveLine(collected)) return false;
  }
}

bool CImapClient::Command(const std::string& command, std::string& output,
                          std::vector<std::string>* literals) {
  NextTag();
  return ReadTaggedReply(current_tag_ + command + "\r\n", output, literals) && tagged_ok_ &&
         IsUntaggedReply(output);
}

bool CImapClient::SetParams(const std::string& host, const std::string& user,
                            const std::string& password, int port) {
  if (host.empty() || user.empty() || password.empty()) return false;
  // A line break would end the LOGIN line early and send the rest as a
  // command of its own; a quoted string cannot hold one either.
  if (HasLineBreakOrNul(user) || HasLineBreakOrNul(password)) return false;
  std::string tag = std::to_string(g_tag_counter + 1) + "-Tag ";
  if (LoginLine(tag, user, password).size() > kMaxLoginLine) return false;
  host_ = host;
  user_ = user;
  password_ = password;
  port_ = port;
  return true;
}

int32_t CImapClient::SendLogin() {
  std::string user = user_;
  std::string password = password_;
  return LoginCommand(user, password);
}

int32_t CImapClient::LoginCommand(const std::string& user, const std::string& password) {
  NextTag();
  std::string output;
  if (ReadTaggedReply(LoginLine(current_tag_, user, password), output) && tagged_ok_) {
    return kMailErrorNone;
  }
  // Once only: retrying a wrong password only brings the lock-out rules of
  // the server nearer.
  connection_.Close();
  return kMailErrorImap4Login;
}

bool CImapClient::Login(const std::string& host, const std::string& user,
                        const std::string& password, bool /*apop*/, int port) {
  last_error_ = kMailErrorNone;
  CMailError::Reset();
  if (!SetParams(host, user, password, port)) {
    last_error_ = kMailErrorArgument;
    return false;
  }
  CReplyStream greeting;
  if (!connection_.Connect(host_, port_, greeting)) {
    last_error_ = kMailErrorImap4Connect;
    return false;
  }
  std::string line;
  greeting.ReadLineOrRest(line);
  // "* BYE" is a server that will not serve this connection.
  if (!IsUntaggedLine(line) || IsByeGreeting(line)) {
    KeepRefusal(line);
    connection_.Close();
    last_error_ = kMailErrorImap4Greeting;
    return false;
  }
  last_error_ = SendLogin();
  return last_error_ == kMailErrorNone;
}

bool CImapClient::Logout() {
  CollectPending();
  NextTag();
  CReplyStream reply;
  bool bye = connection_.SendText(current_tag_ + "LOGOUT\r\n", reply);
  std::string line;
  reply.ReadLineOrRest(line);
  bye = bye && IsUntaggedLine(line);
  // The server closes after its reply; nothing uses the connection again.
  if (connection_.IsOpen()) connection_.Close();
  return bye;
}

bool CImapClient::SelectMailbox(const std::string& mailbox) {
  std::string output;
  uid_validity_ = 0;
  if (!Command("SELECT " + mailbox, output)) return false;
  uid_validity_ = ParseUidValidity(output);
  return true;
}

uint32_t CImapClient::ParseUidValidity(std::string_view output) {
  uint32_t validity = 0;
  ForEachLine(output, [&validity](std::string_view line) {
    static constexpr std::string_view kCode = "[UIDVALIDITY ";
    if (!line.starts_with("* OK ")) return;
    size_t at = line.find(kCode);
    if (at == std::string_view::npos) return;
    uint64_t value = 0;
    if (ParseUid(line.substr(at + kCode.size()), value)) validity = static_cast<uint32_t>(value);
  });
  return validity;
}

int32_t CImapClient::CountUnseen(const std::string& mailbox) {
  if (!SelectMailbox(mailbox)) return -1;
  std::string output;
  if (!Command("STATUS " + mailbox + " (UNSEEN)", output)) return -1;
  // The STATUS line itself: lines the server adds of its own accord (new
  // mail, flag changes) come before it.
  size_t from = output.starts_with("* STATUS ") ? 0 : output.find("\n* STATUS ");
  if (from == std::string::npos) return 0;
  std::string_view status = std::string_view(output).substr(from);
  size_t close = status.find(')');
  if (close == std::string_view::npos) return 0;
  size_t blank = status.rfind(' ', close);
  if (blank == std::string_view::npos) return 0;
  return LeadingNumber(status.substr(blank + 1, close - blank - 1));
}

bool CImapClient::GetCount(int32_t& count) {
  // A mailbox the server refuses to open is a failure, not an empty one.
  const int32_t unseen = CountUnseen("INBOX");
  count = unseen < 0 ? 0 : unseen;
  return unseen >= 0;
}

void CImapClient::ParseSearchReply(std::string_view output, std::vector<std::string>& ids) {
  ForEachLine(output, [&ids](std::string_view line) {
    // Only the SEARCH lines: "* 4 EXISTS" and the like hold numbers too.
    if (!line.starts_with("* SEARCH")) return;
    std::string run = ExtractDigitRun(line);
    std::string_view rest = run;
    while (!rest.empty()) {
      size_t blank = rest.find(' ');
      std::string_view word = rest.substr(0, blank);
      if (!word.empty() && std::all_of(word.begin(), word.end(), IsDigit)) ids.emplace_back(word);
      if (blank == std::string_view::npos) break;
      rest.remove_prefix(blank + 1);
    }
  });
}

void CImapClient::SetUidFloor(uint32_t last_uid) {
  floor_ = last_uid;
  has_floor_ = true;
}

bool CImapClient::GetUidList(std::vector<std::string>& ids) {
  CollectPending();
  ids.clear();
  message_numbers_.clear();
  prefetched_.clear();
  std::string output;
  // Above a floor every message is new whatever its flags; without one
  // (a first run, or the mailbox's UIDs were renumbered) the unseen ones.
  const std::string command =
      has_floor_ ? "UID SEARCH UID " + std::to_string(uint64_t{floor_} + 1) + ":*"
                 : std::string("UID SEARCH UNSEEN");
  if (!Command(command, output)) return false;
  std::vector<std::string> found;
  ParseSearchReply(output, found);
  std::vector<uint64_t> uids;
  for (const std::string& text : found) {
    uint64_t uid = 0;
    // "n:*" names the last message even when its UID is below n.
    if (ParseUid(text, uid) && (!has_floor_ || uid > floor_)) uids.push_back(uid);
  }
  std::sort(uids.begin(), uids.end());
  uids.erase(std::unique(uids.begin(), uids.end()), uids.end());
  for (uint64_t uid : uids) ids.push_back(std::to_string(uid));
  KeepMessageList(ids);
  return true;
}

std::string CImapClient::UidSet(const std::vector<std::string>& uids) {
  std::vector<uint64_t> values;
  for (const std::string& text : uids) {
    uint64_t uid = 0;
    if (ParseUid(text, uid)) values.push_back(uid);
  }
  std::sort(values.begin(), values.end());
  std::string set;
  for (size_t i = 0; i < values.size();) {
    size_t j = i;
    while (j + 1 < values.size() && values[j + 1] <= values[j] + 1) ++j;
    if (!set.empty()) set += ',';
    set += std::to_string(values[i]);
    if (values[j] != values[i]) set += ':' + std::to_string(values[j]);
    i = j + 1;
  }
  return set;
}

bool CImapClient::ParseUid(std::string_view text, uint64_t& uid) {
  uint64_t value = 0;
  size_t digits = 0;
  while (digits < text.size() && IsDigit(text[digits])) {
    value = value * 10 + static_cast<uint64_t>(text[digits] - '0');
    if (++digits > 10) return false;
  }
  if (digits == 0 || value == 0 || value > UINT32_MAX) return false;
  uid = value;
  return true;
}

bool CImapClient::FetchItemUid(std::string_view line, uint64_t& uid) {
  if (!IsUntaggedLine(line)) return false;
  size_t open = line.find("FETCH (");
  if (open == std::string_view::npos) return false;
  std::string_view items = line.substr(open + 7);
  for (size_t at = 0; (at = items.find("UID ", at)) != std::string_view::npos; at += 4) {
    if (at == 0 || items[at - 1] == ' ' || items[at - 1] == '(') {
      return ParseUid(items.substr(at + 4), uid);
    }
  }
  return false;
}

void CImapClient::ParseFetchSizes(std::string_view line, std::vector<int32_t>& sizes) {
  if (!IsUntaggedLine(line)) return;
  size_t fetch = line.find("FETCH");
  if (fetch == std::string_view::npos) return;
  static constexpr std::string_view kItem = "RFC822.SIZE ";
  size_t item = line.find(kItem, fetch);
  if (item == std::string_view::npos) return;
  std::string_view value = line.substr(item + kItem.size());
  if (value.empty() || !IsDigit(value[0])) return;
  sizes.push_back(LeadingNumber(value));
}

bool CImapClient::GetSizeList(std::vector<int32_t>& sizes) {
  sizes.clear();
  if (message_numbers_.empty()) return false;
  std::string output;
  if (!Command("UID FETCH " + UidSet(message_numbers_) + " RFC822.SIZE", output)) return false;
  // Each answer names its UID: the sizes are put in the kept order, and a
  // message gone meanwhile gets 0 (its fetch then fails and it is left).
  std::unordered_map<uint64_t, int32_t> by_uid;
  ForEachLine(output, [&by_uid](std::string_view line) {
    uint64_t uid = 0;
    std::vector<int32_t> one;
    ParseFetchSizes(line, one);
    if (!one.empty() && FetchItemUid(line, uid)) by_uid[uid] = one.front();
  });
  for (const std::string& text : message_numbers_) {
    uint64_t uid = 0;
    auto found = ParseUid(text, uid) ? by_uid.find(uid) : by_uid.end();
    sizes.push_back(found != by_uid.end() ? found->second : 0);
  }
  return true;
}

std::string CImapClient::FormatNumber(int32_t number) { return std::to_string(number); }

std::string CImapClient::KeptNumber(int number) const {
  if (number < 1 || static_cast<size_t>(number) > message_numbers_.size()) return {};
  return message_numbers_[static_cast<size_t>(number) - 1];
}

std::string CImapClient::KeptNumbers(const std::vector<int>& numbers) const {
  std::vector<std::string> uids;
  for (int number : numbers) {
    std::string uid = KeptNumber(number);
    if (!uid.empty()) uids.push_back(std::move(uid));
  }
  return UidSet(uids);
}

bool CImapClient::Fetch(const std::string& number, const char* item, std::string& text) {
  std::string output;
  std::vector<std::string> literals;
  if (!Command("UID FETCH " + number + " " + item, output, &literals)) return false;
  if (literals.empty()) {
    text = ExtractLiteralText(output);
    return true;
  }
  // The literal is the message; the line end that closes its last line
  // belongs to the reply around it.
  text = std::move(literals.front());
  if (text.ends_with('\n')) text.pop_back();
  return true;
}

bool CImapClient::FetchHeader(const std::string& number, std::string& text) {
  return Fetch(number, "BODY.PEEK[HEADER]", text);
}

bool CImapClient::FetchBody(const std::string& number, std::string& text, bool peek) {
  return Fetch(number, peek ? "BODY.PEEK[]" : "BODY[]", text);
}

void CImapClient::KeepFetched(std::vector<std::string>& literals,
                              const std::vector<std::string>& announced) {
  // A message is kept only under the UID its own FETCH line names; one
  // the line does not name is fetched alone when it is asked for.
  for (size_t i = 0; i < literals.size() && i < announced.size(); ++i) {
    uint64_t uid = 0;
    if (!FetchItemUid(announced[i], uid)) continue;
    std::string& text = literals[i];
    if (text.ends_with('\n')) text.pop_back();
    prefetched_[std::to_string(uid)] = std::move(text);
  }
}

size_t CImapClient::Prefetch(const std::vector<int>& numbers) {
  if (!CollectPending()) {
    prefetched_.clear();
    return 0;
  }
  // What was fetched ahead and is asked for now stays; the rest goes, so
  // that no more than the batches in hand are held.
  std::vector<std::string> missing;
  std::map<std::string, std::string> kept;
  for (int number : numbers) {
    std::string uid = KeptNumber(number);
    if (uid.empty()) continue;
    auto ready = prefetched_.find(uid);
    if (ready != prefetched_.end()) {
      kept.insert(prefetched_.extract(ready));
    } else {
      missing.push_back(std::move(uid));
    }
  }
  prefetched_ = std::move(kept);
  if (missing.empty()) return prefetched_.size();
  std::string output;
  std::vector<std::string> literals;
  std::vector<std::string> announced;
  NextTag();
  if (!ReadTaggedReply(current_tag_ + "UID FETCH " + UidSet(missing) + " BODY.PEEK[]\r\n", output,
                       &literals, &announced) ||
      !tagged_ok_) {
    return prefetched_.size();
  }
  KeepFetched(literals, announced);
  return prefetched_.size();
}

void CImapClient::PrefetchAhead(const std::vector<int>& numbers) {
  if (!CollectPending()) return;
  const std::string set = KeptNumbers(numbers);
  if (set.empty()) return;
  NextTag();
  const std::string command = current_tag_ + "UID FETCH " + set + " BODY.PEEK[]\r\n";
  if (connection_.Send(command.data(), command.size())) pending_tag_ = current_tag_;
}

bool CImapClient::CollectPending() {
  if (pending_tag_.empty()) return true;
  // The reply is read under the tag it was sent with; the caller's own
  // tag, taken already, is put back.
  const std::string own_tag = current_tag_;
  current_tag_ = std::move(pending_tag_);
  pending_tag_.clear();
  std::string output;
  std::vector<std::string> literals;
  std::vector<std::string> announced;
  tagged_ok_ = false;
  CReplyStream collected;
  const bool read = ReadReplyFrom(collected, output, &literals, &announced);
  current_tag_ = own_tag;
  if (read && tagged_ok_) KeepFetched(literals, announced);
  tagged_ok_ = false;
  return read;
}

bool CImapClient::Retrieve(int number, std::ostream& message, bool header_only) {
  std::string kept = KeptNumber(number);
  if (kept.empty()) return false;
  std::string text;
  auto ready = header_only ? prefetched_.end() : prefetched_.find(kept);
  if (ready != prefetched_.end()) {
    text = std::move(ready->second);
    prefetched_.erase(ready);
  } else if (!(header_only ? FetchHeader(kept, text) : FetchBody(kept, text, true))) {
    return false;
  }
  message.write(text.data(), static_cast<std::streamsize>(text.size()));
  return static_cast<bool>(message);
}

bool CImapClient::StoreFlag(const std::vector<int>& numbers, const char* flag) {
  const std::string set = KeptNumbers(numbers);
  if (set.empty()) return false;
  std::string output;
  NextTag();
  // SILENT: no answer line per message, so a set of thousands costs one
  // line back.
  return ReadTaggedReply(current_tag_ + "UID STORE " + set + " +FLAGS.SILENT (" + flag + ")\r\n",
                         output) &&
         tagged_ok_;
}

bool CImapClient::Delete(int number) { return StoreFlag({number}, "\\Deleted"); }

bool CImapClient::DeleteMessages(const std::vector<int>& numbers) {
  return StoreFlag(numbers, "\\Deleted");
}

bool CImapClient::MarkSeen(const std::vector<int>& numbers) {
  return StoreFlag(numbers, "\\Seen");
}

bool CImapClient::Commit() {
  std::string output;
  NextTag();
  return ReadTaggedReply(current_tag_ + "EXPUNGE\r\n", output) && tagged_ok_;
}

int32_t CImapClient::TestConnection(const std::string& host, int port) {
  CReplyStream greeting;
  if (!connection_.Connect(host, port, greeting)) {
    int32_t code = connection_.GetLastError();
    return code == kMailErrorHost || code == kMailErrorConnection ? code : kMailErrorImap4Greeting;
  }
  connection_.Close();
  std::string line;
  greeting.ReadLineOrRest(line);
  if (IsUntaggedLine(line) && !IsByeGreeting(line)) return kMailErrorNone;
  KeepRefusal(line);
  return kMailErrorImap4Greeting;
}
