// The mail draft that the address pages fill with recipients, and the
// reverse lookup of a person card by mail address.
//
// The draft is the child "MailDraft" of the current user's personal
// address record: "Field" (the mail's header field, as the page names it)
// and "Address" ("Items": one recipient text per recipient, each once). A
// recipient text is "\"Name\" <address>" of a person card (its computed
// name), or of a user or group record of the office (its stored "Name"),
// built as wide text, one for every address of the record's "Mail" (cut at
// commas and blanks, as the mail index cuts it, with the letters as they
// stand); a record without an address gives none, so the composer is never
// handed an empty "<>" or two addresses inside one pair of brackets, which
// the send refuses. Control characters of the name and the mail become
// blanks, so no line break of a stored value reaches a mail header, and the
// name loses '"' and '\\', so it stays one quoted word. Person cards the
// user may not read (another user's private cards) are passed over like
// records that are not there, so nothing of them reaches the draft.
#ifndef MODULES_ADDRESS_ADDRESS_DRAFTS_H_
#define MODULES_ADDRESS_ADDRESS_DRAFTS_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class CNameValueList;
class CScriptObject;
class CValue;

// Starts a draft: "Field" becomes the text and "Address" is emptied.
void InitMailDraft(const char* field);
// Every "Persons", "Users" or "Groups" entry (any case), in order, names a
// record by its decimal id; the recipient text of each record there is
// appended unless the draft holds it.
void AddDraftAddresses(const CNameValueList& fields);
// Every "Mail" entry removes the equal recipient text.
void RemoveDraftAddresses(const CNameValueList& fields);
// The users (members of the office's "Users") and then the person cards of
// the ids, as AddDraftAddresses adds them. Answers 1.
int32_t AddDraftRecipients(const std::vector<int32_t>& user_ids,
                           const std::vector<int32_t>& person_ids);
// The recipient texts of the record's "Name" and "Mail", one per address.
std::vector<std::u16string> FormatMailRecipients(CScriptObject* record);
// The recipient texts of a display name and a "Mail" text, one per address
// of the text; none when it holds no address (a piece without "@").
std::vector<std::u16string> MailRecipientTexts(std::u16string_view name,
                                               std::u16string_view mail);
// The id of the first person card, in the mail index's order, that carries
// the bare address of the text (a display name and an address in angle
// brackets, or an address alone) and that the user may read; 0 when none.
// Makes nothing.
int32_t GetAddressByMail(const char* text);

#endif  // MODULES_ADDRESS_ADDRESS_DRAFTS_H_
