// CTextSearch: the word search of the row sets, and the base of the
// modules' own search objects.
//
// A search text is split into words (ParseWords): blanks (U+0009..U+000D,
// U+0020, U+3000) separate words, and a phrase in double quotes is one word
// without its quotes. With two or more words every word must be found; with
// zero or one the whole text (or the one word) is searched as one string.
// A member matches when the text is found, without regard to case
// (FindNoCase), in one of the searched items (CSearchItemList): the values
// of the named properties, the values of an "Items" list kept as a child of
// that name when the property is empty, and, for records (interface kind
// 4), the numbered fields.
//
// The text as set is kept apart from what ParseWords makes of it, so
// parsing again (every evaluation of a row set does) gives the same words:
// a quoted phrase stays one phrase.
#ifndef STORE_MAPS_TEXT_SEARCH_H_
#define STORE_MAPS_TEXT_SEARCH_H_

#include <cstdint>
#include <vector>

#include "store/objects/u_string.h"
#include "store/values/search_item_list.h"

class CTextSearch {
 public:
  CTextSearch();
  virtual ~CTextSearch();
  CTextSearch(const CTextSearch&) = delete;
  CTextSearch& operator=(const CTextSearch&) = delete;

  // Splits the text as set into words; with exactly one word the searched
  // text becomes that word and the word list stays empty.
  virtual void ParseWords();
  // Whether the member holds the search text, or every word.
  virtual bool Matches(CScriptObject* member);
  // Whether the record's field of that number holds the word; false for
  // number 0, an empty field or a member that is no record.
  virtual bool MatchField(CScriptObject* member, int32_t number, const CUString& word);
  // Whether the member's property of that name holds the word, or, when the
  // property is empty, one of the values of its child of that name that is
  // a value collection; false for an empty name.
  virtual bool MatchProperty(CScriptObject* member, const char* name, const CUString& word);

  // The text to look for, as a template set it.
  void SetSearchText(const CUString& text);
  // The text as set (empty: no text search).
  const CUString& GetSourceText() const { return source_; }
  // What is searched as one string when there are fewer than two words.
  const CUString& GetSearchText() const { return search_text_; }
  const std::vector<CUString>& GetWords() const { return words_; }
  CSearchItemList& GetItems() { return items_; }
  const CSearchItemList& GetItems() const { return items_; }

 private:
  CUString source_;
  CUString search_text_;
  std::vector<CUString> words_;
  CSearchItemList items_;
};

// Whether the pattern occurs in the text, without regard to case.
bool ContainsNoCase(const CUString& text, const CUString& pattern);

#endif  // STORE_MAPS_TEXT_SEARCH_H_
