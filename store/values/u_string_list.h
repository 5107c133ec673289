// CUStringList: a Unicode text followed by a list of Unicode texts that it
// owns, such as the words of a search text.
#ifndef STORE_VALUES_U_STRING_LIST_H_
#define STORE_VALUES_U_STRING_LIST_H_

#include <cstdint>
#include <memory>

#include "store/base/owning_ptr_list.h"
#include "store/objects/u_string.h"

class CUStringList : public CUString {
 public:
  CUStringList() = default;
  CUStringList(const CUStringList&) = delete;
  CUStringList& operator=(const CUStringList&) = delete;
  ~CUStringList() = default;

  // Takes ownership and appends; returns the text.
  CUString* AddTail(std::unique_ptr<CUString> text) { return list_.AddTail(std::move(text)); }
  CUString* AddTail(const CUString& text) { return AddTail(std::make_unique<CUString>(text)); }
  // Frees every text of the list; the own text stays.
  void RemoveAll() { list_.RemoveAll(); }

  int32_t GetCount() const { return list_.GetCount(); }
  // Null outside the list.
  CUString* GetAt(int32_t position) const { return list_.GetAt(position); }

  // The position of the first text, from `start` (the head when negative),
  // equal unit for unit to the text given in the locale's encoding; -1 when
  // there is none.
  int32_t Find(const char* text, int32_t start = -1) const;

 private:
  COwningPtrList<CUString> list_;
};

#endif  // STORE_VALUES_U_STRING_LIST_H_
