// The charsets mail is written in, by language: the table that decides a
// message's charset, and the recognition of a charset name as one of them.
#ifndef MODULES_MAIL_MIME_MAIL_CHARSET_H_
#define MODULES_MAIL_MIME_MAIL_CHARSET_H_

#include <span>
#include <string_view>

struct MailCharsetRow {
  const char* language;
  const char* charset;
};

// The 29 rows, in their order.
std::span<const MailCharsetRow> MailCharsetTable();

// The table's spelling of `name` (compared without regard to case with the
// charset column), or nullptr when no row has it.
const char* FindMailCharset(std::string_view name);

#endif  // MODULES_MAIL_MIME_MAIL_CHARSET_H_
