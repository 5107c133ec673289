#include "modules/mail/protocols/smtp_client.h"

#include <algorithm>
#include <string_view>
#include <vector>

#include "modules/mail/mime/mail_address.h"
#include "modules/mail/protocols/mail_error.h"
#include "platform/net/socket.h"

namespace {

// The longest command line, CR LF included: what the 256-byte buffers of
// the protocol's command lines hold.
constexpr size_t kMaxCommandLine = 255;
// The most of a refusing reply's text that is kept.
constexpr size_t kMaxReplyText = 512;

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// "NNN-": a line that more lines of the same reply follow.
bool IsContinuation(std::string_view line) {
  return line.size() >= 4 && IsDigit(line[0]) && IsDigit(line[1]) && IsDigit(line[2]) &&
         line[3] == '-';
}

// The value of the leading decimal digits of the text up to its first blank
// (at most 255 characters); 0 when it begins with none.
int32_t LeadingCode(std::string_view line) {
  line = line.substr(0, std::min(line.find(' '), kMaxCommandLine));
  int32_t code = 0;
  // Nine digits cannot overflow; a real code has three.
  for (size_t i = 0; i < line.size() && i < 9 && IsDigit(line[i]); ++i) {
    code = code * 10 + (line[i] - '0');
  }
  return code;
}

// Text that would end a command line early or cut it.
bool HasLineBreakOrNul(std::string_view text) {
  return text.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos;
}

// Adds a reply line's text (what follows its code and the blank or "-"
// after it) to `text`, lines apart by a blank, up to kMaxReplyText
// bytes: what the error page and the error log show of a refusal.
void KeepReplyText(std::string_view line, std::string* text) {
  if (text == nullptr) return;
  size_t digits = 0;
  while (digits < line.size() && digits < 9 && IsDigit(line[digits])) ++digits;
  if (digits > 0 && digits < line.size() && (line[digits] == ' ' || line[digits] == '-')) ++digits;
  line.remove_prefix(digits);
  while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.remove_suffix(1);
  if (line.empty() || text->size() >= kMaxReplyText) return;
  if (!text->empty()) *text += ' ';
  text->append(line.substr(0, kMaxReplyText - std::min(text->size(), kMaxReplyText)));
}

}  // namespace

int32_t ReadReplyCode(CReplyStream& reply, std::string* text) {
  if (text != nullptr) text->clear();
  std::string line;
  while (reply.ReadLine(line)) {
    KeepReplyText(line, text);
    if (!IsContinuation(line)) return LeadingCode(line);
  }
  // A last line the server left without its line end before it closed.
  std::string_view rest = reply.Unread();
  if (rest.empty() || IsContinuation(rest)) return 0;
  KeepReplyText(rest, text);
  int32_t code = LeadingCode(rest);
  reply.Skip(rest.size());
  return code;
}

bool HoldsWholeReply(const CReplyStream& reply) {
  std::string_view rest = reply.Unread();
  for (size_t end; (end = rest.find('\n')) != std::string_view::npos; rest.remove_prefix(end + 1)) {
    if (!IsContinuation(rest.substr(0, end))) return true;
  }
  return false;
}

int32_t SmtpReplyToError(int32_t reply_code, std::string_view text) {
  CErrorDetail& detail = CMailError::Get();
  detail.available = 1;
  detail.code = reply_code;
  detail.message.assign(text);
  switch (reply_code) {
    case 421:
      return kMailErrorSmtpUnavailable;
    case 450:
    case 550:
    case 553:
      return kMailErrorSmtpMailbox;
    case 451:
    case 452:
      return kMailErrorSmtpLocalError;
    case 500:
    case 501:
    case 502:
    case 504:
      return kMailErrorSmtpSyntax;
    case 551:
      return kMailErrorSmtpNotLocal;
    case 552:
      return kMailErrorSmtpStorageExceeded;
    case 554:
      return kMailErrorSmtpFailed;
    default:
      return kMailErrorSmtpOther;
  }
}

bool ExtractMailAddress(const std::string& address, std::string& bare) {
  size_t open = address.find('<');
  if (open == std::string::npos) {
    bare = address;
    return true;
  }
  size_t close = address.find('>', open + 1);
  if (close == std::string::npos) return false;
  bare = address.substr(open + 1, close - open - 1);
  return true;
}

bool NormalizeMailAddress(std::string& address) {
  if (!CheckAddressSpecials(address)) return false;
  std::string bare;
  if (!ExtractMailAddress(address, bare)) return false;
  address = std::move(bare);
  return true;
}

bool CSmtpClient::Refuse(int32_t reply_code, std::string_view text) {
  last_error_ = SmtpReplyToError(reply_code, text);
  return false;
}

bool CSmtpClient::ReceiveRest(CReplyStream& reply) {
  while (!HoldsWholeReply(reply) && connection_.IsOpen()) {
    if (!connection_.ReceiveLine(reply)) return false;
  }
  return true;
}

bool CSmtpClient::Command(const std::string& line, CReplyStream& reply) {
  if (!connection_.SendText(line, reply)) return false;
  return ReceiveRest(reply);
}

bool CSmtpClient::Connect(const std::string& host, int port) {
  last_error_ = kMailErrorNone;
  CMailError::Reset();
  CReplyStream reply;
  if (!connection_.Connect(host, port, reply)) return false;
  // A greeting that did not come (the connection holds 7) is not waited for
  // again; what did come is read as the reply, an unfinished one as code 0.
  if (connection_.GetLastError() == kMailErrorNone) ReceiveRest(reply);
  std::string text;
  int32_t code = ReadReplyCode(reply, &text);
  if (code != 220) {
    connection_.Close();
    return Refuse(code, text);
  }
  std::string name = platform::GetHostName();
  std::string line = "HELO " + name + "\r\n";
  if (HasLineBreakOrNul(name) || line.size() > kMaxCommandLine) {
    connection_.Close();
    last_error_ = kMailErrorArgument;
    return false;
  }
  reply.Clear();
  if (!Command(line, reply)) return false;
  code = ReadReplyCode(reply, &text);
  if (code != 250) {
    Refuse(code, text);
    connection_.Close();
    return false;
  }
  return true;
}

bool CSmtpClient::AddressStep(const char* command, const std::string& address) {
  last_error_ = kMailErrorNone;
  CMailError::Reset();
  std::string bare = address;
  if (HasLineBreakOrNul(address) || !NormalizeMailAddress(bare)) {
    last_error_ = kMailErrorArgument;
    return false;
  }
  std::string line = command + bare + ">\r\n";
  if (line.size() > kMaxCommandLine) {
    last_error_ = kMailErrorArgument;
    return false;
  }
  CReplyStream reply;
  if (!Command(line, reply)) return false;
  std::string text;
  int32_t code = ReadReplyCode(reply, &text);
  if (code != 250) return Refuse(code, text);
  return true;
}

bool CSmtpClient::MailFrom(const std::string& sender) {
  if (AddressStep("MAIL FROM:<", sender)) return true;
  CMailError::Get().address = sender;
  return false;
}

bool CSmtpClient::RcptTo(const std::string& address) { return AddressStep("RCPT TO:<", address); }

bool CSmtpClient::RcptToList(const std::string& addresses) {
  last_error_ = kMailErrorNone;
  CMailError::Reset();
  std::vector<std::string> list;
  if (!SplitAddressList(list, addresses)) {
    last_error_ = kMailErrorArgument;
    return false;
  }
  for (const std::string& address : list) {
    if (RcptTo(address)) continue;
    // The page says which of the list was refused.
    CMailError::Get().address = address;
    return false;
  }
  return true;
}

bool CSmtpClient::Data(std::istream& message) {
  last_error_ = kMailErrorNone;
  CMailError::Reset();
  CReplyStream reply;
  if (!Command("DATA\r\n", reply)) return false;
  std::string text;
  int32_t code = ReadReplyCode(reply, &text);
  if (code != 354) return Refuse(code, text);
  if (!connection_.SendLines(message)) return false;
  reply.Clear();
  if (!Command(".\r\n", reply)) return false;
  code = ReadReplyCode(reply, &text);
  if (code != 250) return Refuse(code, text);
  return true;
}

bool CSmtpClient::Quit() {
  CReplyStream reply;
  int32_t code = 0;
  if (connection_.SendText("QUIT\r\n", reply) && ReceiveRest(reply)) code = ReadReplyCode(reply);
  bool closed = connection_.Close();
  return code == 221 && closed;
}
