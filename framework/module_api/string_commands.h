// CStringCommands: the "String" command object. Its methods give page
// templates the text operations they need: cutting a text to a length with
// an ellipsis, finding and replacing, URL and script escaping, the search
// folding, splitting at the first space, and the kana index letters of the
// address book.
//
// Texts are handled as UTF-16; lengths and positions count UTF-16 units
// from 0. Results are built in CValue::Result. A method given too few
// arguments answers the null value; an unknown method too.
#ifndef FRAMEWORK_MODULE_API_STRING_COMMANDS_H_
#define FRAMEWORK_MODULE_API_STRING_COMMANDS_H_

#include "framework/module_api/module_commands.h"

class CStringCommands : public CModuleCommands {
 public:
  const CValue& Invoke(const char* name, CValueCollection* arguments) override;
};

#endif  // FRAMEWORK_MODULE_API_STRING_COMMANDS_H_
