// CVCardObject: a vCard 2.1 as the page templates and the mail sender see
// it, seventeen text members from "VCardLastName" to "VCardTitle", and
// after them the further ones the address book has fields for: the
// person's telephones and home address ("VCardPersonalTel" to
// "VCardPersonalCountry"), "VCardCompanyCountry" and "VCardNote". The
// writer writes only the seventeen.
//
// Reading: a mail part object embeds one and sets itself as the owner; the
// first "VCard" request reads the part's decoded body (EnsureParsed). Only
// the first VCARD block counts; quoted-printable soft line breaks are
// joined as the vCalendar reader joins them, every value is decoded
// (base64 when marked so, quoted-printable otherwise) and taken in the
// local form encoding, and the members are filled in ten passes, one per
// property (see ApplyLines in the source), then the further members. A failed reading leaves the
// members as they were and is tried again at the next request.
//
// Writing: an object without owner is filled through SetProperty and
// written with Write: BEGIN, VERSION, PRODID, FN, SORT-STRING, EMAIL, ORG,
// X-ZQ-ORG-YOMI, the work EMAIL, URL, ADR, TEL and fax, TZ and END, every
// line ending in CR LF and every value quoted-printable in the local form
// encoding, line breaks as "\n".
//
// The object owns its texts and line records; the owning part is
// borrowed and outlives it.
#ifndef MODULES_MAIL_VFORMATS_VCARD_OBJECT_H_
#define MODULES_MAIL_VFORMATS_VCARD_OBJECT_H_

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "store/objects/script_object.h"
#include "store/objects/u_string.h"

class CMailPartObject;

class CVCardObject : public CScriptObject {
 public:
  static constexpr size_t kMemberCount = 25;
  // The member names in their order.
  static const std::array<const char*, kMemberCount> kMemberNames;

  CVCardObject() = default;

  void SetOwner(CMailPartObject* owner) { owner_ = owner; }

  void* GetInterface(int32_t kind) override;
  int32_t GetId() override { return 0; }
  // A member's text for one of the member names (any case), else null.
  const CValue& GetProperty(const char* name) override;
  // A member becomes the value's text; other names are ignored.
  void SetProperty(const char* name, const CValue& value) override;

  // 1 when the card is read: at once when it was, 0 without an owner,
  // else the result of Parse.
  int32_t EnsureParsed();
  // Reads the owner's decoded body; 1 when a line of a VCARD block was
  // read.
  int32_t Parse();
  // The same on a body, with the value of the part's
  // Content-Transfer-Encoding header (empty when it has none).
  int32_t ParseBody(std::string_view body, std::string_view transfer_encoding);
  // Replaces `out` with the vCard text of the members; 1.
  int32_t Write(std::string& out) const;

  // The member of that index (below kMemberCount), or of that name (any case; null
  // for an unknown name).
  const CUString& Member(size_t index) const { return members_[index]; }
  const CUString* FindMember(const char* name) const;

 private:
  struct Line {
    std::string name;   // the property name with its remaining parameters
    std::string value;  // decoded
    std::string raw;
  };

  // The index of a member name (any case), kMemberCount for another name.
  static size_t FindMemberIndex(const char* name);
  void ApplyLines();
  void ApplyFurtherLines();
  void SetMember(size_t index, std::string_view utf8);

  CMailPartObject* owner_ = nullptr;
  int32_t parsed_ = 0;
  std::array<CUString, kMemberCount> members_;
  std::vector<Line> lines_;
};

// The substring test of the vformats readers: the first place where the
// word occurs in the text, comparing the letters A to Z without regard to
// case and every other byte exactly; null for a null text or when the word
// does not occur.
const char* StrStrNoCase(std::string_view text, std::string_view word);

#endif  // MODULES_MAIL_VFORMATS_VCARD_OBJECT_H_
