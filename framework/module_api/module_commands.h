// The command objects of the modules: one script object per module name,
// reached by templates through the "Command" container, whose Invoke runs
// the module's command of the given name (compared without regard to case).
//
// A module's commands arrive with the module itself. Until then its command
// object is the framework's own object of that name, which answers every
// command with the null value. A module supplies its object by registering
// a factory under its name (TCommandFactory, from the module's own source);
// the container then builds that one instead.
#ifndef FRAMEWORK_MODULE_API_MODULE_COMMANDS_H_
#define FRAMEWORK_MODULE_API_MODULE_COMMANDS_H_

#include <memory>

#include "store/objects/script_object.h"

// The base of every command object.
class CModuleCommands : public CScriptObject {
 public:
  // Commands not (yet) offered: the null value.
  const CValue& Invoke(const char* name, CValueCollection* arguments) override;

  // A command that changes stored data or sends something runs only on a
  // POST, the one request the origin check has looked at (qrv4-invoke's
  // "--post" is one): a link or an image on another site makes a browser
  // send a GET with the user's cookies. Anything else is refused with
  // 10106, as a forged POST is, before the command reads or changes
  // anything; a request without a program object is refused too.
  static void RequirePost();
};

// The framework's command objects, one per module name. "String" has its own
// methods (framework/module_api/string_commands.h); a module that brings its own (the
// workflow's CWorkFlowCommands, the distribution lists'
// CDistributionListCommands, the schedule's CCalendarCommands, the
// administration's CSystemCommands, the personal folders'
// CMyFolderCommands, the schedule's CFacilityCommands, the message boards'
// CMessageCommands, the to-do lists' CToDoCommands, the file cabinet's
// CFileCommands, the projects' CProjectCommands, web mail's CMailCommands,
// the reports' CReportCommands, the device sync service's CSyncCommands)
// has none here, and neither have the names administration registers
// ("User", "Personal", "Biz").

class CCommandFactory {
 public:
  virtual ~CCommandFactory() = default;
  virtual std::unique_ptr<CScriptObject> Create() const = 0;
};

// Adds a module's factory under its name; the first one registered under a
// name wins. The name is kept beside it, so that finding a module's factory
// runs none of the others' code.
void RegisterCommandFactory(CCommandFactory* factory, const char* name);

// The module's command object of that name (exact name), or else the
// framework's own; null for a name that is not a module's.
std::unique_ptr<CScriptObject> CreateModuleCommands(const char* name);

template <class T>
class TCommandFactory : public CCommandFactory {
 public:
  explicit TCommandFactory(const char* name) { RegisterCommandFactory(this, name); }
  std::unique_ptr<CScriptObject> Create() const override { return std::make_unique<T>(); }
};

#endif  // FRAMEWORK_MODULE_API_MODULE_COMMANDS_H_
