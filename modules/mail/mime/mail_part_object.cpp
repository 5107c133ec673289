/*
 * Presents one part of a MIME message to page scripts: its properties, its decoded contents, its
 * card and its child parts as a collection. Each object points at a CMIMEPart it does not own, and
 * creates and owns the wrappers of that part's children, so a child wrapper lives no longer than
 * its parent. Values go back through the shared CValue::Result, which the next call may overwrite.
 * GetMail goes further and turns an attached message into a stored mail record with its own source
 * file.
 */
#include "modules/mail/mime/mail_part_object.h"

#include <algorithm>

#include <string_view>

#include "framework/files/file_paths.h"
#include "framework/office/office.h"
#include "modules/folders/personal/my_folder_elements.h"
#include "modules/mail/mail_errors.h"
#include "modules/mail/mime/mail_contents.h"
#include "modules/mail/mime/mail_source.h"
#include "modules/mail/mime/mime_message.h"
#include "modules/mail/mime/rfc822_date.h"
#include "platform/files/file_system.h"
#include "store/base/store_errors.h"
#include "store/objects/locale.h"
#include "store/objects/value.h"
#include "store/records/store_access.h"
#include "store/values/value_collection.h"

namespace {

std::string Lower(std::string text) {
  for (char& c : text) {
    // Only ASCII letters change, so the result does not depend on the current locale.
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

const CValue& TextResult(const std::string& text) {
  // The returned reference is to one shared value, so a caller must use or copy it before asking
  // for the next property.
  CValue::Result.SetCString(text);
  return CValue::Result;
}

// A header's value without the CR its line keeps in a stored source.
bool HeaderText(const CMIMEPart& part, std::string_view name, std::string& value) {
  if (!part.GetHeader(name, value)) return false;
  while (!value.empty() && (value.back() == '\r' || value.back() == ' ')) value.pop_back();
  return true;
}

// Makes a locale current for its lifetime and restores the one before.
class CurrentLocaleScope {
 public:
  // The old locale is saved in the initializer, before the body switches to the new one. The
  // destructor puts it back on a return and on a throw alike, which GetMail relies on because it
  // can throw while the scope is open.
  explicit CurrentLocaleScope(const char* name) : saved_(GetCurrentLocale()) {
    SetCurrentLocale(name);
  }
  ~CurrentLocaleScope() { SetCurrentLocaleObject(saved_); }
  CurrentLocaleScope(const CurrentLocaleScope&) = delete;
  CurrentLocaleScope& operator=(const CurrentLocaleScope&) = delete;

 private:
  CLocale* saved_;
};

// The headers a received mail keeps, as the stored properties they become.
constexpr std::pair<const char*, const char*> kMailHeaders[] = {
    {"Subject", "Subject"}, {"From", "From"},           {"To", "To"},
    {"Cc", "Cc"},           {"Message-Id", "MessageId"}, {"Date", "Date"},
    {"Organization", "Organization"}, {"Content-Type", "CT"},
};

}  // namespace

CMailPartObject::CMailPartObject(CMIMEPart* part, CMailPartObject* parent)
    : part_(part), parent_(parent) {
  if (part_ == nullptr) throw kErrorUnexpected;
  vcard_.SetOwner(this);
}

CMailPartObject::~CMailPartObject() = default;

void* CMailPartObject::GetInterface(int32_t kind) {
  // The cast comes before the conversion to void pointer, since the collection base may lie at
  // another address than the object itself and the receiver gets no type to adjust by.
  return kind == kInterfaceObjectCollection ? static_cast<CObjectCollection*>(this) : nullptr;
}

std::string CMailPartObject::GetMIMETypeText() const {
  return Lower(part_->GetMainType() + "/" + part_->GetSubType());
}

std::string CMailPartObject::GetNameText() const {
  std::string name;
  part_->GetFileName(name);
  return name;
}

const CValue& CMailPartObject::GetProperty(const char* name) {
  if (NameEquals(name, "ContentType")) {
    std::string value;
    HeaderText(*part_, "Content-Type", value);
    return TextResult(value);
  }
  // A part without a parent wrapper, such as the root, answers Null rather than an empty text.
  if (NameEquals(name, "ParentType")) {
    return parent_ != nullptr ? TextResult(parent_->GetMIMETypeText()) : CValue::Null;
  }
  if (NameEquals(name, "Type") || NameEquals(name, "MIMEType")) {
    return TextResult(GetMIMETypeText());
  }
  if (NameEquals(name, "MainType")) return TextResult(Lower(part_->GetMainType()));
  // The subtype keeps the case the part gives it, while Type, MIMEType and MainType are put in
  // lower case.
  if (NameEquals(name, "SubType")) return TextResult(part_->GetSubType());
  if (NameEquals(name, "Name") || NameEquals(name, "FileName")) return TextResult(GetNameText());
  if (NameEquals(name, "Size")) {
    // The property is a 32-bit number, so larger sizes are reported as INT32_MAX instead of
    // wrapping to a negative one.
    CValue::Result.SetInt(static_cast<int32_t>(std::min<int64_t>(DecodedSize(), INT32_MAX)));
    return CValue::Result;
  }
  return CValue::Null;
}

// The bytes the part decodes to, as a download would bring them. A base64
// body is counted from its letters without decoding it, since a page lists
// every part's size; other encodings are decoded (they are text, and small).
int64_t CMailPartObject::DecodedSize() const {
  // A part with children has no single body to decode, so its stored body size is reported.
  if (!part_->GetChildren().empty()) return part_->GetBodySize();
  if (part_->GetTransferEncoding() == CMIMEPart::kEncodingBase64) {
    int64_t letters = 0;
    int64_t padding = 0;
    for (const char c : part_->SeekBody()) {
      if (c == '=') {
        ++padding;
      } else if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' ||
                 c == '/') {
        ++letters;
      }
    }
    // Four characters carry three bytes, less one for each padding sign. Six letters and two signs
    // give 8 / 4 * 3 - 2 = 4 bytes; the same six letters without padding give 3 for the full group
    // and 2 * 3 / 4 = 1 for the rest, again 4. Line ends are not counted above and so do not
    // disturb the sum.
    return (letters + padding) / 4 * 3 - std::min<int64_t>(padding, 2) + (letters + padding) % 4 * 3 / 4;
  }
  std::string body;
  part_->GetDecodedBody(body);
  return static_cast<int64_t>(body.size());
}

CScriptObject* CMailPartObject::GetObject(const char* name) {
  if (!NameEquals(name, "VCard")) return nullptr;
  // The template gets the object whether or not the part held a card.
  vcard_.EnsureParsed();
  return &vcard_;
}

const CValue& CMailPartObject::Invoke(const char* name, CValueCollection* arguments) {
  if (NameEquals(name, "Contents")) {
    WriteContents();
    return CValue::Null;
  }
  if (NameEquals(name, "GetMail")) {
    // Without an argument the element id is 0.
    const int32_t element_id =
        arguments != nullptr && arguments->GetCount() > 0 ? arguments->Item(0).AsInt() : 0;
    CValue::Result.SetInt(GetMail(element_id));
    return CValue::Result;
  }
  return CValue::Null;
}

int32_t CMailPartObject::GetCount() { return static_cast<int32_t>(part_->GetChildren().size()); }

bool CMailPartObject::IsEmpty() { return part_->GetChildren().empty(); }

CMailPartObject* CMailPartObject::GetAt(int32_t position) {
  // A position out of range gives nullptr here, while Next throws when it runs past the end.
  if (position < 0 || position >= GetCount()) return nullptr;
  const auto index = static_cast<size_t>(position);
  // The wrapper is held by pointer, so it stays at its address when owned_ grows and pointers
  // given out earlier remain good.
  owned_.emplace_back(index,
                      std::make_unique<CMailPartObject>(part_->GetChildren()[index].get(), this));
  return owned_.back().second.get();
}

CObjectEnumerator* CMailPartObject::GetEnumerator() {
  // The object is its own enumerator and has a single position, so starting a second loop over the
  // same part restarts the first.
  position_ = 0;
  return this;
}

bool CMailPartObject::HasNext() { return position_ < part_->GetChildren().size(); }

CScriptObject* CMailPartObject::Next() {
  if (!HasNext()) throw kErrorMissingNode;
  return Own(position_++);
}

CMailPartObject* CMailPartObject::Own(size_t child_index) {
  const CMIMEPart* child = part_->GetChildren()[child_index].get();
  // Wrappers are matched by the part they point at, so looping over the children again gives the
  // same objects, with whatever they have already worked out, instead of new ones.
  for (auto& [index, object] : owned_) {
    if (object->part_ == child) return object.get();
  }
  owned_.emplace_back(child_index, std::make_unique<CMailPartObject>(
                                       part_->GetChildren()[child_index].get(), this));
  return owned_.back().second.get();
}

void CMailPartObject::WriteContents() { WriteMailPartContents(*part_); }

int32_t CMailPartObject::GetMail(int32_t element_id) {
  CScriptObject* element = GetMyFolderElement(element_id);
  // An element that already has its mail returns that mail's id, so opening the attachment again
  // stores nothing twice.
  if (CScriptObject* inside = element->GetObject("InsideMail")) return inside->GetId();
  COffice* root = GetRoot();
  if (root == nullptr || root->GetCurrentUser() == nullptr) throw kErrorUnexpected;

  // The record has to exist before the file is written, because its id is the last piece of the
  // path: user 7 and mail 120 give Personal, 7, 120.
  CScriptObject* mail = CreateObjectIn("Mail", element);
  if (!element->SetObject("InsideMail", mail)) throw kErrorObjectNotCreated;
  std::string path;
  if (!root->GetFilePaths().BuildFilePath(
          {"Personal", std::to_string(root->GetCurrentUserId()), std::to_string(mail->GetId())},
          path, true)) {
    throw kErrorUnexpected;
  }
  // An attached message/rfc822 part decodes to the message as it was sent.
  std::string body;
  part_->GetDecodedBody(body);
  // The file must be complete before CMailSource reads it back below, since the headers are taken
  // from the stored copy.
  if (!platform::ReplaceFile(path, body)) throw kErrorUnexpected;
  mail->SetPropertyInt("Size", static_cast<int32_t>(std::min<size_t>(body.size(), INT32_MAX)));

  // The headers are read and kept as UTF-8 texts, as received mail is.
  CurrentLocaleScope locale("en_US.UTF-8");
  CMailSource source;
  if (!source.ReadFile(path)) throw kErrorUnexpected;
  CMIMEMessage message;
  message.SetLocalCharset("UTF-8");
  message.Load(source, true);

  std::string date;
  int64_t seconds = 0;
  // A date that is missing, unreadable, before 1970 or past INT32_MAX seconds (January 2038)
  // cannot serve as the 32-bit time stamp, and the time of the request takes its place. The Date
  // text itself is still kept by the loop below.
  if (HeaderText(message, "Date", date) && ParseRfc822Date(seconds, date) && seconds >= 0 &&
      seconds <= INT32_MAX) {
    mail->SetPropertyTimeStamp("TimeStamp", static_cast<int32_t>(seconds));
  } else {
    mail->SetPropertyTimeStamp("TimeStamp", root->GetRequestTime());
  }
  for (const auto& [header, property] : kMailHeaders) {
    std::string value;
    // A header that is absent or blank leaves its property unset rather than storing an empty
    // text.
    if (HeaderText(message, header, value) && !value.empty()) {
      mail->SetPropertyText(property, value.c_str());
    }
  }
  return mail->GetId();
}
