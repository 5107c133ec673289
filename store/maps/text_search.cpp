/*
 * Splits a search text into words and tests members for them. SetSearchText keeps the text,
 * ParseWords derives from it either a word list or one string, and Matches looks for that result
 * in the names and numbers held by items_. ParseWords has to run after each new text for blanks
 * and quotes to count; until then Matches takes the raw text as one string. Each item is tested
 * through the virtual MatchProperty and MatchField, so a derived class can change either test
 * alone.
 */
#include "store/maps/text_search.h"

#include <string_view>

#include "store/objects/value.h"
#include "store/records/record.h"

namespace {

constexpr char16_t kQuote = 0x0022;
constexpr char16_t kSpace = 0x0020;

bool IsBlank(char16_t unit) {
  return (unit >= 0x0009 && unit <= 0x000D) || unit == kSpace || unit == 0x3000;
}

}  // namespace

bool ContainsNoCase(const CUString& text, const CUString& pattern) {
  // A result of 0 also counts as found, hence the comparison with >= 0.
  return FindNoCase(text.GetUTF16(), pattern.GetUTF16(), text.GetLength(), pattern.GetLength()) >=
         0;
}

CTextSearch::CTextSearch() = default;

CTextSearch::~CTextSearch() = default;

void CTextSearch::SetSearchText(const CUString& text) {
  source_ = text;
  search_text_ = text;
  words_.clear();
}

void CTextSearch::ParseWords() {
  words_.clear();
  // An earlier parse may have left its single word here, so every parse starts again from the
  // source.
  search_text_ = source_;
  const std::u16string_view text = source_.text();
  const size_t length = text.size();
  auto add = [&](size_t from, size_t count) {
    words_.push_back(CUString::FromUTF16(text.substr(from, count)));
  };
  enum class State { kBetween, kWord, kPhrase } state = State::kBetween;
  size_t start = 0;
  for (size_t i = 0; i < length; ++i) {
    const char16_t unit = text[i];
    const bool last = i + 1 == length;
    switch (state) {
      case State::kBetween:
        if (IsBlank(unit)) break;
        if (unit == kQuote) {
          state = State::kPhrase;
          start = i + 1;
        } else if (last) {
          // A word that begins on the last unit gets no further turn of the loop, so it is added
          // here: in "a b" this adds b.
          add(i, 1);
        } else {
          state = State::kWord;
          start = i;
        }
        break;
      case State::kWord:
        if (IsBlank(unit)) {
          add(start, i - start);
          state = State::kBetween;
        } else if (last && start != 0) {
          // A text without any separator is searched whole, not as a word.
          add(start, length - start);
        }
        break;
      case State::kPhrase:
        // Only a quote before a blank or at the end closes a phrase; an
        // unclosed phrase is dropped.
        if (unit == kQuote && (last || text[i + 1] == kSpace)) {
          // An empty phrase gives no word: in "\"\" abc" both i and start are 1 at the closing
          // quote, and only abc is added.
          if (i > start) add(start, i - start);
          state = State::kBetween;
        }
        break;
    }
  }
  // Emptying the list sends Matches down its one-string path, so words_ holds either no word or at
  // least two.
  if (words_.size() == 1) {
    search_text_ = words_.front();
    words_.clear();
  }
}

bool CTextSearch::Matches(CScriptObject* member) {
  if (!member) return false;
  const std::vector<std::string>& names = items_.GetPropertyNames();
  const std::vector<int32_t>& numbers = items_.GetFieldNumbers();
  const bool record = AsRecord(member) != nullptr;
  // Looks for one text in the properties first, then in the numbered fields if the member is a
  // record. Since it runs once per word, different words may be found in different items.
  auto found_anywhere = [&](const CUString& text) {
    for (const std::string& name : names) {
      if (MatchProperty(member, name.c_str(), text)) return true;
    }
    if (!record) return false;
    for (int32_t number : numbers) {
      if (MatchField(member, number, text)) return true;
    }
    return false;
  };
  // An empty search text matches no member.
  if (words_.empty()) return search_text_.GetLength() > 0 && found_anywhere(search_text_);
  for (const CUString& word : words_) {
    if (!found_anywhere(word)) return false;
  }
  return true;
}

bool CTextSearch::MatchField(CScriptObject* member, int32_t number, const CUString& word) {
  CRecord* record = AsRecord(member);
  if (number == 0 || !record) return false;
  const CValue& value = record->GetField(number);
  return !value.IsEmpty() && ContainsNoCase(value.AsUString(), word);
}

bool CTextSearch::MatchProperty(CScriptObject* member, const char* name, const CUString& word) {
  if (!member || !name || !*name) return false;
  const CValue& value = member->GetProperty(name);
  // A property with a value decides alone; the child list is looked at only when the property is
  // empty.
  if (!value.IsEmpty()) return ContainsNoCase(value.AsUString(), word);
  CValueCollection* items = GetValueCollection(member->GetObject(name));
  if (!items) return false;
  for (int32_t i = 0; i < items->GetCount(); ++i) {
    // Each list value is searched separately, so a phrase cannot run from one value into the next.
    if (ContainsNoCase(items->GetAt(i).AsUString(), word)) return true;
  }
  return false;
}
