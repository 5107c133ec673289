/*
 * Appends after whatever the output already holds, one UTF-16 unit at a time, so surrogate pairs
 * pass through the default case unchanged.
 */
#include "store/base/html_escape.h"

void AppendHtmlEscaped(std::u16string& out, std::u16string_view text) {
  for (char16_t unit : text) {
    switch (unit) {
      case u'&':
        out += u"&amp;";
        break;
      case u'<':
        out += u"&lt;";
        break;
      case u'>':
        out += u"&gt;";
        break;
      case u'"':
        out += u"&quot;";
        break;
      default:
        out += unit;
    }
  }
}
