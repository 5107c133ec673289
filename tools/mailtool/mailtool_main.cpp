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
//
// Exits 0, or prints "refused" and exits 1 when the operation refuses its
// input (or the command line is not one of the above).
#include <cstdio>
#include <cstring>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

#include "modules/mail/mime/charset_conversion.h"
#include "modules/mail/mime/header_words.h"
#include "modules/mail/mime/mail_address.h"
#include "modules/mail/mime/rfc822_date.h"
#include "tools/mailtool/smtp_command.h"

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

}  // namespace

int main(int argc, char** argv) {
  std::ios::sync_with_stdio(false);
  if (argc < 2) return Usage();
  std::string command = argv[1];
  std::vector<std::string> args(argv + 2, argv + argc);
  if (command == "decode-header") return DecodeHeader(args);
  if (command == "encode-header") return EncodeHeader(args);
  if (command == "smtp") return RunSmtpCommand(args);
  if (args.size() == 1) {
    if (command == "date") return Date(args[0]);
    if (command == "address") return Address(args[0]);
    if (command == "check-address") return CheckAddress(args[0]);
    if (command == "split") return Split(args[0]);
  }
  if (command == "convert" && args.size() == 2) return Convert(args[0], args[1]);
  return Usage();
}
