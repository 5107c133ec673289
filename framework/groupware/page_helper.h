// CPageHelper, the object "x" of the root object: the HTML pieces that
// every page repeats. It writes the body tag with the user's colour theme,
// links with icons, labelled text-input rows, the selects of dates, times,
// local encodings and time notations, the options of the user's groups and
// links to stored files or inline images, and it gives texts of dates and
// times in the session zone and the locale's formats.
//
// The helper holds no data; it reaches the request through the published
// root object (GetRoot) and writes straight to standard output. Markup a
// template hands it (urls, icons, labels, scripts, texts written after a
// select) is written as given; stored or uploaded data it writes into HTML
// (file names, a text field's value, user and group names) is escaped.
// Calls with too few arguments, or arguments of the wrong kind, answer the
// null value and write nothing.
#ifndef FRAMEWORK_GROUPWARE_PAGE_HELPER_H_
#define FRAMEWORK_GROUPWARE_PAGE_HELPER_H_

#include "store/objects/script_object.h"

class CPageHelper : public CScriptObject {
 public:
  const CValue& GetProperty(const char* name) override;
  const CValue& Invoke(const char* name, CValueCollection* arguments) override;

  // Reserved for pages that ask for a text by a setting; answers null.
  const CValue& GetStringBy(CValueCollection* arguments);
};

#endif  // FRAMEWORK_GROUPWARE_PAGE_HELPER_H_
