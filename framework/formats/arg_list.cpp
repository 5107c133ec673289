/*
 * Steps through a row's fields by a position the caller holds, as text or as a checked decimal
 * number.
 */
#include "framework/formats/arg_list.h"

#include <string>

#include "store/base/number_text.h"

const CUString& CArgList::NextArg(const CArgList& row, int32_t& position) {
  static const CUString kEmpty;
  if (position < 0 || position >= row.GetCount()) return kEmpty;
  const CUString* field = row.fields_[static_cast<size_t>(position++)].get();
  return field != nullptr ? *field : row.empty_;
}

int32_t CArgList::NextIntArg(const CArgList& row, int32_t& position, int32_t fallback) {
  // The field is consumed even when the fallback is answered, so later columns stay in step.
  CUString field = NextArg(row, position);
  std::string text = field.ToLocal();
  // Signs, spaces and points count as non-digits: "-5" and "1.5" give the fallback, "007" goes on
  // to Atol.
  if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos) return fallback;
  return Atol(text.c_str());
}
