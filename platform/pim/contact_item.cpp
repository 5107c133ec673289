/*
 * Turns contacts and contact groups into vCard text and back, carrying along lines the model has
 * no place for. A contact's values sit in one array indexed by property, and a second array under
 * the same index holds what was left over from the source line: group, parameters, extra
 * components. Parse fills both and puts unmatched lines in kept_; Serialize rebuilds the card from
 * them, so the slot tables must suit both directions. Parse expects a newly made item, because it
 * takes an empty value to mean a free field. Groups go through the simpler DistListItem, which
 * models only UID and name.
 */
#include "platform/pim/contact_item.h"

#include <algorithm>
#include <cctype>

#include "platform/pim/pim_error.h"

namespace platform::pim {

// The order matters: Field(n) and the constants below index values_ and extras_ by position here,
// so Field(3) is index 6, BusinessTelephoneNumber. Some names are also written into files as
// X-FENWARP-FIELD marks, and renaming one of those makes existing marks unrecognised.
const std::array<const char*, kContactPropertyCount> kContactPropertyNames = {
    "FirstName", "LastName", "Categories",
    "CompanyName", "Department", "JobTitle",
    "BusinessTelephoneNumber", "Business2TelephoneNumber", "HomeTelephoneNumber",
    "Home2TelephoneNumber", "MobileTelephoneNumber", "PagerNumber", "CarTelephoneNumber",
    "BusinessFaxNumber", "HomeFaxNumber", "AssistantTelephoneNumber", "RadioTelephoneNumber",
    "Email1Address", "Email2Address", "Email3Address", "WebPage",
    "BusinessAddressCountry", "BusinessAddressPostalCode", "BusinessAddressState",
    "BusinessAddressCity", "BusinessAddressStreet", "OfficeLocation",
    "HomeAddressCountry", "HomeAddressPostalCode", "HomeAddressState", "HomeAddressCity",
    "HomeAddressStreet",
    "OtherAddressCountry", "OtherAddressPostalCode", "OtherAddressState", "OtherAddressCity",
    "OtherAddressStreet",
    "AssistantName", "Spouse", "Children", "Body"};

namespace {

constexpr int kFirstName = 0, kLastName = 1, kCategories = 2;
// Field number n of the sync is property n + 3.
constexpr int Field(int n) { return n + 3; }
constexpr int kCompany = Field(0), kDepartment = Field(1), kJobTitle = Field(2);
// The three e-mail properties are consecutive, 17 to 19; Parse and Serialize count up from
// kEmail1.
constexpr int kEmail1 = Field(14), kWebPage = Field(17), kBody = Field(37);

struct TelSlot {
  int property;
  const char* types;
  bool marked;  // the second field of its type
};
// TelCandidates must map each of these type lists back to the same property, or a saved number
// returns in another field. The two marked rows share their types with the row before them, so the
// types alone cannot tell them apart.
constexpr TelSlot kTelSlots[] = {
    {Field(3), "work,voice", false}, {Field(4), "work,voice", true},  {Field(5), "home,voice", false},
    {Field(6), "home,voice", true},  {Field(7), "cell", false},       {Field(8), "pager", false},
    {Field(9), "car", false},        {Field(10), "work,fax", false},  {Field(11), "home,fax", false},
    {Field(12), "x-assistant", false}, {Field(13), "x-radio", false}};

// An address's properties: street, city, state, postal code, country.
struct AdrSlot {
  const char* type;
  int street, city, state, code, country;
};
// The position in this table is the index AdrSlotOf returns. The street's index is also the key
// under which extras_ keeps the leftovers of the whole address line.
constexpr AdrSlot kAdrSlots[] = {{"work", Field(22), Field(21), Field(20), Field(19), Field(18)},
                                 {"home", Field(28), Field(27), Field(26), Field(25), Field(24)},
                                 {"x-other", Field(33), Field(32), Field(31), Field(30), Field(29)}};

struct XSlot {
  int property;
  const char* name;
};
// Parse compares these with names that ParseContentLine has upper-cased, so an entry must be in
// capitals.
constexpr XSlot kXSlots[] = {{Field(23), "X-FENWARP-OFFICELOCATION"},
                             {Field(34), "X-FENWARP-ASSISTANTNAME"},
                             {Field(35), "X-FENWARP-SPOUSE"},
                             {Field(36), "X-FENWARP-CHILDREN"}};

bool HasType(const std::vector<std::string>& types, std::string_view type) {
  return std::find(types.begin(), types.end(), type) != types.end();
}

// The properties a TEL line of these types may fill, in order; empty when
// it is of no type the model holds.
std::vector<int> TelCandidates(const std::vector<std::string>& types) {
  const bool work = HasType(types, "work"), home = HasType(types, "home");
  // Fax is tested before plain work and home because a fax line carries one of those too:
  // "work,fax" must give BusinessFaxNumber, not BusinessTelephoneNumber. A fax with neither has no
  // property, and Parse keeps its line.
  if (HasType(types, "fax")) {
    if (work) return {Field(10)};
    if (home) return {Field(11)};
    return {};
  }
  if (HasType(types, "cell")) return {Field(7)};
  if (HasType(types, "pager")) return {Field(8)};
  if (HasType(types, "car")) return {Field(9)};
  if (HasType(types, "x-assistant") || HasType(types, "assistant")) return {Field(12)};
  if (HasType(types, "x-radio") || HasType(types, "radio")) return {Field(13)};
  if (work) return {Field(3), Field(4)};
  if (home) return {Field(5), Field(6)};
  return {};
}

int AdrSlotOf(const std::vector<std::string>& types) {
  if (HasType(types, "work")) return 0;
  if (HasType(types, "home")) return 1;
  if (HasType(types, "x-other") || HasType(types, "other")) return 2;
  return -1;
}

std::string Trim(std::string_view text) {
  size_t b = 0, e = text.size();
  while (b < e && (text[b] == ' ' || text[b] == '\t')) ++b;
  while (e > b && (text[e - 1] == ' ' || text[e - 1] == '\t')) --e;
  return std::string(text.substr(b, e - b));
}

std::string ParamValue(std::string_view value) {
  // Outside quotes these characters would end or split the value when read. ParseContentLine joins
  // lists with commas, so a kept TYPE=internet,pref goes out as TYPE="internet,pref", which
  // Types() still splits into the same two names.
  if (value.find_first_of(";:,") == std::string_view::npos) return std::string(value);
  return "\"" + std::string(value) + "\"";
}

// The head of a line: group, name, kept parameters, then `extra` ones.
std::string Head(const std::string& group, std::string_view name,
                 const std::vector<std::pair<std::string, std::string>>& params, std::string_view extra) {
  // Lines that share a group belong together: a label line in kept_ still says "item1", so the
  // line it labels must say so too.
  std::string head = group.empty() ? std::string(name) : group + "." + std::string(name);
  head += extra;
  for (const auto& [param, value] : params) {
    head += ";" + param;
    if (!value.empty()) head += "=" + ParamValue(value);
  }
  return head;
}

std::string JoinComponents(const std::vector<std::string>& parts) {
  std::string out;
  for (size_t i = 0; i < parts.size(); ++i) {
    if (i) out += ';';
    // Each part is escaped before joining, so a semicolon inside a street is not read as the start
    // of the next component.
    out += EscapeText(parts[i]);
  }
  return out;
}

// The parameters written back with a mapped line: all but the ones the
// stand-in writes itself (TEL's and ADR's types are made from the field).
std::vector<std::pair<std::string, std::string>> KeptParams(const ContentLine& line) {
  const bool typed = line.name == "TEL" || line.name == "ADR";
  std::vector<std::pair<std::string, std::string>> params;
  for (const auto& param : line.params) {
    // VALUE is dropped because TelValue strips the "tel:" scheme; a kept VALUE=uri would no longer
    // describe the number.
    if (param.first == "X-FENWARP-FIELD" || (line.name == "TEL" && param.first == "VALUE")) continue;
    // A parameter without a value is an old-style type name here, as in TEL;WORK, and would repeat
    // the TYPE that Serialize adds. On other lines, such as EMAIL, both forms are kept.
    if (typed && (param.first == "TYPE" || param.second.empty())) continue;
    params.push_back(param);
  }
  return params;
}

std::string TelValue(const ContentLine& line) {
  std::string value = UnescapeText(line.value);
  if (value.rfind("tel:", 0) == 0) value.erase(0, 4);
  return value;
}

std::string Lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

}  // namespace

// Searches the whole card, since the kind may stand on any line. KIND is the vCard 4.0 property;
// DistListItem writes the other one in its 3.0 cards.
bool IsGroupCard(const std::vector<ContentLine>& lines) {
  for (const ContentLine& line : lines)
    if ((line.name == "KIND" || line.name == "X-ADDRESSBOOKSERVER-KIND") && Lower(line.value) == "group")
      return true;
  return false;
}

ContactItem::ContactItem(const std::shared_ptr<FolderState>& folder) : Item(ItemKind::kContact, folder) {
  // Gives a new contact a UID before its first save; Parse replaces it when the card has one.
  uid_ = NewUid();
}

int ContactItem::PropertyIndex(std::string_view property) {
  for (size_t i = 0; i < kContactPropertyCount; ++i)
    if (property == kContactPropertyNames[i]) return static_cast<int>(i);
  return -1;
}

const std::string& ContactItem::Get(std::string_view property) const {
  CheckLive();
  const int index = PropertyIndex(property);
  // An index of -1 must not get past this check: cast to size_t it would lie far outside values_.
  if (index < 0) ThrowPimError(kUnknownName, "A contact has no property " + std::string(property) + ".");
  return values_[static_cast<size_t>(index)];
}

// Only the value changes: the group and parameters in extras_ stay and go out with the new text.
// Emptying a single-value property drops its line at the next Serialize, whereas N is written
// regardless.
void ContactItem::Set(std::string_view property, std::string_view value) {
  CheckLive();
  const int index = PropertyIndex(property);
  if (index < 0) ThrowPimError(kUnknownName, "A contact has no property " + std::string(property) + ".");
  values_[static_cast<size_t>(index)] = std::string(value);
}

// Works in three stages: the main loop handles all lines but TEL and EMAIL, which it only
// collects; then marked ones claim the field they name; then the rest fill what is free. Reading
// stops at END:VCARD, so a second card in the text is ignored. Once a value is filled, another N,
// ORG, TITLE, URL or NOTE fails its emptiness test and falls down the chain, ending in kept_
// unless ReadUserPropertyLine takes it.
bool ContactItem::Parse(const std::vector<ContentLine>& lines) {
  if (lines.empty() || lines.front().name != "BEGIN" || Lower(lines.front().value) != "vcard") return false;
  std::vector<const ContentLine*> tels, emails;
  std::vector<std::string> categories;
  for (size_t i = 1; i < lines.size(); ++i) {
    const ContentLine& line = lines[i];
    if (line.name == "END" && Lower(line.value) == "vcard") break;
    const std::string& name = line.name;
    // Serialize writes both of these itself; keeping them would put them in the card twice.
    if (name == "VERSION" || name == "REV") continue;
    if (name == "UID") {
      uid_ = UnescapeText(line.value);
    } else if (name == "FN") {
      kept_fn_ = UnescapeText(line.value);
    } else if (name == "N" && n_extras_.components.empty() && values_[kLastName].empty() &&
               values_[kFirstName].empty()) {
      std::vector<std::string> parts = SplitEscaped(line.value, ';');
      // Guarantees two parts, so "Doe" alone gives that last name and an empty first name. From
      // the third part on (middle names, prefixes, suffixes) there is no property, and the parts
      // wait in n_extras_.
      parts.resize(std::max<size_t>(parts.size(), 2));
      values_[kLastName] = parts[0];
      values_[kFirstName] = parts[1];
      n_extras_.components.assign(parts.begin() + 2, parts.end());
      n_extras_.group = line.group;
      n_extras_.params = KeptParams(line);
    } else if (name == "ORG" && values_[kCompany].empty() && values_[kDepartment].empty()) {
      std::vector<std::string> parts = SplitEscaped(line.value, ';');
      parts.resize(std::max<size_t>(parts.size(), 2));
      values_[kCompany] = parts[0];
      values_[kDepartment] = parts[1];
      org_extras_.components.assign(parts.begin() + 2, parts.end());
      org_extras_.group = line.group;
      org_extras_.params = KeptParams(line);
    } else if (name == "TITLE" && values_[kJobTitle].empty()) {
      values_[kJobTitle] = UnescapeText(line.value);
      extras_[kJobTitle] = {line.group, KeptParams(line), {}};
    } else if (name == "TEL") {
      tels.push_back(&line);
    } else if (name == "EMAIL") {
      emails.push_back(&line);
    } else if (name == "URL" && values_[kWebPage].empty()) {
      values_[kWebPage] = UnescapeText(line.value);
      extras_[kWebPage] = {line.group, KeptParams(line), {}};
    } else if (name == "NOTE" && values_[kBody].empty()) {
      values_[kBody] = UnescapeText(line.value);
      extras_[kBody] = {line.group, KeptParams(line), {}};
    } else if (name == "CATEGORIES") {
      for (const std::string& category : SplitEscaped(line.value, ','))
        if (!Trim(category).empty()) categories.push_back(Trim(category));
    } else if (name == "ADR") {
      const int slot = AdrSlotOf(line.Types());
      const AdrSlot* adr = slot >= 0 ? &kAdrSlots[slot] : nullptr;
      // Only one address of each type is modelled. The components test also catches an earlier
      // line whose five mapped values were empty, since reading it left at least two components
      // behind.
      if (!adr || !values_[adr->street].empty() || !values_[adr->city].empty() ||
          !values_[adr->state].empty() || !values_[adr->code].empty() || !values_[adr->country].empty() ||
          !extras_[adr->street].components.empty()) {
        kept_.push_back(line);
        continue;
      }
      // The seven components are post office box, extended address, street, city, state, postal
      // code and country. The first two have no property, so they lead extras.components, followed
      // by anything past the seventh; Serialize relies on that order.
      std::vector<std::string> parts = SplitEscaped(line.value, ';');
      parts.resize(std::max<size_t>(parts.size(), 7));
      values_[adr->street] = parts[2];
      values_[adr->city] = parts[3];
      values_[adr->state] = parts[4];
      values_[adr->code] = parts[5];
      values_[adr->country] = parts[6];
      Extras extras{line.group, KeptParams(line), {parts[0], parts[1]}};
      extras.components.insert(extras.components.end(), parts.begin() + 7, parts.end());
      extras_[adr->street] = std::move(extras);
    } else if (ReadUserPropertyLine(line, user_properties_.get())) {
      continue;
    } else {
      bool mapped = false;
      for (const XSlot& x : kXSlots) {
        if (name == x.name && values_[x.property].empty()) {
          values_[x.property] = UnescapeText(line.value);
          mapped = true;
          break;
        }
      }
      if (!mapped) kept_.push_back(line);
    }
  }
  // Lines that name their field first, then the others into the free
  // fields of their type, in file order.
  std::vector<bool> tel_done(tels.size()), email_done(emails.size());
  for (size_t i = 0; i < tels.size(); ++i) {
    const int marked = PropertyIndex(tels[i]->Param("X-FENWARP-FIELD"));
    const std::vector<int> candidates = TelCandidates(tels[i]->Types());
    // Marked lines go first so that no unmarked one takes their field: an unmarked work number
    // listed before one marked Business2TelephoneNumber still ends up as BusinessTelephoneNumber.
    // The mark counts only if the line's types allow that field, so a number since retyped to home
    // ignores a leftover business mark.
    if (marked >= 0 && std::find(candidates.begin(), candidates.end(), marked) != candidates.end() &&
        values_[static_cast<size_t>(marked)].empty()) {
      values_[static_cast<size_t>(marked)] = TelValue(*tels[i]);
      extras_[static_cast<size_t>(marked)] = {tels[i]->group, KeptParams(*tels[i]), {}};
      tel_done[i] = true;
    }
  }
  for (size_t i = 0; i < emails.size(); ++i) {
    const int marked = PropertyIndex(emails[i]->Param("X-FENWARP-FIELD"));
    // Serialize marks only the second and third address, so other marks are ignored and the
    // address goes to the free-field pass below.
    if ((marked == kEmail1 + 1 || marked == kEmail1 + 2) && values_[static_cast<size_t>(marked)].empty()) {
      values_[static_cast<size_t>(marked)] = UnescapeText(emails[i]->value);
      extras_[static_cast<size_t>(marked)] = {emails[i]->group, KeptParams(*emails[i]), {}};
      email_done[i] = true;
    }
  }
  for (size_t i = 0; i < tels.size(); ++i) {
    if (tel_done[i]) continue;
    bool placed = false;
    for (int candidate : TelCandidates(tels[i]->Types())) {
      if (!values_[static_cast<size_t>(candidate)].empty()) continue;
      values_[static_cast<size_t>(candidate)] = TelValue(*tels[i]);
      extras_[static_cast<size_t>(candidate)] = {tels[i]->group, KeptParams(*tels[i]), {}};
      placed = true;
      break;
    }
    // Numbers beyond the fields of their type, such as a third work number, are kept and written
    // back raw.
    if (!placed) kept_.push_back(*tels[i]);
  }
  for (size_t i = 0; i < emails.size(); ++i) {
    if (email_done[i]) continue;
    bool placed = false;
    for (int candidate = kEmail1; candidate < kEmail1 + 3; ++candidate) {
      if (!values_[static_cast<size_t>(candidate)].empty()) continue;
      values_[static_cast<size_t>(candidate)] = UnescapeText(emails[i]->value);
      extras_[static_cast<size_t>(candidate)] = {emails[i]->group, KeptParams(*emails[i]), {}};
      placed = true;
      break;
    }
    if (!placed) kept_.push_back(*emails[i]);
  }
  for (size_t i = 0; i < categories.size(); ++i)
    values_[kCategories] += (i ? ", " : "") + categories[i];
  return true;
}

std::string ContactItem::Serialize(int64_t now_utc) const {
  std::string out = "BEGIN:VCARD\r\nVERSION:3.0\r\n";
  AppendFolded(&out, "UID:" + EscapeText(uid_));
  std::vector<std::string> n = {values_[kLastName], values_[kFirstName]};
  n.insert(n.end(), n_extras_.components.begin(), n_extras_.components.end());
  // Pads N to its five standard components: Doe and Ann give "N:Doe;Ann;;;".
  n.resize(std::max<size_t>(n.size(), 5));
  AppendFolded(&out, Head(n_extras_.group, "N", n_extras_.params, "") + ":" + JoinComponents(n));
  std::string fn = values_[kFirstName];
  if (!values_[kLastName].empty()) fn += (fn.empty() ? "" : " ") + values_[kLastName];
  // The file's own FN is used only when first and last name are both empty, and the company when
  // there was no FN either.
  if (fn.empty()) fn = kept_fn_.empty() ? values_[kCompany] : kept_fn_;
  AppendFolded(&out, "FN:" + EscapeText(fn));
  if (!values_[kCompany].empty() || !values_[kDepartment].empty() || !org_extras_.components.empty()) {
    std::vector<std::string> org = {values_[kCompany]};
    // An empty department is still written when further units follow, to hold their place:
    // "Acme;;Lab" must not become "Acme;Lab".
    if (!values_[kDepartment].empty() || !org_extras_.components.empty()) org.push_back(values_[kDepartment]);
    org.insert(org.end(), org_extras_.components.begin(), org_extras_.components.end());
    AppendFolded(&out, Head(org_extras_.group, "ORG", org_extras_.params, "") + ":" + JoinComponents(org));
  }
  auto simple = [&](int property, std::string_view name, std::string_view extra) {
    const std::string& value = values_[static_cast<size_t>(property)];
    if (value.empty()) return;
    const Extras& x = extras_[static_cast<size_t>(property)];
    AppendFolded(&out, Head(x.group, name, x.params, extra) + ":" + EscapeText(value));
  };
  simple(kJobTitle, "TITLE", "");
  for (const TelSlot& tel : kTelSlots) {
    std::string extra = std::string(";TYPE=") + tel.types;
    // Without the mark, a contact with only Business2TelephoneNumber would be read back with that
    // number in BusinessTelephoneNumber.
    if (tel.marked) extra += std::string(";X-FENWARP-FIELD=") + kContactPropertyNames[tel.property];
    simple(tel.property, "TEL", extra);
  }
  for (int i = 0; i < 3; ++i) {
    const int property = kEmail1 + i;
    simple(property, "EMAIL", i == 0 ? "" : std::string(";X-FENWARP-FIELD=") + kContactPropertyNames[property]);
  }
  simple(kWebPage, "URL", "");
  for (const AdrSlot& adr : kAdrSlots) {
    const Extras& x = extras_[static_cast<size_t>(adr.street)];
    const std::string* values[] = {&values_[adr.street], &values_[adr.city], &values_[adr.state],
                                   &values_[adr.code], &values_[adr.country]};
    // Non-empty components hold at least two entries, because Parse stores the box and the
    // extended address together, so index 1 is in range. An address with nothing but a box is
    // still written.
    bool any = !x.components.empty() && (!x.components[0].empty() || !x.components[1].empty());
    for (const std::string* v : values) any = any || !v->empty();
    if (!any) continue;
    std::vector<std::string> parts = {x.components.size() > 0 ? x.components[0] : "",
                                      x.components.size() > 1 ? x.components[1] : ""};
    for (const std::string* v : values) parts.push_back(*v);
    if (x.components.size() > 2) parts.insert(parts.end(), x.components.begin() + 2, x.components.end());
    AppendFolded(&out, Head(x.group, "ADR", x.params, std::string(";TYPE=") + adr.type) + ":" +
                           JoinComponents(parts));
  }
  for (const XSlot& x : kXSlots) simple(x.property, x.name, "");
  simple(kBody, "NOTE", "");
  if (!values_[kCategories].empty()) {
    std::string list;
    size_t start = 0;
    const std::string& text = values_[kCategories];
    // Runs one step past the end so that the last category is closed like one before a comma.
    // Blank pieces are skipped: "a, ,b" gives "a,b".
    for (size_t i = 0; i <= text.size(); ++i) {
      if (i < text.size() && text[i] != ',') continue;
      const std::string category = Trim(std::string_view(text).substr(start, i - start));
      if (!category.empty()) list += (list.empty() ? "" : ",") + EscapeText(category);
      start = i + 1;
    }
    if (!list.empty()) AppendFolded(&out, "CATEGORIES:" + list);
  }
  AppendUserPropertyLines(&out, *user_properties_);
  // raw is the unfolded source line with its escapes intact, so it is folded again but not
  // escaped.
  for (const ContentLine& line : kept_) AppendFolded(&out, line.raw);
  AppendFolded(&out, "REV:" + FormatUtcStamp(now_utc));
  out += "END:VCARD\r\n";
  return out;
}

DistListItem::DistListItem(const std::shared_ptr<FolderState>& folder) : Item(ItemKind::kDistList, folder) {
  uid_ = NewUid();
}

void DistListItem::SetDLName(std::string_view name) {
  CheckLive();
  name_ = std::string(name);
}

// Checks neither BEGIN nor the kind; the caller must already have told a group from a contact, as
// IsGroupCard does. Lines for the members match no name here and pass through kept_.
void DistListItem::Parse(const std::vector<ContentLine>& lines) {
  for (size_t i = 1; i < lines.size(); ++i) {
    const ContentLine& line = lines[i];
    if (line.name == "END" && Lower(line.value) == "vcard") break;
    if (line.name == "UID") {
      uid_ = UnescapeText(line.value);
    } else if (line.name == "FN") {
      name_ = UnescapeText(line.value);
    } else if (line.name != "VERSION" && line.name != "REV" && line.name != "N" && line.name != "KIND" &&
               line.name != "X-ADDRESSBOOKSERVER-KIND") {
      kept_.push_back(line);
    }
  }
}

std::string DistListItem::Serialize(int64_t now_utc) const {
  std::string out = "BEGIN:VCARD\r\nVERSION:3.0\r\n";
  AppendFolded(&out, "UID:" + EscapeText(uid_));
  // vCard 3.0 requires N beside FN, so the group's name stands in as the family name, with four
  // empty components.
  AppendFolded(&out, "N:" + EscapeText(name_) + ";;;;");
  AppendFolded(&out, "FN:" + EscapeText(name_));
  out += "X-ADDRESSBOOKSERVER-KIND:group\r\n";
  for (const ContentLine& line : kept_) AppendFolded(&out, line.raw);
  AppendFolded(&out, "REV:" + FormatUtcStamp(now_utc));
  out += "END:VCARD\r\n";
  return out;
}

}  // namespace platform::pim
