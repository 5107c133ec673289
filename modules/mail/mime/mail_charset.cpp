/*
 * Holds a fixed table from language to mail charset and looks charset names up in it. Both
 * functions hand out the table's own storage, which lasts as long as the program, so callers
 * neither free nor copy it.
 */
#include "modules/mail/mime/mail_charset.h"

#include "modules/mail/mime/ascii_text.h"

namespace {

// Many languages share a charset, so a lookup by charset stops at the first row that has it; the
// spelling must therefore be the same in all its rows.
constexpr MailCharsetRow kMailCharsets[] = {
    {"ja", "iso-2022-jp"},
    {"en", "iso-8859-1"}, {"sq", "iso-8859-1"}, {"eu", "iso-8859-1"}, {"ca", "iso-8859-1"},
    {"da", "iso-8859-1"}, {"nl", "iso-8859-1"}, {"fo", "iso-8859-1"}, {"fi", "iso-8859-1"},
    {"fr", "iso-8859-1"}, {"de", "iso-8859-1"}, {"is", "iso-8859-1"}, {"ga", "iso-8859-1"},
    {"it", "iso-8859-1"}, {"no", "iso-8859-1"}, {"pt", "iso-8859-1"}, {"rm", "iso-8859-1"},
    {"gd", "iso-8859-1"}, {"es", "iso-8859-1"}, {"sv", "iso-8859-1"},
    {"hr", "iso-8859-2"}, {"cs", "iso-8859-2"}, {"hu", "iso-8859-2"}, {"pl", "iso-8859-2"},
    {"ro", "iso-8859-2"}, {"sk", "iso-8859-2"}, {"sl", "iso-8859-2"},
    {"eo", "iso-8859-3"}, {"mt", "iso-8859-3"},
};
static_assert(std::size(kMailCharsets) == 29);

}  // namespace

std::span<const MailCharsetRow> MailCharsetTable() { return kMailCharsets; }

const char* FindMailCharset(std::string_view name) {
  for (const MailCharsetRow& row : kMailCharsets) {
    if (EqualsNoCase(name, row.charset)) return row.charset;
  }
  return nullptr;
}
