/*
 * Runs a paged text search over the indexes of personal folders. Settings arrive through
 * SetProperty, and the first read of a result starts Run, which picks the folders; SearchFolder
 * descends the folder tree and SearchIndex handles one index. FindPageStart locates the first
 * match of the page and remembers matches before it, then CollectMatches fills results_ and notes
 * where the next page begins. The examined count and the page state are shared by the whole run,
 * so a folder's outcome depends on those visited before it. MatchText decides for one element, one
 * item code and one word.
 */
#include "modules/folders/personal/element_search.h"

#include <string>

#include "framework/module_api/command_parameters.h"
#include "framework/office/office.h"
#include "modules/folders/personal/element_messages.h"
#include "modules/folders/personal/my_folder_elements.h"
#include "modules/folders/personal/personal_cabinet.h"
#include "store/base/store_errors.h"
#include "store/maps/object_map.h"
#include "store/objects/map_index.h"
#include "store/objects/persistent_object.h"
#include "store/objects/store_object.h"
#include "store/objects/u_string.h"
#include "store/objects/value.h"

namespace {

// An element the search has finished with leaves memory (when unchanged).
void Release(CScriptObject* element) {
  // The cast gives null for a null element or one that is not persistent, so callers may pass
  // walk->Current() unchecked.
  if (auto* stored = dynamic_cast<CPersistentObject*>(element)) stored->Unload();
}

bool Holds(const CValue& value, const CUString& word) {
  // An empty value holds nothing, whatever the word; case is ignored.
  return !value.IsEmpty() && ContainsNoCase(value.AsUString(), word);
}

// The body of a message and of each of its follow-ups.
bool MessageDataHolds(CScriptObject* message, const CUString& word) {
  if (!message) return false;
  if (Holds(message->GetProperty("Data"), word)) return true;
  CObjectCollection* follows = GetObjectCollection(message->GetObject("Follows"));
  if (!follows) return false;
  CObjectEnumerator* walk = follows->GetEnumerator();
  while (walk->HasNext()) {
    CScriptObject* follow = walk->Next();
    if (follow && Holds(follow->GetProperty("Data"), word)) return true;
  }
  return false;
}

// The ids of the folder's children, in order.
std::vector<int32_t> ChildFolderIds(CScriptObject* folder) {
  // Ids are copied out, not pointers, so the list stays usable when a folder is unloaded during
  // the search.
  std::vector<int32_t> ids;
  auto* stored = static_cast<CStoreObject*>(folder->GetInterface(kInterfaceNamedLists));
  CObjectCollection* children =
      stored ? GetObjectCollection(stored->GetRelationOfKind("Folders", 2)) : nullptr;
  if (!children) return ids;
  CObjectEnumerator* walk = children->GetEnumerator();
  while (walk->HasNext()) {
    if (CScriptObject* child = walk->Next()) ids.push_back(child->GetId());
  }
  return ids;
}

CScriptObject* CurrentUser() {
  COffice* root = GetRoot();
  return root ? root->GetCurrentUser() : nullptr;
}

}  // namespace

CElementSearch::CElementSearch() = default;

CElementSearch::~CElementSearch() = default;

void* CElementSearch::GetInterface(int32_t kind) {
  // The cast to the collection base matters: with several base classes its address can differ from
  // the object's own, and the void pointer must lead back to exactly that base.
  return kind == kInterfaceObjectCollection ? static_cast<CObjectCollection*>(this) : nullptr;
}

const CValue& CElementSearch::GetProperty(const char* name) {
  // Must come first: the run fills the results and positions read below and may even change head_.
  Run();
  // The matches held for this page, not a total: with Rows 10 and 25 matches it answers 10.
  if (NameEquals(name, "Size")) return IntResult(static_cast<int32_t>(results_.size()));
  if (NameEquals(name, "Head")) return IntResult(head_);
  if (NameEquals(name, "HFID")) return IntResult(head_folder_id_);
  if (NameEquals(name, "Prev")) return IntResult(prev_);
  if (NameEquals(name, "PFID")) return IntResult(prev_folder_id_);
  if (NameEquals(name, "Next")) return IntResult(next_);
  if (NameEquals(name, "NFID")) return IntResult(next_folder_id_);
  return CValue::Null;
}

void CElementSearch::SetProperty(const char* name, const CValue& value) {
  const int32_t number = value.AsInt();
  if (NameEquals(name, "Reverse")) {
    reverse_ = number != 0;
  } else if (NameEquals(name, "Head")) {
    head_ = number;
    ResetResults();
  } else if (NameEquals(name, "HFID")) {
    head_folder_id_ = number;
    ResetResults();
  } else if (NameEquals(name, "FID")) {
    // FID, like the type flags and SearchText, does not discard a finished run, so it belongs
    // before the first read of a result.
    folder_id_ = number;
  } else if (NameEquals(name, "ElementMode")) {
    element_mode_ = number != 0;
  } else if (NameEquals(name, "SearchNum")) {
    search_num_ = number;
    ResetResults();
  } else if (NameEquals(name, "MS")) {
    messages_ = number != 0;
  } else if (NameEquals(name, "MA")) {
    mail_ = number != 0;
  } else if (NameEquals(name, "MM")) {
    memos_ = number != 0;
  } else if (NameEquals(name, "WN")) {
    whats_new_ = number != 0;
  } else if (NameEquals(name, "SearchText")) {
    SetSearchText(CUString::FromLocal(value.AsText()));
    ParseWords();
  } else if (NameEquals(name, "SubFolder")) {
    sub_folders_ = number != 0;
  } else if (NameEquals(name, "Rows")) {
    rows_ = number;
    ResetResults();
    if (number > 0) {
      history_.clear();
      // As many earlier matches are remembered as a page has rows, so that the oldest one
      // remembered is the start of the previous page.
      history_capacity_ = static_cast<size_t>(number);
    }
  }
}

CScriptObject* CElementSearch::GetObject(const char* name) {
  return NameEquals(name, "SearchItems") ? &GetItems() : nullptr;
}

// Appended elements join results_ beside the found ones and count toward a full page; an object
// that is not persistent is refused with 0.
int32_t CElementSearch::Add(CScriptObject* object) {
  auto* stored = dynamic_cast<CPersistentObject*>(object);
  if (!stored) return 0;
  Append(stored);
  return 1;
}

CObjectEnumerator* CElementSearch::GetEnumerator() {
  Run();
  // The object is its own enumerator with a single cursor, so a second call rewinds a walk still
  // in progress.
  handed_out_ = 0;
  return this;
}

bool CElementSearch::HasNext() {
  if (handed_out_ >= results_.size()) return false;
  // Add can push results_ past the page size; the walk still stops after Rows elements.
  return rows_ <= 0 || handed_out_ < static_cast<size_t>(rows_);
}

CScriptObject* CElementSearch::Next() {
  if (!HasNext()) throw kErrorMissingNode;
  Found& found = *results_[handed_out_++];
  return found.ref.GetObject(found.database);
}

// Unlike the walk, this neither moves the cursor nor stops at Rows.
std::vector<CScriptObject*> CElementSearch::Results() {
  Run();
  std::vector<CScriptObject*> elements;
  for (const auto& found : results_) elements.push_back(found->ref.GetObject(found->database));
  return elements;
}

void CElementSearch::Append(CPersistentObject* stored) {
  auto found = std::make_unique<Found>();
  found->ref.Set(stored);
  found->database = stored->GetDatabase();
  results_.push_back(std::move(found));
}

void CElementSearch::ResetResults() {
  results_.clear();
  handed_out_ = 0;
  examined_ = 0;
  // Clearing run_ lets the next read search again; the settings, head_ included, stay as they are.
  run_ = false;
}

bool CElementSearch::PageFull() const {
  // Rows of 0 or less means no paging, so the page never fills.
  return rows_ > 0 && results_.size() >= static_cast<size_t>(rows_);
}

bool CElementSearch::LimitReached() const { return search_num_ > 0 && examined_ >= search_num_; }

// --- the run -------------------------------------------------------------------------

void CElementSearch::Run() {
  // Without text or items run_ stays false, so the search can still start once they are supplied.
  if (run_ || GetSourceText().IsEmpty() || !GetItems().HasItems()) return;
  prev_ = -1;
  next_ = -1;
  prev_folder_id_ = 0;
  next_folder_id_ = 0;
  page_start_found_ = false;
  head_folder_reached_ = false;
  if (element_mode_) {
    // The whole map is one index with no head folder to wait for; positions in it are reported
    // with folder id 0.
    head_folder_reached_ = true;
    SearchIndex(0, GetMyFolderMap());
  } else if (folder_id_ != 0) {
    SearchFolder(folder_id_);
  } else {
    // This order is part of what a page position means: Head and HFID lead back to the same page
    // only if the folders come in the same sequence.
    SearchFolder(GetInboxFolder()->GetId());
    SearchFolder(GetSentFolder()->GetId());
    SearchFolder(GetTrashFolder()->GetId());
    // Root's own elements are not searched, only the tree below it.
    for (int32_t id : ChildFolderIds(GetRootFolder())) SearchFolder(id);
  }
  run_ = true;
}

CScriptObject* CElementSearch::FolderIndex(int32_t folder_id) {
  CScriptObject* folder = GetMyFolder(folder_id);
  return whats_new_ ? GetFolderWhatsNewIndex(folder) : GetFolderElementsIndex(folder);
}

CMapIterator* CElementSearch::OpenIndex(CScriptObject* index) {
  auto* map = dynamic_cast<CObjectMap*>(index);
  if (!map) return nullptr;
  // The search reads newest first unless asked otherwise; the maps keep
  // oldest first.
  map->SetReverse(!reverse_);
  map->SetCanIterate(true);
  return map->StartIteration();
}

void CElementSearch::SearchFolder(int32_t folder_id) {
  if (LimitReached()) return;
  // The children are taken before the folder's own walk, whose releases
  // may take the folder out of memory.
  CScriptObject* folder = GetMyFolder(folder_id);
  std::vector<int32_t> children;
  // With no FID the search goes into subfolders even when SubFolder is 0.
  if (sub_folders_ || folder_id_ == 0) children = ChildFolderIds(folder);
  // A full page still needs one more match to tell where the next page starts, so the walk goes on
  // until next_ is known.
  if (!PageFull() || next_ == -1) {
    CScriptObject* index = FolderIndex(folder_id);
    // Once true, the flag stays true for the folders that follow, which lets the page start in one
    // of them when the head folder has too few matches.
    if (head_folder_id_ <= 0 || head_folder_id_ == folder_id) head_folder_reached_ = true;
    if (!SearchIndex(folder_id, index)) return;
  }
  for (int32_t child : children) {
    if (LimitReached() || (PageFull() && next_ != -1)) break;
    SearchFolder(child);
  }
}

bool CElementSearch::SearchIndex(int32_t folder_id, CScriptObject* index) {
  int32_t start = -1;
  // Only a paged search with a Head looks for its start, and only until one index has supplied it;
  // later folders are collected from position 0.
  if (rows_ > 0 && !page_start_found_ && head_ != -1) {
    if (!FindPageStart(folder_id, index, &start)) {
      // The page does not start here: beyond the head folder's last match
      // it starts with the next folder's first.
      if (head_folder_reached_) head_ = 0;
      return true;
    }
    page_start_found_ = true;
  }
  // The scan above has used up its walk, so the index is opened again and the entries before the
  // page are stepped over, without counting toward the limit. With start 20 the loop passes
  // positions 0 to 19, and the first Next in CollectMatches lands on 20.
  CMapIterator* walk = OpenIndex(index);
  if (!walk) return true;
  for (int32_t skipped = 0; skipped < start; ++skipped) {
    if (!walk->Next()) return true;
    Release(walk->Current());
  }
  return CollectMatches(folder_id, walk, start);
}

bool CElementSearch::FindPageStart(int32_t folder_id, CScriptObject* index, int32_t* start) {
  *start = -1;
  // Any negative Head asks for the first page: start stays -1 and nothing is scanned.
  if (rows_ <= 0 || head_ < 0) return true;
  CMapIterator* walk = OpenIndex(index);
  if (!walk) return false;
  for (int32_t position = 0;; ++position) {
    // Running out of entries and running into the limit look the same to the caller: no start in
    // this index.
    if (LimitReached() || !walk->Next()) return false;
    ++examined_;
    CScriptObject* element = walk->Current();
    const bool match = element && Matches(element);
    // Head need not be a match itself: 19 with matches at 18 and 20 starts the page at 20. Matches
    // in folders before the head folder cannot start it and go to the history.
    if (match && head_folder_reached_ && position >= head_) {
      *start = position;
      break;
    }
    if (match && history_capacity_ > 0) {
      // With Rows 10 and matches at 0, 2, ... 48, Head 40 leaves 20 to 38 in the history, so Prev
      // becomes 20.
      if (history_.size() >= history_capacity_) history_.pop_front();
      history_.emplace_back(folder_id, position);
    }
    Release(element);
  }
  // An empty history leaves prev_ at -1, which says that no match came before this page.
  if (!history_.empty()) {
    prev_folder_id_ = history_.front().first;
    prev_ = history_.front().second;
  }
  return true;
}

bool CElementSearch::CollectMatches(int32_t folder_id, CMapIterator* walk, int32_t start) {
  // SearchIndex has already stepped over start entries, so counting resumes there; -1 means from
  // the top.
  int32_t position = start < 0 ? 0 : start;
  while (!LimitReached()) {
    if (!walk->Next()) return true;
    ++examined_;
    CScriptObject* element = walk->Current();
    auto* stored =
        element ? static_cast<CPersistentObject*>(element->GetInterface(kInterfaceStoredObject))
                : nullptr;
    if (stored) {
      if (!Matches(element)) {
        Release(element);
      } else if (PageFull()) {
        if (next_ == -1) {
          next_ = position;
          next_folder_id_ = folder_id;
        }
        return false;
      } else {
        Append(stored);
      }
    }
    // Counted for entries without an element too, since FindPageStart numbers them the same way
    // and a Next handed back as Head must mean the same entry.
    ++position;
  }
  return false;
}

// --- the match test ------------------------------------------------------------------------

bool CElementSearch::MatchProperty(CScriptObject* member, const char* name, const CUString& word) {
  return MatchText(member, name, word);
}

bool CElementSearch::MatchField(CScriptObject*, int32_t, const CUString&) { return false; }

bool CElementSearch::MatchText(CScriptObject* element, const char* item, const CUString& word) {
  if (!element || !item) return false;
  const bool message = IsMessageElement(element);
  const bool received_mail = IsMailElement(element);
  const bool mail = received_mail || IsSentMailElement(element);
  const bool memo = IsMemoElement(element);
  // An element passes only if the flag of its own type is on; other types are turned away for
  // every item.
  if (!(message && messages_) && !(mail && mail_) && !(memo && memos_)) return false;

  if (NameEquals(item, "SB")) return Holds(element->GetProperty("Subject"), word);
  if (NameEquals(item, "DT")) {
    if (message) {
      // For a message element the text is looked up in the message that EID names, not in the
      // element.
      return MessageDataHolds(FindElementMessage(element->GetProperty("EID").AsInt()), word);
    }
    if (received_mail) {
      // A mail record finds its stored source through the prefix; only a
      // received mail is such a record, a sent copy would store it.
      COffice* root = GetRoot();
      const std::string prefix = "Personal/" + std::to_string(root ? root->GetCurrentUserId() : 0);
      element->SetPropertyText("Prefix", prefix.c_str());
    }
    return Holds(element->GetProperty("Data"), word);
  }
  if (NameEquals(item, "FR")) {
    if (message) return Holds(element->GetProperty("Creator"), word);
    if (mail) return Holds(element->GetProperty("From"), word);
    // Only memos get this far; their sender is taken to be the logged-in user, and with nobody
    // logged in nothing matches.
    CScriptObject* user = CurrentUser();
    return user && Holds(user->GetProperty("Name"), word);
  }
  if (NameEquals(item, "TO")) {
    if (message) {
      return ReceiverNameContains(FindElementMessage(element->GetProperty("EID").AsInt()), word);
    }
    return mail && Holds(element->GetProperty("To"), word);
  }
  if (NameEquals(item, "CC")) return mail && Holds(element->GetProperty("CC"), word);
  return false;
}

CElementSearch* GetElementSearch() {
  // Created on first use and then shared, so settings and results carry over from one caller to
  // the next.
  static CElementSearch search;
  return &search;
}
