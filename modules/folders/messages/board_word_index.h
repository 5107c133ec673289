// The word index of the boards (store/values/word_index.h): a file beside the
// forum database ("forum.odb.words" or whatever the database is named, with
// ".words" added) that tells, for the grams of a search word, which posts
// may hold it, so that a board search loads only those posts instead of
// every post of the board.
//
// What a post contributes: the texts of "Subject", "Data" and "Creator",
// the properties the board page searches, each on its own (a property left
// empty: each value of a value list of that name), read as a UTF-8 locale
// reads the stored bytes. A post holding a searched value that is neither
// text nor an integer is named for every word. Follow-ups are not searched
// and not indexed.
//
// A search is served only in a UTF-8 locale, for those three properties
// alone, with a word of two characters or more, while the database has no
// uncommitted change; every other search walks the board as before. The
// index never decides a post: the page's own match checks each one it is
// given, so the answers are the walk's.
#ifndef MODULES_FOLDERS_MESSAGES_BOARD_WORD_INDEX_H_
#define MODULES_FOLDERS_MESSAGES_BOARD_WORD_INDEX_H_

#include <cstdint>
#include <vector>

#include "store/values/word_index.h"

class CCommitObserver;
class CObjectDatabase;
class CPersistentObject;
class CTextSearch;

namespace board_words {

// The post's entry; false for an object that is no post.
bool DescribePost(CPersistentObject* object, word_index::Entry* entry);

// The posts of the database that may hold the search's text (every word,
// or the one text), ascending ids; false when the index cannot serve this
// search (see the top of the file).
bool SearchCandidates(CObjectDatabase* database, const CTextSearch& search,
                      std::vector<int32_t>* ids);

// Whether searches use the index (tests and the benchmark compare it with
// the walk).
void SetEnabled(bool on);
bool IsEnabled();

word_index::Counts& GetCounts();
// The observer that keeps the index across the forum database's commits.
CCommitObserver* IndexObserver();

}  // namespace board_words

#endif  // MODULES_FOLDERS_MESSAGES_BOARD_WORD_INDEX_H_
