/*
 * Turns the compose fields of a request into a MIME message, sends it over SMTP and files a copy
 * among the sent mail. SendMail reads the settings, objects and fields into a ComposedMail while
 * the user's database can still be reached, then hands that to ComposeAndSendMail. There the
 * message is written to the user's "tmpsrc" file through one stream, in the order headers, text,
 * attachments, and the same stream is rewound and read back by the SMTP session. The copy is
 * filled in step with the message, and a SizeCount shared with the attachment helpers guards the
 * send limit. The functions for unsent drafts, forwarded files and draft files prepare what a
 * later send picks up by id.
 */
#include "modules/mail/mail_send.h"

#include <algorithm>
#include <fstream>

#include "framework/cgi/request_parameters.h"
#include "framework/files/error_detail.h"
#include "framework/files/file_queue.h"
#include "framework/files/uploaded_files.h"
#include "framework/formats/file_encoding.h"
#include "framework/formats/mime_type.h"
#include "framework/module_api/mail_size.h"
#include "framework/module_api/module_services.h"
#include "framework/office/office.h"
#include "modules/admin/personal_data.h"
#include "modules/folders/personal/my_folder_elements.h"
#include "modules/folders/personal/personal_cabinet.h"
#include "modules/mail/mail_errors.h"
#include "modules/mail/mail_office.h"
#include "modules/mail/mail_records.h"
#include "modules/mail/mail_settings.h"
#include "modules/mail/mail_smtp_session.h"
#include "modules/mail/mime/mail_address.h"
#include "modules/mail/mime/mime_message.h"
#include "modules/mail/protocols/mail_error.h"
#include "modules/mail/protocols/mail_receiver.h"
#include "modules/mail/vformats/vcard_object.h"
#include "platform/files/file_system.h"
#include "store/base/store_errors.h"
#include "store/objects/map_index.h"
#include "store/objects/name_value_list.h"
#include "store/objects/object_collection.h"
#include "store/objects/script_object.h"
#include "store/objects/value.h"
#include "store/records/store_access.h"
#include "store/time/time_zone.h"
#include "store/values/value_collection.h"

namespace mail {

namespace {

constexpr const char* kMailer = "Quorvane ver.2 WebMail";
// A send limit at or above this many KB is no limit.
constexpr int32_t kUnlimitedSendKb = 2097151;

bool IsFlagSet(CScriptObject* object, const char* name) {
  return object->GetProperty(name).AsInt() != 0;
}

// Starts from "Personal", so SendMail has to call it before "Office" closes; a missing "Personal"
// throws instead of giving null.
CScriptObject* DraftFiles() {
  CScriptObject* personal = Root().GetObject("Personal");
  if (personal == nullptr) throw kErrorObjectNotFound;
  return GetChildObject(GetChildObject(personal, "Draft", 0, "Object"), "Files",
                        kInterfaceObjectCollection, "List");
}

// The path is made of "Personal", the user id and `last`, which is a file entry's id or "tmpsrc".
// Since the entry id is the file's name, an entry can move between lists without its file being
// touched. Callers about to write a new entry's file pass `create` as true, those that expect the
// file to be there pass false.
bool StoredFilePath(int32_t user_id, const std::string& last, std::string& path, bool create) {
  return Root().GetFilePaths().BuildFilePath({"Personal", std::to_string(user_id), last}, path,
                                              create);
}

// The message's "Content-Type" text of a file name's type.
std::string ContentTypeOf(const std::string& file_name) {
  CMimeType type;
  type.FromFileName(file_name.c_str());
  // Half a type would give a malformed value such as "text/", so both parts must be known or the
  // file goes as plain bytes.
  if (type.main_type.empty() || type.subtype.empty()) return "application/octet-stream";
  return type.main_type + "/" + type.subtype;
}

// A text attachment's type names the charset its bytes are in: `known`,
// the one they were decoded into or came in, else the one they read as
// (us-ascii for plain ASCII, else UTF-8, Shift_JIS, EUC-JP or the user's
// local encoding, as an uploaded file is read). A reader's program would
// otherwise take the bytes in a charset of its own choosing.
std::string WithTextCharset(std::string type, std::string_view bytes, const std::string& known) {
  // A type that already carries a parameter is left as it is, so no second charset can be added.
  // For example, "text/plain" with the bytes "abc" and no known charset becomes text/plain;
  // charset="us-ascii", while "image/png" comes back unchanged.
  if (type.compare(0, 5, "text/") != 0 || type.find(';') != std::string::npos) return type;
  std::string charset = known;
  if (charset.empty()) {
    const bool ascii = std::all_of(bytes.begin(), bytes.end(),
                                   [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    charset = ascii ? "us-ascii" : DetectFileEncoding(bytes);
  }
  // With no charset known or detected the parameter is left out, as an empty one would tell the
  // reader nothing.
  if (!charset.empty()) type += "; charset=\"" + charset + "\"";
  return type;
}

// The type of a received part as its headers name it.
std::string ContentTypeOf(const CMIMEPart& part) {
  if (part.GetMainType().empty() || part.GetSubType().empty()) return "application/octet-stream";
  return part.GetMainType() + "/" + part.GetSubType();
}

// The entry of an address list that the message writer refuses, with its
// control bytes made blanks; empty when it refuses none. A quote left open
// refuses the text from that quote on.
std::string RefusedEntry(std::string_view list) {
  std::vector<std::string> items;
  // The result tells whether the quotes were closed; the entries split off are checked in either
  // case, and a bad one among them takes precedence over the open quote.
  const bool closed = SplitAddressList(items, list);
  std::string refused;
  for (const std::string& item : items) {
    if (!CheckAddressListItem(item)) {
      refused = item;
      break;
    }
  }
  if (refused.empty() && !closed) refused = list.substr(list.rfind('"'));
  for (char& c : refused) {
    // The cast matters where char is signed: bytes from 0x80 up, as in Japanese text, would
    // compare as negative and be blanked too.
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = ' ';
  }
  return refused;
}

// Names the first refused recipient for the error page: "RefusedField"
// ("To", "CC" or "BCC") and "RefusedRecipient", both empty when no entry
// is to blame (no To and no CC).
void NameRefusedRecipient(const ComposedMail& mail) {
  std::string field;
  std::string entry;
  // The lists are walked in the order of the compose form's fields and the walk stops at the first
  // hit, so a bad To hides a bad CC until it is mended.
  for (const auto& [name, list] : {std::pair<const char*, const std::string&>{"To", mail.to},
                                   {"CC", mail.cc}, {"BCC", mail.bcc}}) {
    entry = RefusedEntry(list);
    if (!entry.empty()) {
      field = name;
      break;
    }
  }
  CValue value;
  for (const auto& [name, text] : {std::pair<const char*, const std::string&>{"RefusedField", field},
                                   {"RefusedRecipient", entry}}) {
    value.SetText(text.c_str());
    GetErrorDetail().SetValue(name, value);
  }
}

// The running size of the message against the send limit.
class SizeCount {
 public:
  explicit SizeCount(int64_t limit) : limit_(limit) {}
  // Throws as soon as the running total passes the limit; a total equal to it still fits. With a
  // limit of 10240, a text of 2000 bytes and a file of 8240 bytes pass, and one byte more throws.
  // A limit below 1 turns the check off. Attached bytes are counted in both sums, so total minus
  // attached leaves the text.
  void Add(int64_t bytes, bool attached) {
    total_ += bytes;
    if (attached) attached_ += bytes;
    if (limit_ >= 1 && total_ > limit_) throw kMailErrorTooLarge;
  }
  int64_t total() const { return total_; }
  int64_t attached() const { return attached_; }

 private:
  int64_t limit_;
  int64_t total_ = 0;
  int64_t attached_ = 0;
};

void AttachForwardedParts(const ComposedMail& mail, CMIMEMessage& message, CScriptObject* copy,
                          SizeCount& size) {
  // The id comes from the request, so the element found may be missing or of another kind; the
  // cast gives null in both cases.
  auto* forwarded = dynamic_cast<CMail*>(GetElementFromMap(mail.folder_map, mail.forward_id));
  if (forwarded == nullptr) throw kErrorObjectNotFound;
  // "Prefix" and "Key" name the user's storage area and are set before LoadSource, as in
  // GetForwardFiles; keep that order.
  forwarded->SetPropertyText("Prefix", "Personal");
  forwarded->SetPropertyText("Key", std::to_string(mail.user_id).c_str());
  forwarded->LoadSource();
  CScriptObject* files = GetChildObject(copy, "Files", kInterfaceObjectCollection, "List");
  const auto& parts = forwarded->GetMessage().GetChildren();
  // Child 0 is passed over and the rest are taken as attachments. A message without children skips
  // the loop, so nothing is attached.
  for (size_t i = 1; i < parts.size(); ++i) {
    const CMIMEPart& part = *parts[i];
    // AddSentAttachmentFile answers false for no bytes, which would end the whole send, so an
    // empty part has to be skipped here.
    if (part.GetBodySize() < 1) continue;
    // Decoded, as the draft copies are: attached as stored, the part's
    // transfer encoding would be encoded once more.
    std::string bytes;
    if (!part.GetDecodedBody(bytes)) throw kErrorUploadMissing;
    // Counted before the part is written, so one that breaks the limit stops the send first. The
    // decoded size counts, not the larger encoded one.
    size.Add(static_cast<int64_t>(bytes.size()), true);
    const std::string name = part.GetSaveName();
    // A text/plain body decodes into the local charset, which it then
    // must name; other bodies keep the charset they came in.
    std::string charset = part.GetCharset();
    const std::string& local = forwarded->GetMessage().GetLocalCharset();
    if (part.IsType("text", "plain") && !local.empty()) charset = local;
    const std::string type = WithTextCharset(ContentTypeOf(part), bytes, charset);
    if (!message.AddAttachmentData(bytes, type, name)) throw kErrorUploadMissing;
    // The copy gets a stored file of its own under a new entry id, so it does not depend on the
    // forwarded mail staying in its folder.
    if (!AddSentAttachmentFile(mail.user_id, files, bytes, name)) throw kErrorUploadMissing;
  }
}

// Attaches the chosen draft files in the order of their ids and moves their entries from the draft
// list into the copy's "Files". Unlike forwarded parts they are not stored a second time: entry
// and file change owner together.
void AttachDraftFiles(const ComposedMail& mail, CMIMEMessage& message, CScriptObject* copy,
                      SizeCount& size) {
  const bool keep_files = IsFlagSet(mail.mail_object, "SaveFiles");
  CObjectCollection* drafts = GetObjectCollection(mail.draft_files);
  CObjectCollection* files =
      GetObjectCollection(GetChildObject(copy, "Files", kInterfaceObjectCollection, "List"));
  const int32_t now = Root().GetRequestTime();
  for (int32_t id : mail.file_ids) {
    CScriptObject* entry = GetCollectionMember(mail.draft_files, id, 0);
    std::string path;
    if (!StoredFilePath(mail.user_id, std::to_string(id), path, false)) {
      throw kErrorUploadMissing;
    }
    std::string bytes;
    // A missing or unreadable file ends the send, so a mail does not go out lacking a file the
    // user chose.
    if (!platform::ReadWholeFile(path, &bytes)) throw kErrorUploadMissing;
    // An empty file stays a draft.
    if (bytes.empty()) continue;
    // Comes before the entry is moved, so a file over the limit throws while its entry is still in
    // the draft list.
    size.Add(static_cast<int64_t>(bytes.size()), true);
    const std::string name = entry->GetProperty("FileName").AsText();
    if (!message.AddAttachmentData(bytes, WithTextCharset(ContentTypeOf(name), bytes, ""), name)) {
      throw kErrorUploadMissing;
    }
    // The entry keeps its id, so its stored file stays where it is.
    if (drafts->RemoveWithoutReleasing(entry) == 0 || files->AddWithoutStoring(entry) == 0) {
      throw kErrorUploadMissing;
    }
    entry->SetProperty("TimeStamp", TimeStampValue(now));
    // With "SaveFiles" off the copy still lists the file's name and time, and size 0 shows that it
    // takes up no space.
    entry->SetPropertyInt("Size", keep_files ? static_cast<int32_t>(bytes.size()) : 0);
    if (!keep_files) {
      // The removal is handed to the file queue and not done on the spot, because later
      // attachments and the SMTP session can still throw.
      Root().GetFileOperations().GetFileQueue().QueueRemove("Personal", nullptr, mail.user_id, id);
    }
  }
}

// Takes the finished unsent draft out of the "Unsent" map, under the key it
// was filed with ("CTime"; drafts of older stores were keyed "TimeStamp").
void DropUnsentDraft(CScriptObject* unsent_map, int32_t unsent_id) {
  // Runs after the mail has gone, so no id, an unknown id or a map without an index is passed over
  // quietly instead of being reported as a failed send.
  if (unsent_id == 0) return;
  CScriptObject* draft = FindObjectById(unsent_map, unsent_id);
  if (draft == nullptr) return;
  auto* index = static_cast<CMapIndex*>(unsent_map->GetInterface(kInterfaceMapIndex));
  if (index == nullptr) return;
  // An index entry is found by key and id together, so a wrong key removes nothing and answers
  // false, which leads to the second try.
  if (!index->Remove(draft->GetProperty("CTime"), unsent_id)) {
    index->Remove(draft->GetProperty("TimeStamp"), unsent_id);
  }
}

// A recipient list the message refused: the error page names the first
// address of it that is none (all of the list when a quote is left open),
// so the user sees which one to mend.
[[noreturn]] void RefuseRecipients(std::string_view list) {
  std::vector<std::string> addresses;
  // This is just the starting value: when the loop below finds a bad address, that address
  // replaces the whole list.
  std::string refused = SplitAddressList(addresses, list) ? std::string() : std::string(list);
  for (const std::string& address : addresses) {
    if (!CheckAddressSpecials(address)) {
      refused = address;
      break;
    }
  }
  const size_t first = refused.find_first_not_of(" \t\r\n");
  const size_t last = refused.find_last_not_of(" \t\r\n");
  // Trims the blanks around the address: " bob@x " has first 1 and last 5, which gives the 5
  // characters "bob@x". With nothing refused both positions are npos and substr would throw, hence
  // the test.
  CMailError::Get().address =
      first == std::string::npos ? std::string() : refused.substr(first, last - first + 1);
  // SendMail catches this code, adds the refused field and entry to the error detail and throws it
  // on.
  throw kMailErrorBadRecipients;
}

}  // namespace

// Looks the entry up, fills `host` and `port`, and may contact the receive server before it
// returns. The caller can use both values only after true; on a failed login they are already
// filled in.
bool GetSmtpServer(int32_t server_id, std::string& host, int32_t& port, bool raise) {
  CObjectCollection* servers = GetObjectCollection(GetMailServerList());
  CScriptObject* server =
      server_id > 0 && servers->Contains(server_id) ? servers->Get(server_id) : nullptr;
  host = server != nullptr ? server->GetProperty("SMTP").AsText() : "";
  // This also covers an id that is not in the list: `server` is null then and the host empty, so
  // the lines below may use `server` without a test of their own.
  if (host.empty()) {
    if (raise) throw kErrorNoMailServer;
    return false;
  }
  // The port the entry's connection test uses is the one mail goes to: an
  // office whose server takes mail on 587 could otherwise never send.
  const int32_t entry_port = server->GetProperty("SMTPPort").AsInt();
  port = entry_port != 0 ? entry_port : kDefaultSmtpPort;
  if (IsFlagSet(server, "POPBeforeSMTP") && !PopBeforeSmtp()) {
    if (raise) throw kMailErrorSmtpSession;
    return false;
  }
  return true;
}

// The login itself is the point and no mail is fetched: a server with POP before SMTP accepts mail
// from a client's address for a while after a login. Logout follows only a login that succeeded.
bool PopBeforeSmtp() {
  ReceiveAccount account;
  if (!GetReceiveAccount(account, true, false)) return false;
  CMailReceiverHolder holder(account.server_type != 0);
  const bool logged_in =
      holder->Login(account.host, account.user, account.password, account.apop, account.port);
  if (logged_in) holder->Logout();
  return logged_in;
}

// The characters are dropped, not escaped, so the result can stand between quotes as it is. Bob"
// <x@y> becomes Bob x@y, which cannot close the quote or open an address.
std::string SafeDisplayName(std::string_view name) {
  std::string safe;
  for (char c : name) {
    if (c == '\r' || c == '\n' || c == '"' || c == '\\' || c == '<' || c == '>') continue;
    safe += c;
  }
  return safe;
}

std::string GetMailSender() {
  CScriptObject* user = Root().GetCurrentUser();
  if (user == nullptr) throw kErrorNotLoggedIn;
  const std::string address = user->GetProperty("Mail").AsText();
  if (address.empty()) throw kMailErrorBadSender;
  std::string name = SafeDisplayName(GetPersonalMailObject()->GetProperty("Title").AsText());
  // Tested after the cleaning, so a "Title" made up of dropped characters alone also falls back to
  // "Name".
  if (name.empty()) name = SafeDisplayName(user->GetProperty("Name").AsText());
  if (name.empty()) return address;
  return "\"" + name + "\" <" + address + ">";
}

bool IsSingleMessageId(std::string_view text) {
  // Three characters is the least: both brackets and something between them.
  if (text.size() < 3 || text.front() != '<' || text.back() != '>') return false;
  for (size_t i = 1; i + 1 < text.size(); ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    // A bracket inside means more than one id: in "<a@b><c@d>" the '>' at index 4 refuses the
    // text. Bytes from 0x80 up pass.
    if (byte <= 0x20 || byte == 0x7F || byte == '<' || byte == '>') return false;
  }
  return true;
}

// The company fields come from "Office", so SendMail calls this before it may close it. Without an
// "Office" the card holds the user's own fields and is still written.
bool MakeUserVCard(CScriptObject* user, std::string& text) {
  if (user == nullptr) return false;
  CVCardObject card;
  card.SetProperty("VCardFirstName", user->GetProperty("Name"));
  card.SetProperty("VCardFirstYomi", user->GetProperty("Yomi"));
  card.SetProperty("VCardPersonalMail", user->GetProperty("Mail"));
  if (CScriptObject* office = Root().GetObject("Office")) {
    card.SetProperty("VCardCompanyName", office->GetProperty("Name"));
    card.SetProperty("VCardCompanyYomi", office->GetProperty("Yomi"));
    card.SetProperty("VCardCompanyURL", office->GetProperty("URL"));
    card.SetProperty("VCardCompanyTel", office->GetProperty("Tel"));
    card.SetProperty("VCardCompanyFax", office->GetProperty("Fax"));
  }
  return card.Write(text) == 1;
}

// A forecast for the compose page that changes nothing. It reads file sizes from the file system
// instead of loading the files.
int64_t AttachmentExcess(const CNameValueList& parameters) {
  COffice& root = Root();
  CScriptObject* user = root.GetCurrentUser();
  if (user == nullptr) throw kErrorNotLoggedIn;
  int32_t send_kb = 0;
  GetMailLimits(&send_kb, nullptr);
  // A limit from 1 to 2097150 KB is in force and anything else means none; SendMail applies the
  // same test, so change both together.
  if (send_kb < 1 || send_kb >= kUnlimitedSendKb) return 0;
  const CUploadedFile* upload = GetRequestUploads().FindByName("File");
  if (upload == nullptr) return 0;
  // What Send would count: the text, the draft files kept and the new one.
  int64_t total = upload->GetSize();
  total += static_cast<int64_t>(std::string(parameters.GetValue("Data").AsText()).size());
  std::vector<int32_t> file_ids;
  CollectIntParams("File", parameters, file_ids);
  for (int32_t id : file_ids) {
    std::string path;
    // A draft file that cannot be found counts as nothing here, while the send itself throws for
    // it.
    if (!StoredFilePath(user->GetId(), std::to_string(id), path, false)) continue;
    const platform::FileStatus status = platform::GetFileStatus(path);
    if (status.exists && status.is_regular) total += static_cast<int64_t>(status.size);
  }
  const int64_t limit = int64_t{send_kb} * 1024;
  // With a limit of 10 KB, which is 10240 bytes, and a total of 12000 the answer is 1760.
  return total > limit ? total - limit : 0;
}

// Works in a fixed order: server and limits, sender and card, the objects of the personal
// database, then the optional closing of "Office", and last the plain request fields. The server
// comes first, so a user without one is refused before anything is composed.
void SendMail(CNameValueList& parameters, bool close_office) {
  COffice& root = Root();
  CScriptObject* user = root.GetCurrentUser();
  if (user == nullptr) throw kErrorNotLoggedIn;
  ComposedMail mail;
  mail.user_id = user->GetId();
  mail.mail_object = GetPersonalMailObject();
  GetSmtpServer(GetUserMailAccount()->GetProperty("MailServerID").AsInt(), mail.host, mail.port,
                true);
  int32_t send_kb = 0;
  GetMailLimits(&send_kb, nullptr);
  // SizeCount takes 0 as no limit, so both "none set" and "unlimited" are turned into 0 here.
  mail.byte_limit = send_kb >= 1 && send_kb < kUnlimitedSendKb ? int64_t{send_kb} * 1024 : 0;
  SetMailLimitsInForce(parameters);
  mail.sender = GetMailSender();
  mail.quota_mb = GetMailConfig()->GetProperty("UserLimit").AsInt();
  if (IsFlagSet(mail.mail_object, "SendCard")) MakeUserVCard(user, mail.vcard);

  // Everything of the user's database is reached before "Office" closes:
  // without a current user the personal database could not be opened.
  mail.folder_map = GetMyFolderMap();
  mail.sent_folder = GetSentFolder();
  mail.draft_files = DraftFiles();
  CScriptObject* unsent_map = GetUnsentMap();
  const auto text = [&parameters](const char* name) {
    return std::string(parameters.GetValue(name).AsText());
  };
  mail.signature = text("Signature");
  const int32_t signature_id = parameters.GetValue("SignatureID").AsInt();
  // Signature text in the request wins. The stored signature is used only when there is no such
  // text, "Smart" is set and an id is given, and it has to be read before "Office" closes.
  if (mail.signature.empty() && parameters.GetValue("Smart").AsInt() != 0 && signature_id != 0) {
    mail.signature =
        GetCollectionMember(GetMailSignatures(), signature_id, 0)->GetProperty("Data").AsText();
  }
  if (close_office) root.CloseOffice();

  mail.to = text("To");
  mail.cc = text("CC");
  mail.bcc = text("BCC");
  mail.subject = text("Subject");
  mail.data = text("Data");
  mail.references = text("References");
  mail.charset = text("Charset");
  mail.forward_id = parameters.GetValue("Forward").AsInt();
  mail.zone_offset_minutes = GetZoneOffsetMinutes(GetSessionTimeZone());
  CollectIntParams("File", parameters, mail.file_ids);
  try {
    ComposeAndSendMail(mail);
  } catch (int code) {
    // The lists are still at hand here, so the refused entry can be named before the same code is
    // thrown on to the caller.
    if (code == kMailErrorBadRecipients) NameRefusedRecipient(mail);
    throw;
  }
  // Reached only when the send did not throw, so after a failure the unsent draft is still there
  // for another try.
  DropUnsentDraft(unsent_map, parameters.GetValue("UnsentID").AsInt());
}

int32_t SaveUnsentDraft(const CNameValueList& parameters) {
  COffice& root = Root();
  if (root.GetCurrentUser() == nullptr) throw kErrorNotLoggedIn;
  CScriptObject* unsent_map = GetUnsentMap();
  const int32_t unsent_id = parameters.GetValue("UnsentID").AsInt();
  // An id that no longer names a draft is treated like none, so the id returned can differ from
  // the one passed in and the caller should go on with the new one.
  CScriptObject* draft = unsent_id != 0 ? FindObjectById(unsent_map, unsent_id) : nullptr;
  const CValue now = TimeStampValue(root.GetRequestTime());
  if (draft == nullptr) {
    draft = CreateMyFolderElement(unsent_map, "Unsent", now, now, nullptr);
  } else {
    // Only the change time moves on. "CTime" must stay as it is, because DropUnsentDraft removes
    // the draft from the map by that key.
    draft->SetProperty("MTime", now);
  }
  // Pairs of request field and stored property; they differ for "CC", which is stored as "Cc", as
  // in the sent copy.
  const std::pair<const char*, const char*> fields[] = {
      {"To", "To"}, {"CC", "Cc"}, {"BCC", "BCC"}, {"Subject", "Subject"}, {"Data", "Data"}};
  for (const auto& [parameter, property] : fields) {
    draft->SetPropertyText(property, parameters.GetValue(parameter).AsText());
  }
  // The chosen draft files stay the user's draft files until the mail goes.
  std::vector<int32_t> file_ids;
  CollectIntParams("File", parameters, file_ids);
  CScriptObject* files = GetChildObject(draft, "Files", kInterfaceValueCollection, "Items");
  CValueCollection* ids = GetValueCollection(files);
  if (ids == nullptr) throw kErrorObjectNotCreated;
  // Emptied first, so saving again replaces the choice and a file the user has taken out does not
  // linger.
  ids->RemoveAll();
  for (int32_t id : file_ids) ids->Add(CValue(id));
  return draft->GetId();
}

void ComposeAndSendMail(const ComposedMail& mail) {
  COffice& root = Root();
  std::string directory;
  // The directory is made first, because opening a stream can create a file but not the directory
  // it lies in.
  if (!root.GetFilePaths().BuildFileDirPath({"Personal", std::to_string(mail.user_id), "tmpsrc"},
                                            directory, true)) {
    throw kErrorFile;
  }
  std::string path;
  if (!StoredFilePath(mail.user_id, "tmpsrc", path, false)) throw kErrorUploadMissing;
  // One stream serves for writing the message and for reading it back. The truncation clears the
  // user's previous message, and binary mode keeps the line ends exactly as written.
  std::fstream source(path, std::ios::in | std::ios::out | std::ios::trunc | std::ios::binary);
  if (!source) throw kErrorUnexpected;

  CMIMEMessage message;
  const std::string local = MessageLocalCharset();
  message.SetLocalCharset(local);
  message.SetMailCharset(!mail.charset.empty() ? mail.charset : MessageMailCharset(local));
  message.SetTimeZoneOffset(mail.zone_offset_minutes);
  message.BeginWrite(source);
  // Checked before the copy is created, so a full mailbox gains no new element.
  if (!CheckMailQuota(mail.mail_object, mail.quota_mb)) throw kMailErrorQuotaUsedUp;

  const CValue now = TimeStampValue(root.GetRequestTime());
  // The copy enters the element map now, because the attachment helpers need its "Files" list, but
  // it joins the Sent folder only in the last step.
  CScriptObject* copy = CreateMyFolderElement(mail.folder_map, "SentMail", now, now, "SentMail");
  copy->SetProperty("TimeStamp", now);
  copy->SetPropertyCString("From", mail.sender);
  if (!message.SetAddress("From", mail.sender)) throw kMailErrorBadSender;
  // Blind copies alone are not enough. No single entry is to blame here, so NameRefusedRecipient
  // finds nothing to name unless the BCC list is itself bad.
  if (mail.to.empty() && mail.cc.empty()) throw kMailErrorBadRecipients;
  if (!mail.to.empty()) {
    if (!message.SetAddressList("To", mail.to)) RefuseRecipients(mail.to);
    copy->SetPropertyCString("To", mail.to);
  } else {
    // The writer needs a To line; a mail to copies only names nobody there.
    message.GetHeaderRef("To") = "undisclosed-recipients:;";
  }
  if (!mail.cc.empty()) {
    if (!message.SetAddressList("Cc", mail.cc)) RefuseRecipients(mail.cc);
    copy->SetPropertyCString("Cc", mail.cc);
  }
  if (!mail.bcc.empty()) {
    // Checks the list like the others; delivery to these addresses comes from handing mail.bcc to
    // SendOverSmtp further down.
    if (!message.SetAddressList("Bcc", mail.bcc)) RefuseRecipients(mail.bcc);
    copy->SetPropertyCString("BCC", mail.bcc);
  }
  if (!message.SetHeaderEncoded("Subject", mail.subject)) throw kMailErrorWriteFailed;
  copy->SetPropertyCString("Subject", mail.subject);
  if (!message.SetHeaderEncoded("X-Mailer", kMailer)) throw kMailErrorWriteFailed;
  // Anything but one message id could carry text of its own into the
  // header.
  if (IsSingleMessageId(mail.references)) {
    if (!message.SetHeaderEncoded("References", mail.references) ||
        !message.SetAddress("In-Reply-To", mail.references)) {
      throw kMailErrorWriteFailed;
    }
  }
  // The headers are written before a file is read, so the choice rests on what was asked for, not
  // on what gets attached. If the chosen draft files turn out empty, the message is multipart with
  // the text as its one part. The same flag must pick the body call below, or header and body
  // would disagree.
  const bool multipart = !mail.vcard.empty() || mail.forward_id != 0 || !mail.file_ids.empty();
  if (!message.SetContentType(multipart ? "multipart/mixed" : "text/plain") ||
      !message.WriteHeaders()) {
    throw kMailErrorWriteFailed;
  }

  // Message, copy and size count share this text: "Hi" with the signature "Bob" becomes "Hi", a
  // line feed and "Bob", 6 bytes.
  const std::string body =
      mail.signature.empty() ? mail.data : mail.data + "\n" + mail.signature;
  copy->SetPropertyCString("Data", body);
  if (!(multipart ? message.AddTextPart(body) : message.WriteBody(body, false))) {
    throw kMailErrorWriteFailed;
  }
  SizeCount size(mail.byte_limit);
  size.Add(static_cast<int64_t>(body.size()), false);
  if (!mail.vcard.empty() && !message.AddAttachmentData(mail.vcard, "text/x-vcard", "user.vcf")) {
    throw kErrorUploadMissing;
  }
  if (mail.forward_id != 0) AttachForwardedParts(mail, message, copy, size);
  AttachDraftFiles(mail, message, copy, size);
  // Finishes the message, so it has to follow the last attachment and come before the stream is
  // read back.
  if (!message.EndWrite()) throw kMailErrorSmtpSession;

  // Leftover state flags would make the seek fail, so they are cleared first. The seek is needed
  // even so: a file stream must be repositioned between writing and reading, and the session has
  // to start at the first header.
  source.clear();
  source.seekg(0);
  SendOverSmtp(mail.host, mail.port, mail.sender, {mail.to, mail.cc, mail.bcc}, source);

  const bool keep_files = IsFlagSet(mail.mail_object, "SaveFiles");
  // Without kept files the copy is charged for its text alone: a text of 2000 bytes with a draft
  // file of 50000 counts as 52000 when files are kept and as 2000 when not.
  const int64_t sent = size.total() - (keep_files ? 0 : size.attached());
  // The property holds 32 bits, so a larger sum is capped, as a plain cast could turn it negative.
  const auto sent_size = static_cast<int32_t>(std::min<int64_t>(sent, INT32_MAX));
  copy->SetPropertyInt("Size", sent_size);
  AddMailSize(false, false, sent_size);
  // Filing comes after the session, so a mail the server refused does not show up among the sent
  // ones.
  AddElementToFolder(copy, mail.sent_folder, false);
}

// Gives each attachment a draft file and collects the ids in "ForwardFileIDs", so the compose page
// can offer them like files the user uploaded.
CScriptObject* GetForwardFiles(int32_t mail_id) {
  COffice& root = Root();
  if (root.GetCurrentUser() == nullptr) throw kErrorNotLoggedIn;
  auto* forwarded = dynamic_cast<CMail*>(FindMyFolderElement(mail_id));
  if (forwarded == nullptr || !IsMailElement(forwarded)) return nullptr;
  CScriptObject* ids_object =
      GetChildObject(GetPersonalMailObject(), "ForwardFileIDs", kInterfaceValueCollection, "Items");
  CValueCollection* ids = GetValueCollection(ids_object);
  // Comes after the checks above: a wrong id leaves the former list alone, a right one replaces
  // it.
  ids->RemoveAll();
  const int32_t user_id = root.GetCurrentUserId();
  forwarded->SetPropertyText("Prefix", "Personal");
  forwarded->SetPropertyText("Key", std::to_string(user_id).c_str());
  forwarded->LoadSource();
  const auto& parts = forwarded->GetMessage().GetChildren();
  for (size_t i = 1; i < parts.size(); ++i) {
    const CMIMEPart& part = *parts[i];
    // A nested multipart entity is no file of its own.
    if (part.GetBodySize() <= 0 || part.IsMultipart()) continue;
    const std::string name = part.GetSaveName();
    std::string bytes;
    // A part that cannot be decoded is left out here, so the compose page still opens with the
    // others; AttachForwardedParts throws in the same case.
    if (!part.GetDecodedBody(bytes)) continue;
    CScriptObject* slot = admin::GetDraftFileSlot();
    std::string path;
    if (!StoredFilePath(user_id, std::to_string(slot->GetId()), path, true) ||
        !platform::ReplaceFile(path, bytes)) {
      throw kErrorUploadMissing;
    }
    // The slot is described after its bytes are stored, so its name and size do not change when
    // the write fails.
    slot->SetPropertyCString("FileName", name);
    slot->SetProperty("TimeStamp", TimeStampValue(root.GetRequestTime()));
    slot->SetPropertyInt("Size", static_cast<int32_t>(bytes.size()));
    CValue id;
    id.SetInt(slot->GetId());
    ids->Add(id);
  }
  return ids_object;
}

bool AddSentAttachmentFile(int32_t user_id, CScriptObject* files, std::string_view bytes,
                           const std::string& file_name) {
  CObjectCollection* list = files != nullptr ? GetObjectCollection(files) : nullptr;
  if (list == nullptr || bytes.empty()) return false;
  // The entry is made before the file, because its id gives the file its name. If the write then
  // fails the entry is already in the list, so a caller must treat false as the end of the
  // operation, as AttachForwardedParts does by throwing.
  CScriptObject* entry = CreateObjectIn("Object", files);
  if (!list->AddTail(entry)) return false;
  entry->SetProperty("TimeStamp", TimeStampValue(Root().GetRequestTime()));
  entry->SetPropertyCString("FileName", file_name);
  entry->SetPropertyInt("Size", static_cast<int32_t>(bytes.size()));
  std::string path;
  return StoredFilePath(user_id, std::to_string(entry->GetId()), path, true) &&
         platform::ReplaceFile(path, bytes);
}

// Answers 0 both for no bytes and for a failed write, where GetForwardFiles throws for the latter,
// so the caller has to test the id. The slot's properties are set after the write, which leaves
// them untouched on failure.
int32_t SaveDraftFile(int32_t user_id, std::string_view bytes, const std::string& file_name) {
  if (bytes.empty()) return 0;
  CScriptObject* slot = admin::GetDraftFileSlot();
  std::string path;
  if (!StoredFilePath(user_id, std::to_string(slot->GetId()), path, true) ||
      !platform::ReplaceFile(path, bytes)) {
    return 0;
  }
  slot->SetProperty("TimeStamp", TimeStampValue(Root().GetRequestTime()));
  slot->SetPropertyCString("FileName", file_name);
  slot->SetPropertyInt("Size", static_cast<int32_t>(bytes.size()));
  return slot->GetId();
}

}  // namespace mail
