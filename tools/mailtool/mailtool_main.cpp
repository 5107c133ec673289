// mailtool: the mail codecs and RFC 822 helpers from the command line, for
// developers and the script tests.
//
//   mailtool decode-header [--local CS] TEXT      the encoded words of TEXT decoded
//                                                 into CS (default UTF-8)
//   mailtool encode-header --mail CS [--local CS] TEXT
//                                                 TEXT (in the local charset) as
//                                                 encoded words of CS, folds included
//   mailtool date TEXT                            the seconds since 1970 of a Date value
//   mailtool address TEXT                         display name and address, a line each
//   mailtool check-address TEXT                   "ok" when TEXT may be written as an address
//   mailtool split LIST                           the items of an address list, a line each
//   mailtool convert FROM TO                      standard input converted from one
//                                                 charset into another, to standard output
//   mailtool smtp --host H --port P [--timeout MS] --from A --to LIST [--cc LIST]
//                 [--bcc LIST] FILE               sends FILE by SMTP, a line per step
//                                                 (tools/mailtool/smtp_command.h)
//   mailtool pop3|imap --host H --port P --user U --pass W [--apop] [--timeout MS] OPS...
//                                                 a mail receiver's operations, a line
//                                                 each (tools/mailtool/receive_command.h)
//   mailtool tree FILE                            the message's parts in pre-order, one a line,
//                                                 two blanks per depth: type, enc= (transfer
//                                                 encoding), size= (raw body bytes), and name=
//                                                 (file name, else name) and charset= when set
//   mailtool body FILE N                          the decoded body of part N of that order
//                                                 (0 is the message)
//   mailtool compose --from A --to LIST [--cc LIST] [--bcc LIST] --subject S [--body FILE]
//                    [--attach FILE]... [--charset CS] [--offset MIN]
//                                                 a message as the SMTP client sends it (LF
//                                                 line ends), UTF-8 arguments written in CS
//                                                 (default UTF-8); attachments are named by
//                                                 their files' base names
//
// Exits 0, or prints "refused" and exits 1 when the operation refuses its
// input (or the command line is not one of the above).
#include <cstdio>
#include <cstring>
#include <iostream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "framework/formats/mime_type.h"
#include "modules/mail/mime/charset_conversion.h"
#include "modules/mail/mime/header_words.h"
#include "modules/mail/mime/mail_address.h"
#include "modules/mail/mime/mail_source.h"
#include "modules/mail/mime/mime_message.h"
#include "modules/mail/mime/rfc822_date.h"
#include "tools/mailtool/receive_command.h"
#include "tools/mailtool/smtp_command.h"
#include "qrv_version.h"

namespace {

int Refused() {
  std::cout << "refused\n";
  return 1;
}

int Usage() {
  std::cerr << "usage: mailtool decode-header [--local CS] TEXT\n"
               "       mailtool encode-header --mail CS [--local CS] TEXT\n"
               "       mailtool date TEXT | address TEXT | check-address TEXT | split LIST\n"
               "       mailtool convert FROM TO < INPUT\n";
  std::cerr << "       mailtool tree FILE | body FILE N\n"
               "       mailtool compose --from A --to LIST [--cc LIST] [--bcc LIST] --subject S\n"
               "                        [--body FILE] [--attach FILE]... [--charset CS] [--offset MIN]\n";
  return Refused();
}

// The options "--local CS" and "--mail CS" before one final text.
struct HeaderArguments {
  std::string local = "UTF-8";
  std::string mail;
  std::string text;
};

bool ReadHeaderArguments(const std::vector<std::string>& args, HeaderArguments& out) {
  size_t i = 0;
  while (i + 1 < args.size()) {
    if (args[i] == "--local" && i + 2 < args.size()) {
      out.local = args[i + 1];
    } else if (args[i] == "--mail" && i + 2 < args.size()) {
      out.mail = args[i + 1];
    } else {
      return false;
    }
    i += 2;
  }
  if (i + 1 != args.size()) return false;
  out.text = args[i];
  return true;
}

int DecodeHeader(const std::vector<std::string>& args) {
  HeaderArguments a;
  if (!ReadHeaderArguments(args, a) || !a.mail.empty()) return Usage();
  if (!DecodeHeaderWords(a.text, a.local.c_str())) return Refused();
  std::cout << a.text << '\n';
  return 0;
}

int EncodeHeader(const std::vector<std::string>& args) {
  HeaderArguments a;
  if (!ReadHeaderArguments(args, a) || a.mail.empty()) return Usage();
  if (!EncodeHeaderWords(a.text, a.local.c_str(), a.mail.c_str())) return Refused();
  std::cout << a.text << '\n';
  return 0;
}

int Date(const std::string& text) {
  int64_t seconds = 0;
  if (!ParseRfc822Date(seconds, text)) return Refused();
  std::cout << seconds << '\n';
  return 0;
}

int Address(const std::string& text) {
  std::string name;
  std::string address;
  ParseMailAddressParts(text, name, address);
  std::cout << name << '\n' << address << '\n';
  return 0;
}

int CheckAddress(const std::string& text) {
  if (!CheckAddressSpecials(text)) return Refused();
  std::cout << "ok\n";
  return 0;
}

int Split(const std::string& text) {
  std::vector<std::string> items;
  if (!SplitAddressList(items, text)) return Refused();
  for (const std::string& item : items) std::cout << item << '\n';
  return 0;
}

int Convert(const std::string& from, const std::string& to) {
  std::string text(std::istreambuf_iterator<char>(std::cin), {});
  if (!ConvertCharset(text, from.c_str(), to.c_str())) return Refused();
  std::cout << text;
  return 0;
}

void CollectParts(CMIMEPart& part, std::vector<CMIMEPart*>& parts) {
  parts.push_back(&part);
  for (const auto& child : part.GetChildren()) CollectParts(*child, parts);
}

int Tree(const std::string& path) {
  CMailSource source;
  CMIMEMessage message;
  if (!source.ReadFile(path) || !message.Load(source, false)) return Refused();
  std::vector<CMIMEPart*> parts;
  CollectParts(message, parts);
  for (const CMIMEPart* part : parts) {
    std::cout << std::string(2 * static_cast<size_t>(part->GetDepth()), ' ') << part->GetMainType() << '/'
              << part->GetSubType() << " enc=" << TransferEncodingName(part->GetTransferEncoding())
              << " size=" << part->GetBodySize();
    std::string name;
    if (part->GetFileName(name)) std::cout << " name=" << name;
    if (!part->GetCharset().empty()) std::cout << " charset=" << part->GetCharset();
    std::cout << '\n';
  }
  return 0;
}

int Body(const std::string& path, const std::string& number) {
  CMailSource source;
  CMIMEMessage message;
  if (!source.ReadFile(path) || !message.Load(source, false)) return Refused();
  std::vector<CMIMEPart*> parts;
  CollectParts(message, parts);
  char* end = nullptr;
  unsigned long n = std::strtoul(number.c_str(), &end, 10);
  if (number.empty() || *end != '\0' || n >= parts.size()) return Refused();
  std::string body;
  if (!parts[n]->GetDecodedBody(body)) return Refused();
  std::cout << body;
  return 0;
}

// The options of compose: each once, --attach as often as wanted.
struct ComposeArguments {
  std::string from, to, cc, bcc, subject, body_file, charset = "UTF-8";
  bool has_from = false, has_to = false, has_subject = false, has_offset = false;
  int32_t offset = 0;
  std::vector<std::string> attachments;
};

bool ReadComposeArguments(const std::vector<std::string>& args, ComposeArguments& out) {
  for (size_t i = 0; i < args.size(); i += 2) {
    if (i + 1 >= args.size()) return false;
    const std::string& option = args[i];
    const std::string& value = args[i + 1];
    if (option == "--from") {
      out.from = value;
      out.has_from = true;
    } else if (option == "--to") {
      out.to = value;
      out.has_to = true;
    } else if (option == "--cc") {
      out.cc = value;
    } else if (option == "--bcc") {
      out.bcc = value;
    } else if (option == "--subject") {
      out.subject = value;
      out.has_subject = true;
    } else if (option == "--body") {
      out.body_file = value;
    } else if (option == "--attach") {
      out.attachments.push_back(value);
    } else if (option == "--charset") {
      out.charset = value;
    } else if (option == "--offset") {
      char* end = nullptr;
      long minutes = std::strtol(value.c_str(), &end, 10);
      if (value.empty() || *end != '\0' || minutes < INT32_MIN || minutes > INT32_MAX) return false;
      out.offset = static_cast<int32_t>(minutes);
      out.has_offset = true;
    } else {
      return false;
    }
  }
  return out.has_from && out.has_to && out.has_subject;
}

// The message is written into memory first, so a refusal leaves no half
// message on standard output.
int Compose(const std::vector<std::string>& args) {
  ComposeArguments a;
  if (!ReadComposeArguments(args, a)) return Usage();
  CMailSource body;
  if (!a.body_file.empty() && !body.ReadFile(a.body_file)) return Refused();
  std::ostringstream out;
  CMIMEMessage message;
  message.SetLocalCharset("UTF-8");
  message.SetMailCharset(a.charset);
  bool multipart = !a.attachments.empty();
  if (!message.BeginWrite(out) || !message.SetContentType(multipart ? "multipart/mixed" : "text/plain") ||
      !message.SetAddress("From", a.from) || !message.SetAddressList("To", a.to) ||
      !message.SetAddressList("Cc", a.cc) || !message.SetAddressList("Bcc", a.bcc) ||
      !message.SetHeaderEncoded("Subject", a.subject) ||
      (a.has_offset && !message.SetTimeZoneOffset(a.offset)) || !message.WriteHeaders()) {
    return Refused();
  }
  if (!multipart) {
    if (!message.WriteBody(body.bytes(), false)) return Refused();
  } else {
    if (!message.AddTextPart(body.bytes())) return Refused();
    for (const std::string& path : a.attachments) {
      CMailSource file;
      if (!file.ReadFile(path)) return Refused();
      std::string name = path.substr(path.rfind('/') + 1);
      CMimeType type;
      type.FromFileName(name.c_str());
      if (!message.AddAttachment(file, type.main_type + "/" + type.subtype, name)) return Refused();
    }
  }
  if (!message.EndWrite()) return Refused();
  std::cout << out.str();
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (PrintVersionIfAsked(argc, argv, "mailtool")) return 0;
  std::ios::sync_with_stdio(false);
  if (argc < 2) return Usage();
  std::string command = argv[1];
  std::vector<std::string> args(argv + 2, argv + argc);
  if (command == "decode-header") return DecodeHeader(args);
  if (command == "encode-header") return EncodeHeader(args);
  if (command == "smtp") return RunSmtpCommand(args);
  if (command == "pop3" || command == "imap") return RunReceiveCommand(command == "imap", args);
  if (args.size() == 1) {
    if (command == "date") return Date(args[0]);
    if (command == "address") return Address(args[0]);
    if (command == "check-address") return CheckAddress(args[0]);
    if (command == "split") return Split(args[0]);
  }
  if (command == "convert" && args.size() == 2) return Convert(args[0], args[1]);
  if (command == "tree" && args.size() == 1) return Tree(args[0]);
  if (command == "body" && args.size() == 2) return Body(args[0], args[1]);
  if (command == "compose") return Compose(args);
  return Usage();
}
