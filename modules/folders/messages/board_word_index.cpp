/*
 * Feeds the posts of the forum database to the general word index, and asks that index which posts
 * may hold the words of a search. CPostSource says which databases are followed, turns an object
 * into an index entry and lists the ids to describe. Its one instance serves both the commit
 * observer and the searches, so they share the same counts. SearchCandidates first turns down the
 * searches that the index cannot answer; a false return tells the caller to walk the board
 * instead.
 */
#include "modules/folders/messages/board_word_index.h"

#include <cstring>
#include <string>

#include "store/maps/object_map.h"
#include "store/maps/text_search.h"
#include "store/objects/object_database.h"
#include "store/objects/object_ref.h"
#include "store/objects/persistent_object.h"
#include "store/objects/value.h"
#include "store/values/value_collection.h"

namespace board_words {
namespace {

constexpr const char* kSearched[] = {"Subject", "Data", "Creator"};
constexpr uint32_t kAlways = word_index::kAlwaysFirst;

bool enabled = true;

bool IsPost(CPersistentObject* object) {
  return object && std::strcmp(object->GetClassName(), "Message") == 0;
}

// The public messages of the forum database: "PublicMessages" owns each.
class CPostSource : public word_index::CIndexSource {
 public:
  bool Follows(CObjectDatabase* database) override {
    return database->GetRootObject("Forum") != nullptr;
  }
  bool Describe(CPersistentObject* object, word_index::Entry* entry) override {
    return DescribePost(object, entry);
  }
  void CollectIds(CObjectDatabase* database, std::vector<int32_t>* ids) override {
    CScriptObject* forum = database->GetRootObject("Forum");
    auto* posts = dynamic_cast<CObjectMap*>(forum ? forum->GetObject("PublicMessages") : nullptr);
    // A seek and steps, not an iteration, which would load every post.
    if (!posts || posts->IsIterating() || !posts->LoadRoot() || !posts->Seek(CValue::Null, 0)) {
      return;
    }
    while (posts->Next()) {
      CObjectRef* entry = posts->GetFirstEntry();
      if (!entry) break;
      ids->push_back(entry->GetObjectId());
    }
  }
};

// A function-local static is built on the first call, so the keeper below can be constructed from
// it while the program's globals are still being initialized.
CPostSource& Source() {
  static CPostSource source;
  return source;
}

word_index::CIndexKeeper keeper(Source());
// The value is never read; initializing it runs the registration once at start-up. It has to stay
// below the keeper, whose address it hands over.
const bool keeper_installed = [] {
  CObjectDatabase::AddCommitObserver(&keeper);
  return true;
}();

bool IsSearchedName(const std::string& name) {
  for (const char* searched : kSearched) {
    if (NameEquals(name.c_str(), searched)) return true;
  }
  return false;
}

}  // namespace

bool DescribePost(CPersistentObject* object, word_index::Entry* entry) {
  if (!IsPost(object)) return false;
  entry->id = object->GetId();
  entry->owner = 0;
  entry->flags = 0;
  entry->grams.clear();
  bool indexable = true;
  // What the match reads: the value, or, when it is empty, each value of
  // a value list of that name.
  for (const char* name : kSearched) {
    const CValue& value = object->GetProperty(name);
    if (!value.IsEmpty()) {
      if (!word_index::AddLocalTextGrams(value, &entry->grams)) indexable = false;
      continue;
    }
    CValueCollection* items = GetValueCollection(object->GetObject(name));
    if (!items) continue;
    for (int32_t i = 0; i < items->GetCount(); ++i) {
      if (!word_index::AddLocalTextGrams(items->GetAt(i), &entry->grams)) indexable = false;
    }
  }
  // One unindexable value flags the whole post, since its grams no longer tell everything the
  // match could find in it. The grams gathered so far are still stored.
  if (!indexable) entry->flags |= kAlways;
  word_index::SortGrams(entry->grams);
  return true;
}

bool SearchCandidates(CObjectDatabase* database, const CTextSearch& search,
                      std::vector<int32_t>* ids) {
  ids->clear();
  if (!enabled || !word_index::LocaleIsUtf8()) return false;
  const std::vector<std::string>& names = search.GetItems().GetPropertyNames();
  if (names.empty() || !search.GetItems().GetFieldNumbers().empty()) return false;
  for (const std::string& name : names) {
    // A post could hold the text only in a property that was not indexed and would then be missing
    // from the candidates, so a single other name refuses the search.
    if (!IsSearchedName(name)) return false;
  }
  std::vector<CUString> words = search.GetWords();
  if (words.empty()) words.push_back(search.GetSearchText());
  std::vector<std::vector<uint32_t>> grams;
  for (const CUString& word : words) {
    std::vector<uint32_t> word_grams;
    // A word without usable grams is left out instead of failing the search. That can only
    // lengthen the list, because the caller's match still tests every word. If no word is left,
    // nothing would narrow the search and it is refused.
    if (word_index::WordGrams(word, &word_grams)) grams.push_back(std::move(word_grams));
  }
  if (grams.empty()) return false;
  // The index holds what is committed.
  if (!database || !database->IsOpen() || database->HasChanges()) return false;
  word_index::CWordIndex index;
  if (!index.Open(database, Source())) return false;
  if (!index.Candidates(grams, kAlways, ids)) {
    // A damaged part showed only now: the index is made again once.
    word_index::CWordIndex again;
    if (!word_index::Rebuild(database, Source()) || !again.OpenCurrent(database->GetPath()) ||
        !again.Candidates(grams, kAlways, ids)) {
      ids->clear();
      return false;
    }
  }
  ++Source().counts().searches;
  return true;
}

void SetEnabled(bool on) { enabled = on; }
bool IsEnabled() { return enabled; }

word_index::Counts& GetCounts() { return Source().counts(); }

CCommitObserver* IndexObserver() { return &keeper; }

}  // namespace board_words
