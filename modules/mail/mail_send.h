// Composing and sending mail: the compose fields of a request become one
// RFC 822 message with MIME parts, written into the user's temporary
// source ("Personal", user id, "tmpsrc", kept after the send and
// overwritten by the next one), a "SentMail" copy filed into Sent, and one
// SMTP session. Forwarded attachments and draft files go along; the
// forwarded mail's attachments can also be copied into draft files for the
// compose page.
//
// What it guarantees:
// - Every refusal (errors below) is thrown before the session or ends the
//   request, so the copy, its moved draft files and the size counter are
//   then not committed.
// - The sender, header From and envelope alike, is always the user's own
//   "Mail"; the display name ("Title", else "Name") loses CR, LF, '"',
//   '\', '<' and '>', so it can never name another address.
// - SMTP goes to the server entry's "SMTPPort" when it is not 0, else 25.
// - "References" and "In-Reply-To" are written only for one message id
//   "<...>" without blanks or control bytes.
// - A forwarded part is attached decoded, so the receiver gets the file
//   and not its transfer encoding encoded once more.
// - Blind copies travel in the envelope only: the message has no Bcc
//   header; the copy keeps them under "BCC".
//
// Errors are thrown as plain ints (mail_errors.h, store_errors.h).
#ifndef MODULES_MAIL_MAIL_SEND_H_
#define MODULES_MAIL_MAIL_SEND_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class CNameValueList;
class CScriptObject;

namespace mail {

// Where SMTP goes when the entry names no port.
constexpr int32_t kDefaultSmtpPort = 25;

// The SMTP host and port of a server entry, with the login before SMTP
// when the entry asks for it. No entry or host: 11111 with `raise`, else
// false; a failed login: 1113 with `raise`, else false.
bool GetSmtpServer(int32_t server_id, std::string& host, int32_t& port, bool raise);
// Logs in to the current user's receive server and out again; true when
// the login succeeded. 11101 without a usable server entry.
bool PopBeforeSmtp();
// The current user's From text: "\"Title\" <Mail>", else "\"Name\"
// <Mail>", else the bare Mail. 10102 nobody logged in, 14702 no Mail.
std::string GetMailSender();
// The display name as it may stand between the quotes of a sender.
std::string SafeDisplayName(std::string_view name);
// Whether the text is one message id "<...>" without blanks or control
// bytes.
bool IsSingleMessageId(std::string_view text);
// The vCard of the user and the office (vformats/vcard_object.h).
bool MakeUserVCard(CScriptObject* user, std::string& text);

// Sends the composed mail of the request parameters. `close_office`
// closes "Office" once the user's settings are read. A refused address
// list (14703) names its first refused entry in the parameters
// "RefusedRecipient" and "RefusedField" ("To", "CC" or "BCC").
void SendMail(CNameValueList& parameters, bool close_office);
// How many bytes the mail of the composer's fields would be past the send
// limit with the file uploaded as "File" attached as well (its text, the
// draft files "File" keeps and the new file, counted as Send counts them);
// 0 when it fits, there is no limit or no file came.
int64_t AttachmentExcess(const CNameValueList& parameters);
// Keeps the composer's fields (To, CC, BCC, Subject, Data and the chosen
// draft files "File") as an unsent draft of the user: the one "UnsentID"
// names, or a new one. Answers its id. Sending it later takes it out.
int32_t SaveUnsentDraft(const CNameValueList& parameters);

// What ComposeAndSendMail works on; every object is reached before
// "Office" closes.
struct ComposedMail {
  int32_t user_id = 0;
  CScriptObject* mail_object = nullptr;   // the personal mail object
  CScriptObject* folder_map = nullptr;    // the cabinet's element map
  CScriptObject* sent_folder = nullptr;
  CScriptObject* draft_files = nullptr;   // Personal/"Draft"/"Files"
  std::string host;
  int32_t port = kDefaultSmtpPort;
  int64_t byte_limit = 0;                 // 0: none
  int32_t quota_mb = 0;
  std::string sender;
  std::string to, cc, bcc, subject, data, signature, references;
  int32_t forward_id = 0;
  std::vector<int32_t> file_ids;
  std::string vcard;
  std::string charset;
  int32_t zone_offset_minutes = 0;
};
void ComposeAndSendMail(const ComposedMail& mail);

// Copies the attachments of a received mail into draft files; the
// personal mail object's "ForwardFileIDs", or null when the id is no
// received mail of the user.
CScriptObject* GetForwardFiles(int32_t mail_id);
// Appends a new entry of the file to `files` and writes its bytes
// ("Personal", user id, entry id); false when nothing was written.
bool AddSentAttachmentFile(int32_t user_id, CScriptObject* files, std::string_view bytes,
                           const std::string& file_name);
// A draft file of the bytes; its entry id, 0 when nothing was written.
int32_t SaveDraftFile(int32_t user_id, std::string_view bytes, const std::string& file_name);

}  // namespace mail

#endif  // MODULES_MAIL_MAIL_SEND_H_
