// What composing (mail_send.h) and the memo mail (memo_mail.h) share: the
// charsets a message is written in and the SMTP session that hands it to
// the server.
#ifndef MODULES_MAIL_MAIL_SMTP_SESSION_H_
#define MODULES_MAIL_MAIL_SMTP_SESSION_H_

#include <cstdint>
#include <istream>
#include <string>
#include <vector>

namespace mail {

// The current locale's charset as a mail charset name ("UTF-8",
// "Shift_JIS"); "UTF-8" without a locale.
std::string MessageLocalCharset();
// The mail charset for a local charset: the table's charset of that name
// (FindMailCharset compares the charset column only), else the local
// charset itself, so a UTF-8 locale sends UTF-8.
std::string MessageMailCharset(const std::string& local);

// One session of a composed mail: MAIL FROM the sender, RCPT TO each list
// that is not empty (up to the first refused one), DATA when all were
// accepted, then QUIT. 1112 no connection; then 1113 a failed QUIT, 1115
// a refused MAIL FROM or RCPT TO, 1113 a failed DATA.
void SendOverSmtp(const std::string& host, int32_t port, const std::string& sender,
                  const std::vector<std::string>& recipient_lists, std::istream& message);

// The session of a memo mail: 1112 no connection; a refused MAIL FROM
// (1113), RCPT TO (1115) or DATA (1113) sends QUIT before the error. The
// final QUIT's answer does not count.
void SendMemoOverSmtp(const std::string& host, int32_t port, const std::string& from,
                      const std::string& to, std::istream& message);

}  // namespace mail

#endif  // MODULES_MAIL_MAIL_SMTP_SESSION_H_
