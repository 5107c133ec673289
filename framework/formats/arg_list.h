// CArgList: the field texts of one CSV row, as the shared import driver
// hands them to a module's row handler. The handler walks the row with a
// position of its own, which starts at the row's first field.
#ifndef FRAMEWORK_FORMATS_ARG_LIST_H_
#define FRAMEWORK_FORMATS_ARG_LIST_H_

#include <cstdint>
#include <memory>
#include <vector>

#include "store/objects/u_string.h"

class CArgList {
 public:
  CArgList() = default;
  CArgList(const CArgList&) = delete;
  CArgList& operator=(const CArgList&) = delete;

  // Appends a field; a null field holds no text.
  void Add(std::unique_ptr<CUString> field) { fields_.push_back(std::move(field)); }
  void RemoveAll() { fields_.clear(); }
  int32_t GetCount() const { return static_cast<int32_t>(fields_.size()); }

  // The field at the position, and the position moves on. Past the end the
  // shared empty text (the position stays); a field without text gives the
  // row's own empty text.
  static const CUString& NextArg(const CArgList& row, int32_t& position);
  // NextArg as a number: the field's value when its text in the locale's
  // encoding is not empty and holds only the digits 0 to 9, else `fallback`.
  static int32_t NextIntArg(const CArgList& row, int32_t& position, int32_t fallback);

 private:
  CUString empty_;
  std::vector<std::unique_ptr<CUString>> fields_;
};

#endif  // FRAMEWORK_FORMATS_ARG_LIST_H_
