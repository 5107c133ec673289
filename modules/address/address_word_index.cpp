#include "modules/address/address_word_index.h"

#include <cstring>
#include <string>
#include <utility>

#include "store/maps/object_map.h"
#include "store/objects/name_value_list.h"
#include "store/objects/object_database.h"
#include "store/objects/object_ref.h"
#include "store/objects/persistent_object.h"
#include "store/objects/store_object.h"
#include "store/objects/value.h"
#include "store/records/record.h"

namespace address_words {
namespace {

bool IsCardClass(const char* name) {
  return name && (std::strcmp(name, "AddressPerson") == 0 ||
                  std::strcmp(name, "AddressCompany") == 0);
}

// The names the word match of "All", "Person" and "Company" reads from a
// card, "Search..." among them; a value of any other kind than text under
// one of them cannot be cut into grams the same way in every locale, so
// its card is checked for every word.
bool IsSearchedName(const std::string& name) {
  static constexpr const char* kNames[] = {
      "LastName", "FirstName", "LastYomi", "FirstYomi", "Post",    "Tel",     "Mail",
      "Memo",     "Zip",       "Address",  "City",      "State",   "Country", "Sign",
      "Name",     "Yomi",      "Section",  "Fax",       "URL"};
  if (name.size() >= 6 && NameEquals(name.substr(0, 6).c_str(), "Search")) return true;
  for (const char* known : kNames) {
    if (NameEquals(name.c_str(), known)) return true;
  }
  return false;
}

// Adds the grams of one value; false when the value cannot be indexed.
bool AddValue(const CValue& value, std::vector<uint32_t>* grams) {
  return word_index::AddValueGrams(value, grams);
}

// The address database's cards, for the word index.
class CCardSource : public word_index::CIndexSource {
 public:
  bool Follows(CObjectDatabase* database) override {
    return database->GetRootObject("Address") != nullptr;
  }
  bool Describe(CPersistentObject* object, word_index::Entry* entry) override {
    CardState card;
    if (!IsCardClass(object->GetClassName()) || !DescribeCard(object, object->GetId(), &card)) {
      return false;
    }
    *entry = std::move(card);
    return true;
  }
  void CollectIds(CObjectDatabase* database, std::vector<int32_t>* ids) override {
    CScriptObject* address = database->GetRootObject("Address");
    if (!address) return;
    for (const char* kind : {"Person", "Company"}) {
      CScriptObject* settings = address->GetObject(kind);
      auto* cards = dynamic_cast<CObjectMap*>(settings ? settings->GetObject("Cards") : nullptr);
      // A seek and steps, not an iteration, which would load every card.
      if (!cards || cards->IsIterating() || !cards->LoadRoot() || !cards->Seek(CValue::Null, 0)) {
        continue;
      }
      while (cards->Next()) {
        CObjectRef* entry = cards->GetFirstEntry();
        if (!entry) break;
        ids->push_back(entry->GetObjectId());
      }
    }
  }
};

CCardSource& Source() {
  static CCardSource source;
  return source;
}

word_index::CIndexKeeper keeper(Source());
const bool keeper_installed = [] {
  CObjectDatabase::AddCommitObserver(&keeper);
  return true;
}();

}  // namespace

bool DescribeCard(CScriptObject* object, int32_t id, CardState* state) {
  auto* persistent =
      object ? static_cast<CPersistentObject*>(object->GetInterface(kInterfaceStoredObject))
             : nullptr;
  auto* generic =
      object ? static_cast<CStoreObject*>(object->GetInterface(kInterfaceNamedLists)) : nullptr;
  if (!persistent || !generic || !IsCardClass(persistent->GetClassName())) return false;
  state->id = id;
  state->owner = static_cast<int32_t>(object->GetProperty("UID").AsLong());
  state->flags = 0;
  state->grams.clear();
  if (!object->GetProperty("Private").IsEmpty()) state->flags |= kPrivate;
  if (!object->GetProperty("Mail").IsEmpty()) state->flags |= kHasMail;
  if (object->GetProperty("SearchCompany").IsEmpty()) state->flags |= kNeedsCompany;
  if (object->GetProperty("SearchPerson").IsEmpty()) state->flags |= kNeedsPersons;
  bool indexable = true;
  for (const CNameValuePair* pair : generic->properties().pairs()) {
    if (IsSearchedName(pair->name) && !AddValue(pair->value, &state->grams)) indexable = false;
  }
  if (CRecord* record = AsRecord(object)) {
    for (const auto& field : record->fields().entries()) {
      if (!AddValue(field->value, &state->grams)) indexable = false;
    }
  }
  // What the match reads run together or computes from other properties.
  auto pair = [&](const char* first, const char* second) {
    CUString text = object->GetProperty(first).AsUString();
    text.Append(object->GetProperty(second).AsUString());
    AddGrams(FoldText(text.text()), &state->grams);
  };
  pair("LastName", "FirstName");
  pair("LastYomi", "FirstYomi");
  for (const char* computed : {"Name", "Yomi"}) {
    if (!AddValue(object->GetProperty(computed), &state->grams)) indexable = false;
  }
  if (!indexable) state->flags |= kNeedsCompany | kNeedsPersons;
  word_index::SortGrams(state->grams);
  return true;
}

Counts& GetCounts() { return Source().counts(); }

CCommitObserver* IndexObserver() { return &keeper; }

bool CWordIndex::Open(CObjectDatabase* database) {
  return word_index::CWordIndex::Open(database, Source());
}

bool Rebuild(CObjectDatabase* database) { return word_index::Rebuild(database, Source()); }

}  // namespace address_words
