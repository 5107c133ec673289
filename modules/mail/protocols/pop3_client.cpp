#include "modules/mail/protocols/pop3_client.h"

#include <algorithm>
#include <cstring>
#include <sstream>
#include <string_view>

#include "modules/mail/protocols/mail_error.h"
#include "platform/text/md5_digest.h"

namespace {

constexpr int kDefaultPort = 110;
// The longest command line, CR LF included, and the most of a status line
// that is looked at: the protocol's 256-byte line buffers.
constexpr size_t kMaxLine = 255;
// The copy buffer of Retrieve: up to 1023 bytes of reply text.
constexpr size_t kCopyBuffer = 1023;

bool HasLineBreakOrNul(std::string_view text) {
  return text.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos;
}

bool StartsWithOkIgnoringCase(std::string_view line) {
  return line.size() >= 3 && line[0] == '+' && (line[1] == 'O' || line[1] == 'o') &&
         (line[2] == 'K' || line[2] == 'k');
}

// What the server said when it refused, for the error page and the error
// log: its whole status line ("-ERR" and its text). POP3 has no reply
// codes, so the code stays 0.
void KeepRefusal(std::string_view text) {
  CErrorDetail& detail = CMailError::Get();
  detail.available = 1;
  detail.code = 0;
  while (!text.empty() && (text.back() == '\r' || text.back() == ' ')) text.remove_suffix(1);
  detail.message.assign(text.substr(0, kMaxLine));
}

std::string_view FirstWord(std::string_view line) { return line.substr(0, line.find(' ')); }

// A decimal number of at most nine digits and nothing else.
bool ParseCount(std::string_view text, int32_t& value) {
  if (text.empty() || text.size() > 9) return false;
  int32_t n = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    n = n * 10 + (c - '0');
  }
  value = n;
  return true;
}

// The words of a listing line ("number value"), blanks and tabs apart.
std::vector<std::string_view> Words(std::string_view line) {
  std::vector<std::string_view> words;
  size_t i = 0;
  while (i < line.size()) {
    if (line[i] == ' ' || line[i] == '\t') {
      ++i;
      continue;
    }
    size_t end = line.find_first_of(" \t", i);
    if (end == std::string_view::npos) end = line.size();
    words.push_back(line.substr(i, end - i));
    i = end;
  }
  return words;
}

// Reads a listing's lines after its status line: each value line of the
// form "number value" gives its second word to `take`, up to the end line.
template <typename Take>
bool ParseListing(const std::string& text, Take take) {
  std::istringstream in(text);
  std::string line;
  std::getline(in, line);
  while (std::getline(in, line)) {
    if (!line.empty() && line[0] == '.') return true;
    std::vector<std::string_view> words = Words(line);
    // A line without its value would shift every later value onto the
    // wrong message.
    if (words.size() < 2 || !take(words[1])) return false;
  }
  return true;
}

}  // namespace

void MD5HexDigest(std::string& output, const char* input, int length) {
  size_t size = length < 0 ? std::strlen(input) : static_cast<size_t>(length);
  uint8_t digest[platform::kMd5DigestLength];
  platform::Md5Digest(input, size, digest);
  static const char kHex[] = "0123456789abcdef";
  output.clear();
  for (uint8_t byte : digest) {
    output += kHex[byte >> 4];
    output += kHex[byte & 15];
  }
}

bool CPop3Client::ReadReply(CReplyStream& reply) {
  std::string line;
  reply.ReadLineOrRest(line);
  if (StartsWithOkIgnoringCase(line)) return true;
  KeepRefusal(line);
  return false;
}

bool CPop3Client::FailLogin(int32_t code) {
  connection_.Close();
  last_error_ = code;
  return false;
}

bool CPop3Client::SimpleCommand(const std::string& line, CReplyStream& reply) {
  return connection_.SendText(line, reply);
}

bool CPop3Client::Login(const std::string& host, const std::string& user,
                        const std::string& password, bool apop, int port) {
  last_error_ = kMailErrorNone;
  CMailError::Reset();
  // Everything that will be sent is checked before the connect: a line
  // break in a name would end the command early and let the rest of the
  // text through as commands of its own.
  bool refused = host.empty() || user.empty() || password.empty() || HasLineBreakOrNul(user);
  if (apop) {
    refused = refused || std::string_view("APOP  \r\n").size() + user.size() + 32 > kMaxLine;
  } else {
    refused = refused || HasLineBreakOrNul(password) ||
              std::string_view("USER \r\n").size() + user.size() > kMaxLine ||
              std::string_view("PASS \r\n").size() + password.size() > kMaxLine;
  }
  if (refused) {
    last_error_ = kMailErrorArgument;
    return false;
  }
  CReplyStream reply;
  if (!connection_.Connect(host, port == 0 ? kDefaultPort : port, reply)) return false;
  std::string greeting;
  reply.ReadLineOrRest(greeting);
  if (greeting.compare(0, 3, "+OK") != 0) {
    KeepRefusal(greeting);
    return FailLogin(kMailErrorPop3Greeting);
  }
  std::string stamp;
  size_t open = greeting.find('<');
  size_t close = open == std::string::npos ? open : greeting.find('>', open + 1);
  if (close != std::string::npos) stamp = greeting.substr(open, close - open + 1);

  if (apop) {
    if (stamp.empty()) return FailLogin(kMailErrorPop3Password);
    std::string secret = stamp + password;
    std::string digest;
    MD5HexDigest(digest, secret.data(), static_cast<int>(secret.size()));
    reply.Clear();
    if (!SimpleCommand("APOP " + user + " " + digest + "\r\n", reply) || !ReadReply(reply)) {
      return FailLogin(kMailErrorPop3Password);
    }
    return true;
  }
  reply.Clear();
  if (!SimpleCommand("USER " + user + "\r\n", reply) || !ReadReply(reply)) {
    return FailLogin(kMailErrorPop3User);
  }
  reply.Clear();
  if (!SimpleCommand("PASS " + password + "\r\n", reply) || !ReadReply(reply)) {
    return FailLogin(kMailErrorPop3Password);
  }
  return true;
}

bool CPop3Client::Logout() {
  CReplyStream reply;
  bool accepted = SimpleCommand("QUIT\r\n", reply) && ReadReply(reply);
  bool closed = connection_.Close();
  return accepted && closed;
}

bool CPop3Client::ReadListReply(const std::string& command, std::ostream& output) {
  CReplyStream collected;
  if (!connection_.SendText(command, collected)) return false;
  bool status_read = false;
  std::string line;
  for (;;) {
    while (collected.ReadLine(line)) {
      if (!status_read) {
        status_read = true;
        // A refusal is a single line: waiting for an end line would only
        // hold the request until the wait runs out.
        if (!StartsWithOkIgnoringCase(line)) {
          KeepRefusal(line);
          return false;
        }
      } else if (line == ".") {
        output << ".\n";
        return true;
      } else if (!line.empty() && line[0] == '.') {
        line.erase(0, 1);
      }
      output << line << '\n';
    }
    collected.DropRead();
    if (!connection_.ReceiveLine(collected)) return false;
  }
}

bool CPop3Client::GetUidList(std::vector<std::string>& ids) {
  ids.clear();
  std::ostringstream listing;
  if (!ReadListReply("UIDL\r\n", listing)) return false;
  return ParseListing(listing.str(), [&ids](std::string_view id) {
    ids.emplace_back(id);
    return true;
  });
}

bool CPop3Client::GetSizeList(std::vector<int32_t>& sizes) {
  sizes.clear();
  std::ostringstream listing;
  if (!ReadListReply("LIST\r\n", listing)) return false;
  return ParseListing(listing.str(), [&sizes](std::string_view word) {
    int32_t size = 0;
    if (!ParseCount(word, size)) return false;
    sizes.push_back(size);
    return true;
  });
}

bool CPop3Client::GetCount(int32_t& count) {
  count = 0;
  CReplyStream reply;
  if (!SimpleCommand("STAT\r\n", reply)) return false;
  std::string line;
  reply.ReadLineOrRest(line);
  std::string_view word = FirstWord(line);
  if (word.compare(0, 3, "+OK") != 0) {
    KeepRefusal(line);
    return false;
  }
  std::vector<std::string_view> words = Words(line);
  int32_t value = 0;
  if (words.size() < 2 || !ParseCount(words[1], value)) return false;
  count = value;
  return true;
}

bool CPop3Client::Retrieve(int number, std::ostream& message, bool header_only) {
  CReplyStream reply;
  std::string command =
      (header_only ? "TOP " : "RETR ") + std::to_string(number) + (header_only ? " 0\r\n" : "\r\n");
  if (!SimpleCommand(command, reply) || !ReadReply(reply)) return false;

  char buffer[kCopyBuffer];
  size_t carried = 0;
  // Set while the buffer's start lies inside a line whose beginning was
  // written already: no end line or stuffed dot can be there.
  bool mid_line = false;
  for (;;) {
    while (!reply.AtEnd()) {
      std::string_view unread = reply.Unread();
      size_t take = std::min(unread.size(), kCopyBuffer - carried);
      std::memcpy(buffer + carried, unread.data(), take);
      reply.Skip(take);
      std::string_view text(buffer, carried + take);
      size_t start = 0;
      for (size_t end; (end = text.find("\r\n", start)) != std::string_view::npos;
           start = end + 2) {
        std::string_view line = text.substr(start, end - start);
        if (!mid_line && line == ".") return true;
        if (!mid_line && !line.empty() && line[0] == '.') line.remove_prefix(1);
        message.write(line.data(), static_cast<std::streamsize>(line.size()));
        message.put('\n');
        mid_line = false;
      }
      if (start == 0) {
        // A line longer than the buffer goes out in pieces. Its stuffed dot
        // is dropped where the line begins, and a CR at the end waits for
        // the next piece: with its LF it is the line end, not text.
        std::string_view piece = text;
        if (!mid_line && !piece.empty() && piece[0] == '.') piece.remove_prefix(1);
        size_t keep = piece.ends_with('\r') ? 1 : 0;
        piece.remove_suffix(keep);
        message.write(piece.data(), static_cast<std::streamsize>(piece.size()));
        mid_line = true;
        if (keep != 0) buffer[0] = '\r';
        carried = keep;
      } else {
        carried = text.size() - start;
        std::memmove(buffer, text.data() + start, carried);
      }
    }
    reply.Clear();
    if (!connection_.ReceiveLine(reply)) return false;
  }
}

bool CPop3Client::Delete(int number) {
  CReplyStream reply;
  return SimpleCommand("DELE " + std::to_string(number) + "\r\n", reply) && ReadReply(reply);
}

bool CPop3Client::Commit() { return true; }

int32_t CPop3Client::TestConnection(const std::string& host, int port) {
  CReplyStream reply;
  if (!connection_.Connect(host, port, reply)) {
    int32_t code = connection_.GetLastError();
    return code == kMailErrorHost || code == kMailErrorConnection ? code : kMailErrorPop3Greeting;
  }
  connection_.Close();
  std::string line;
  reply.ReadLineOrRest(line);
  std::string_view word = FirstWord(line);
  if (word.find("+OK") != std::string_view::npos) return kMailErrorNone;
  KeepRefusal(line);
  return kMailErrorPop3Greeting;
}
