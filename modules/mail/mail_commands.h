// CMailCommands: the "Mail" command object of the page templates. Command
// names compare without regard to case, in the order of the table; an
// unknown name answers the null value. The commands that talk to the mail
// servers for the user ("Send", "Receive", "DELE") or change settings,
// accounts, signatures or a draft's files run only on a POST (10106
// otherwise); "Read" and the new-mail checks are what viewing asks for.
#ifndef MODULES_MAIL_MAIL_COMMANDS_H_
#define MODULES_MAIL_MAIL_COMMANDS_H_

#include <cstddef>

#include "framework/module_api/command_table.h"
#include "framework/module_api/module_commands.h"

class CMailCommands : public CModuleCommands {
 public:
  const CValue& Invoke(const char* name, CValueCollection* arguments) override;

  using Handler = const CValue& (CMailCommands::*)(CValueCollection* arguments);
  using Command = TCommand<Handler>;
  static const TCommandTable<Command> kCommands;

 private:
  static const Command kCommandList[];

  const CValue& Send(CValueCollection* arguments);
  const CValue& GetForwardFiles(CValueCollection* arguments);
  const CValue& Receive(CValueCollection* arguments);
  const CValue& GetMailCheckInterval(CValueCollection* arguments);
  const CValue& PopupMailCheck(CValueCollection* arguments);
  const CValue& CheckNewMail(CValueCollection* arguments);
  const CValue& DELE(CValueCollection* arguments);
  const CValue& Read(CValueCollection* arguments);
  const CValue& DeleteAttachFiles(CValueCollection* arguments);
  const CValue& AddMailServer(CValueCollection* arguments);
  const CValue& ModifyMailServer(CValueCollection* arguments);
  const CValue& DeleteMailServer(CValueCollection* arguments);
  const CValue& SetAccount(CValueCollection* arguments);
  const CValue& SetMailLimit(CValueCollection* arguments);
  const CValue& GetMailConfig(CValueCollection* arguments);
  const CValue& GetCode(CValueCollection* arguments);
  const CValue& SetUserAccount(CValueCollection* arguments);
  const CValue& SetUserSending(CValueCollection* arguments);
  const CValue& AddSignature(CValueCollection* arguments);
  const CValue& ModifySignature(CValueCollection* arguments);
  const CValue& DeleteSignature(CValueCollection* arguments);
  const CValue& GetVCalEntryURL(CValueCollection* arguments);
  const CValue& MakeVCalendar(CValueCollection* arguments);
  const CValue& OutputVCalendarValues(CValueCollection* arguments);
  const CValue& CheckTotalSize(CValueCollection* arguments);
  const CValue& GetTotalSize(CValueCollection* arguments);
  // Sets the request's "SendLimit", "ReceiveLimit" and "UserLimit" to the
  // limits in force, for the pages that show them.
  const CValue& GetMailLimits(CValueCollection* arguments);
  // 1 when the file uploaded to the composer fits the send limit with the
  // rest of the mail, else 0 (mail_send.h, AttachmentExcess).
  const CValue& AttachmentFits(CValueCollection* arguments);
  // Keeps the composer's fields as an unsent draft; answers its id.
  const CValue& SaveDraft(CValueCollection* arguments);
};

#endif  // MODULES_MAIL_MAIL_COMMANDS_H_
