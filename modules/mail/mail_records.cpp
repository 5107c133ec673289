/*
 * Answers the computed properties of stored mail records, some from fields kept in the record and
 * some from a MIME source file parsed on demand. GetProperty tests the name step by step: SizeKB
 * or ReplySubject need only stored fields, while others call LoadSource, which finds the file from
 * Prefix, Key and the record id and fills one Loaded object that the message, part and collection
 * methods share. Prefix must therefore be set before the first reading that needs the source.
 * Reply and forward texts build on Data. Computed values leave through the shared CValue::Result.
 * CSentMail computes from stored fields alone.
 */
#include "modules/mail/mail_records.h"

#include <cstring>
#include <string_view>
#include <vector>

#include "framework/files/file_paths.h"
#include "framework/office/office.h"
#include "framework/output/html_output.h"
#include "modules/mail/mail_errors.h"
#include "modules/mail/mime/charset_conversion.h"
#include "modules/mail/mime/html_text.h"
#include "modules/mail/mime/mail_address.h"
#include "modules/mail/mime/mail_contents.h"
#include "modules/mail/mime/mail_part_object.h"
#include "modules/mail/mime/mail_source.h"
#include "modules/mail/mime/mime_message.h"
#include "platform/files/file_system.h"
#include "store/file/class_registry.h"
#include "store/objects/locale.h"
#include "store/objects/u_string.h"
#include "store/objects/value.h"
#include "store/values/value_collection.h"

namespace {

// The names given here are the same strings that GetClassName returns, so the two places have to
// change together.
TClassFactory<CMail> mail_factory("Mail");
TClassFactory<CSentMail> sent_mail_factory("SentMail");

// The members answered by the whole message's part object.
constexpr const char* kPartMembers[] = {"ContentType", "ParentType", "Type",     "MIMEType",
                                        "MainType",    "SubType",    "Name",     "FileName"};

// Folds only A to Z, so the result depends on no locale and bytes above ASCII must match exactly.
bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i) {
    char a = text[i];
    char b = prefix[i];
    if (a >= 'A' && a <= 'Z') a = static_cast<char>(a - 'A' + 'a');
    if (b >= 'A' && b <= 'Z') b = static_cast<char>(b - 'A' + 'a');
    if (a != b) return false;
  }
  return true;
}

// Changes ASCII letters only, which leaves the bytes of a UTF-8 sequence intact.
std::string Lower(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

std::string TrimBlanks(std::string_view text) {
  const size_t first = text.find_first_not_of(" \t\r\n");
  // Text of blanks alone ends here, because substr with a start of npos would throw.
  if (first == std::string_view::npos) return std::string();
  const size_t last = text.find_last_not_of(" \t\r\n");
  return std::string(text.substr(first, last - first + 1));
}

// The items of an address list: split at commas outside double quotes and
// angle brackets, so a display name "Doe, Ann" stays one item.
std::vector<std::string> SplitAddressList(std::string_view list) {
  std::vector<std::string> items;
  bool quoted = false;
  int angle = 0;
  size_t start = 0;
  // The loop runs one step past the end and reads a comma there, so the last item is stored by the
  // same code as the others.
  for (size_t i = 0; i <= list.size(); ++i) {
    const char c = i < list.size() ? list[i] : ',';
    // A quote after a backslash belongs to the name and does not open or close the quoted stretch.
    if (c == '"' && (i == 0 || list[i - 1] != '\\')) quoted = !quoted;
    if (!quoted && c == '<') ++angle;
    if (!quoted && c == '>' && angle > 0) --angle;
    // The comma added at the end splits whatever the state, so an unclosed quote or angle bracket
    // still yields its item instead of losing it.
    if (c != ',' || (i < list.size() && (quoted || angle > 0))) continue;
    std::string item = TrimBlanks(list.substr(start, i - start));
    // Empty items are dropped: "a, ,b" gives "a" and "b".
    if (!item.empty()) items.push_back(std::move(item));
    start = i + 1;
  }
  return items;
}

// Returns a reference to one shared value, so a caller must take what it needs before the next
// computed property overwrites it.
const CValue& TextResult(const std::string& text) {
  CValue::Result.SetCString(text);
  return CValue::Result;
}

// The source file's path parts: the parts of Prefix, of Key, and the id.
void AppendParts(const std::string& text, CPathParts& parts) {
  size_t start = 0;
  while (start <= text.size()) {
    const size_t end = std::min(text.find('/', start), text.size());
    // Empty parts are skipped, so leading, trailing and doubled slashes do not matter: "a//b/"
    // gives "a" and "b", and an empty Key adds nothing.
    if (end > start) parts.push_back(text.substr(start, end - start));
    start = end + 1;
  }
}

}  // namespace

// Rounds up to whole KB: 1024 gives 1023 / 1024 + 1 = 1, and 1025 gives 2. For 0 the division of
// -1 truncates to 0, so the result is 1. The subtraction is done in 64 bits so that the smallest
// int32_t cannot overflow.
int32_t MailSizeKB(int32_t size) { return static_cast<int32_t>((int64_t{size} - 1) / 1024 + 1); }

// The comparison covers the whole prefix with its blank, so "re: x" stays as it is while "Re:x"
// becomes "Re: Re:x".
std::string PrefixedSubject(const std::string& subject, const char* prefix) {
  if (StartsWithNoCase(subject, prefix)) return subject;
  return prefix + subject;
}

std::string DropOwnAddress(const std::string& list, const std::string& own) {
  const std::string own_address = Lower(TrimBlanks(own));
  std::string kept;
  for (const std::string& item : SplitAddressList(list)) {
    std::string name;
    std::string address;
    ParseMailAddressParts(item, name, address);
    // An empty own address drops nothing; otherwise an item without an address would count as a
    // match.
    if (!own_address.empty() && Lower(address) == own_address) continue;
    if (!kept.empty()) kept += ", ";
    // The item goes back as it was written, display name included; only the comparison uses the
    // lowered address.
    kept += item;
  }
  return kept;
}

// Only the first line decides, so a text that starts with CR LF and has bare LFs further down is
// left alone. The test for position 0 keeps the index from running below the start.
bool NeedsCrLfRewrite(const std::string& bytes) {
  const size_t end = bytes.find('\n');
  return end != std::string::npos && (end == 0 || bytes[end - 1] != '\r');
}

std::string WithCrLfLineEnds(const std::string& bytes) {
  std::string out;
  out.reserve(bytes.size() + bytes.size() / 32);
  for (size_t i = 0; i < bytes.size(); ++i) {
    // Looks at the input rather than the output, so an existing CR LF gains no second CR and a
    // further run changes nothing: "a\nb\r\n" becomes "a\r\nb\r\n".
    if (bytes[i] == '\n' && (i == 0 || bytes[i - 1] != '\r')) out += '\r';
    out += bytes[i];
  }
  return out;
}

// --- CMail -------------------------------------------------------------------------------

struct CMail::Loaded {
  CMailSource source;
  CMIMEMessage message;
  std::unique_ptr<CMailPartObject> part;
  bool done = false;
};

CMail::CMail(CObjectDatabase* database) : CStoreObject(database) {}

// Defined here because the unique_ptr needs the complete type Loaded to delete it, and the header
// only declares that type.
CMail::~CMail() = default;

void* CMail::GetInterface(int32_t kind) {
  // The cast must come before the conversion to void*: with two base classes the collection part
  // lies at its own address, and a plain this would point to the wrong one.
  if (kind == kInterfaceObjectCollection) return static_cast<CObjectCollection*>(this);
  return CStoreObject::GetInterface(kind);
}

// Returns true when the name was one of the two kept in memory; on false the calling setter hands
// the value to the stored object. Each typed setter has to ask here first, or the location would
// be stored with the record.
bool CMail::SetLocation(const char* name, const std::string& text) {
  if (NameEquals(name, "Prefix")) {
    prefix_ = text;
    return true;
  }
  if (NameEquals(name, "Key")) {
    key_ = text;
    return true;
  }
  return false;
}

void CMail::SetProperty(const char* name, const CValue& value) {
  if (!SetLocation(name, value.AsText())) CStoreObject::SetProperty(name, value);
}

void CMail::SetPropertyText(const char* name, const char* text) {
  if (!SetLocation(name, text != nullptr ? text : "")) CStoreObject::SetPropertyText(name, text);
}

void CMail::SetPropertyCString(const char* name, const std::string& value) {
  if (!SetLocation(name, value)) CStoreObject::SetPropertyCString(name, value);
}

void CMail::SetPropertyUString(const char* name, const CUString& value) {
  // Checks the name before converting, so other properties reach the base class in their own type.
  if (NameEquals(name, "Prefix") || NameEquals(name, "Key")) {
    CValue text;
    text.SetUString(value);
    SetLocation(name, text.AsText());
    return;
  }
  CStoreObject::SetPropertyUString(name, value);
}

CMIMEMessage& CMail::GetMessage() {
  // Creates an empty holder without reading anything; done stays false, so a later LoadSource
  // still parses the file.
  if (!loaded_) loaded_ = std::make_unique<Loaded>();
  return loaded_->message;
}

CMailPartObject& CMail::GetPartObject() {
  LoadSource();
  return *loaded_->part;
}

void CMail::LoadSource() {
  if (loaded_ && loaded_->done) return;
  if (prefix_.empty()) throw kErrorUnexpected;
  COffice* root = GetRoot();
  if (root == nullptr) throw kErrorUnexpected;
  CPathParts parts;
  AppendParts(prefix_, parts);
  AppendParts(key_, parts);
  // The record id is the last part: Prefix "Personal/7", an empty Key and id 12 give the parts
  // "Personal", "7" and "12".
  parts.push_back(std::to_string(GetId()));
  std::string path;
  if (!root->GetFilePaths().BuildFilePath(parts, path, false)) return;

  CMIMEMessage& message = GetMessage();
  Loaded& loaded = *loaded_;
  std::string bytes;
  // When the file cannot be read, the block is skipped but the part object is still built and done
  // is set, so the mail acts as an empty message and this object does not read again.
  if (platform::ReadWholeFile(path, &bytes)) {
    // Stored sources end their lines in CR LF, which the parser's
    // positions and the sent forms rely on: a source written with bare LF
    // is rewritten once, beside itself and renamed over.
    if (NeedsCrLfRewrite(bytes)) {
      bytes = WithCrLfLineEnds(bytes);
      platform::ReplaceFile(path, bytes);
    }
    // The bytes move into Loaded before parsing, so the source lives as long as the message loaded
    // from it.
    loaded.source = CMailSource(std::move(bytes));
    const char* charset = GetCurrentLocale() != nullptr ? GetCurrentLocale()->FindBuiltinInfo() : "";
    message.SetLocalCharset(charset != nullptr ? charset : "");
    message.Load(loaded.source, false);
  }
  loaded.part = std::make_unique<CMailPartObject>(&message, nullptr);
  // Set last, so an exception during parsing leaves the mail unloaded and the next call starts
  // again.
  loaded.done = true;
}

// Does not load the source itself; callers run LoadSource first, or the message would still be
// empty. With several HTML parts the first one counts.
CMIMEPart* CMail::FindHtmlOnlyPart() {
  CMIMEMessage& message = GetMessage();
  if (message.FindTextPart() != nullptr) return nullptr;
  std::vector<CMIMEPart*> html;
  if (message.FindParts(html, "text", std::string_view("html")) == 0) return nullptr;
  return html.front();
}

const CValue& CMail::Data() {
  const CValue& stored = CStoreObject::GetProperty("Data");
  // A kept body ends the work here, before LoadSource, so neither Prefix nor the file is needed.
  if (stored.GetType() != CValue::kNull) return stored;
  LoadSource();
  CMIMEMessage& message = GetMessage();
  CMIMEPart* text = message.FindTextPart();
  std::string body;
  // There are three cases: a plain text part is taken as it is, a mail with only HTML is turned
  // into text, and with neither the body of the message itself is decoded.
  if (CMIMEPart* html = text == nullptr ? FindHtmlOnlyPart() : nullptr) {
    // A mail of HTML alone: its words, for the reply, the forward and the
    // search. The part names its charset, or its own <meta> tag does.
    if (!html->GetDecodedBody(body)) return CValue::Null;
    std::string charset = html->GetCharset();
    // The tag can only be looked up while the body is still HTML, so this comes before HtmlToText.
    if (charset.empty()) charset = HtmlDeclaredCharset(body);
    // The conversion goes through UTF-8 for HtmlToText and then to the local charset, if one is
    // set.
    if (!charset.empty()) ConvertCharset(body, charset.c_str(), "UTF-8");
    body = HtmlToText(body);
    const std::string& local = message.GetLocalCharset();
    if (!local.empty()) ConvertCharset(body, "UTF-8", local.c_str());
  } else if (!(text != nullptr ? text : &message)->GetDecodedBody(body)) {
    // Nothing is stored on failure, so the next reading tries the decoding again.
    return CValue::Null;
  }
  CStoreObject::SetPropertyChars("Data", body.data(), static_cast<int32_t>(body.size()));
  // Reads the value back from the record, so the first reading returns the same kind of value as
  // later ones.
  return CStoreObject::GetProperty("Data");
}

const CValue& CMail::ForwardText(CValueCollection* labels) {
  // The original's header block above its text, as mail readers expect of
  // a forward: who wrote it, when, about what and to whom. The page gives
  // the labels in its own language: the heading, then those of From, Date,
  // Subject, To and CC.
  auto label = [labels](int32_t index, const char* fallback) {
    return labels != nullptr && labels->GetCount() > index ? std::string(labels->Item(index).AsText())
                                                           : std::string(fallback);
  };
  std::string block = label(0, "-------- Original message --------") + "\n";
  const std::pair<const char*, const char*> fields[] = {
      {"From:", "From"}, {"Date:", "Date"}, {"Subject:", "Subject"}, {"To:", "To"}, {"CC:", "Cc"}};
  int32_t index = 1;
  for (const auto& [fallback, property] : fields) {
    const std::string value = TrimBlanks(CStoreObject::GetProperty(property).AsText());
    if (!value.empty()) block += label(index, fallback) + " " + value + "\n";
    // Counts skipped fields too, so labels keep their places: in a mail without a Date, Subject
    // still takes label 3.
    ++index;
  }
  block += "\n";
  const CValue& data = Data();
  // Without a body the header block is sent alone.
  if (data.GetType() != CValue::kNull) block += data.AsText();
  return TextResult(block);
}

// Joins To and Cc and takes out the current user. The sender is not added here, since the reply
// goes to ReplyTo. With no user, or one without an address, the joined list is returned unchanged.
const CValue& CMail::ReplyCc() {
  std::string list = CStoreObject::GetProperty("To").AsText();
  const std::string cc = CStoreObject::GetProperty("Cc").AsText();
  if (!cc.empty()) {
    if (!list.empty()) list += ", ";
    list += cc;
  }
  std::string own;
  if (COffice* root = GetRoot(); root != nullptr && root->GetCurrentUser() != nullptr) {
    own = root->GetCurrentUser()->GetProperty("Mail").AsText();
  }
  // Whole items compare, so "al@x.test" never cuts into "pal@x.test".
  if (!TrimBlanks(own).empty()) list = DropOwnAddress(list, own);
  return TextResult(list);
}

const CValue& CMail::GetProperty(const char* name) {
  if (NameEquals(name, "Unread")) {
    // A record without Read counts as unread. The false answer is Null rather than 0, as with
    // FileAttached and IsHtmlOnly.
    return CStoreObject::GetProperty("Read").AsInt() == 0 ? CValue::True : CValue::Null;
  }
  if (NameEquals(name, "FileAttached")) {
    const std::string type = CStoreObject::GetProperty("CT").AsText();
    // Reads the stored CT field, so a list can ask this without opening sources. Only these two
    // spellings match.
    const bool mixed = type.find("multipart/mixed") != std::string::npos ||
                       type.find("Multipart/Mixed") != std::string::npos;
    return mixed ? CValue::True : CValue::Null;
  }
  if (NameEquals(name, "SizeKB")) {
    const CValue& size = CStoreObject::GetProperty("Size");
    if (size.GetType() == CValue::kNull) return CValue::Null;
    CValue::Result.SetInt(MailSizeKB(size.AsInt()));
    return CValue::Result;
  }
  if (NameEquals(name, "Data")) return Data();
  if (NameEquals(name, "IsHtmlOnly")) {
    LoadSource();
    return FindHtmlOnlyPart() != nullptr ? CValue::True : CValue::Null;
  }
  if (NameEquals(name, "FromName") || NameEquals(name, "FromMail")) {
    std::string display;
    std::string address;
    ParseMailAddressParts(CStoreObject::GetProperty("From").AsText(), display, address);
    // A sender without a display name is shown by address, so FromName is empty only when the
    // address is too.
    if (NameEquals(name, "FromMail") || display.empty()) return TextResult(address);
    return TextResult(display);
  }
  if (NameEquals(name, "OrgName")) {
    const CValue& organization = CStoreObject::GetProperty("Organization");
    if (organization.GetType() == CValue::kNull) return CValue::Null;
    return TextResult(organization.AsText());
  }
  if (NameEquals(name, "ReplyTo") || NameEquals(name, "ReplayTo")) {
    LoadSource();
    std::string reply_to;
    if (GetMessage().GetHeader("Reply-To", reply_to)) {
      // A stored source's header line keeps its CR.
      while (!reply_to.empty() && (reply_to.back() == '\r' || reply_to.back() == ' ')) {
        reply_to.pop_back();
      }
      return TextResult(reply_to);
    }
    return CStoreObject::GetProperty("From");
  }
  if (NameEquals(name, "ReplyCc") || NameEquals(name, "ReplayCc")) return ReplyCc();
  if (NameEquals(name, "ReplySubject") || NameEquals(name, "ReplaySubject")) {
    return TextResult(PrefixedSubject(CStoreObject::GetProperty("Subject").AsText(), "Re: "));
  }
  if (NameEquals(name, "ReplyContents") || NameEquals(name, "ReplayContents")) {
    const CValue& data = Data();
    // Null from Data passes through as Null, so a mail without a body gives no quoted text.
    if (data.GetType() != CValue::kUString) return CValue::Null;
    std::string quoted;
    QuoteText(data.AsText(), quoted);
    return TextResult(quoted);
  }
  if (NameEquals(name, "ForwardSubject")) {
    return TextResult(PrefixedSubject(CStoreObject::GetProperty("Subject").AsText(), "Fwd: "));
  }
  if (NameEquals(name, "ForwardContents")) return Data();
  for (const char* member : kPartMembers) {
    if (NameEquals(name, member)) return GetPartObject().GetProperty(member);
  }
  if (NameEquals(name, "CharSet")) {
    LoadSource();
    return TextResult(GetMessage().GetCharset());
  }
  if (NameEquals(name, "Prefix")) return TextResult(prefix_);
  if (NameEquals(name, "Key")) return TextResult(key_);
  return CStoreObject::GetProperty(name);
}

CScriptObject* CMail::GetObject(const char* name) {
  if (NameEquals(name, "MessagePart")) return &GetPartObject();
  return CStoreObject::GetObject(name);
}

const CValue& CMail::Invoke(const char* name, CValueCollection* arguments) {
  if (NameEquals(name, "ForwardText")) return ForwardText(arguments);
  if (!NameEquals(name, "Contents")) return CValue::Null;
  // Without an argument the plain text part is sent. The first part of the type is written to the
  // output and the call returns Null; when no part matches, nothing is written.
  std::string type = "text/plain";
  if (arguments != nullptr && arguments->GetCount() > 0) type = arguments->Item(0).AsText();
  LoadSource();
  std::vector<CMIMEPart*> parts;
  GetMessage().FindPartsByType(parts, type);
  if (!parts.empty()) WriteMailPartContents(*parts.front());
  return CValue::Null;
}

int32_t CMail::GetCount() { return GetPartObject().GetCount(); }
bool CMail::IsEmpty() { return GetPartObject().IsEmpty(); }
CScriptObject* CMail::Get(int32_t position) { return GetPartObject().GetAt(position); }
CObjectEnumerator* CMail::GetEnumerator() { return GetPartObject().GetEnumerator(); }

// --- CSentMail --------------------------------------------------------------------------

const CValue& CSentMail::GetProperty(const char* name) {
  if (NameEquals(name, "SizeKB")) {
    const CValue& size = CStoreObject::GetProperty("Size");
    if (size.GetType() == CValue::kNull) return CValue::Null;
    CValue::Result.SetInt(MailSizeKB(size.AsInt()));
    return CValue::Result;
  }
  if (NameEquals(name, "FromName") || NameEquals(name, "FromMail")) {
    CUString display;
    std::string address;
    ParseMailAddress(CStoreObject::GetProperty("From").AsText(), display, address);
    // As in CMail, a sender without a display name falls back to the address.
    if (NameEquals(name, "FromName") && !display.IsEmpty()) {
      CValue::Result.SetUString(display);
      return CValue::Result;
    }
    return TextResult(address);
  }
  return CStoreObject::GetProperty(name);
}
