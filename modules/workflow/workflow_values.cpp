/*
 * Turns typed or computed numbers into stored values, recognises blank texts and keeps a holder's
 * list of works in serial order. SetRoundedNumber does its rounding and cutting on the decimal
 * text that FormatFixed prints, then picks integer or double from the digits that are left.
 * LinkHandlerBySerial appends a work and then moves it up to its place.
 */
#include "modules/workflow/workflow_values.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <string>
#include <vector>

#include "modules/workflow/workflow_errors.h"
#include "store/objects/object_collection.h"
#include "store/objects/u_string.h"
#include "store/objects/value.h"
#include "store/records/store_access.h"

namespace {

constexpr int32_t kTruncationDigits = 11;

}  // namespace

std::string FormatFixed(double number, int32_t decimals) {
  const int length = std::snprintf(nullptr, 0, "%.*f", decimals, number);
  // The first call only measures. The second passes one more than the size because snprintf also
  // writes the terminating zero, which lands on the string's own terminator.
  std::string text(static_cast<size_t>(length), '\0');
  std::snprintf(text.data(), text.size() + 1, "%.*f", decimals, number);
  return text;
}

bool IsBlankText(const CUString& text) {
  if (text.IsEmpty()) return false;
  for (char16_t unit : text.text()) {
    if (unit != u' ' && unit != u'\u3000') return false;
  }
  return true;
}

void KeepNumberChars(CValue& value) {
  const std::string text = value.AsText();
  const size_t first = text.find_first_of(".0123456789");
  if (first == std::string::npos) throw kErrorUnexpected;
  const size_t last = text.find_last_of(".0123456789");
  // Only a "-" touching the number counts: "--7" gives "-7", but "- 5" gives "5".
  const size_t begin = first > 0 && text[first - 1] == '-' ? first - 1 : first;
  value.SetText(text.substr(begin, last - begin + 1).c_str());
}

void SetRoundedNumber(CValue& value, double number, int32_t decimals, bool truncate) {
  if (!std::isfinite(number)) {
    value.Clear();
    return;
  }
  if (decimals < 0) decimals = 0;
  if (truncate && decimals > kTruncationDigits) decimals = kTruncationDigits;
  // Cutting prints 11 places first, since printing the wanted count would round: 7.999 at 2 places
  // becomes "7.99900000000" and then "7.99", not "8.00".
  std::string text = FormatFixed(number, truncate ? kTruncationDigits : decimals);
  const size_t point = text.find('.');
  if (truncate && point != std::string::npos) {
    text.resize(decimals == 0 ? point : point + 1 + static_cast<size_t>(decimals));
  }
  if (point != std::string::npos && point + 1 < text.size() &&
      text.find_first_not_of('0', point + 1) != std::string::npos) {
    value.SetDouble(std::strtod(text.c_str(), nullptr));
    return;
  }
  if (point != std::string::npos) text.resize(point);
  const double whole = std::strtod(text.c_str(), nullptr);
  // The range is tested before the cast, which is undefined for a double outside int32.
  if (whole >= std::numeric_limits<int32_t>::min() && whole <= std::numeric_limits<int32_t>::max()) {
    value.SetInt(static_cast<int32_t>(whole));
  } else {
    value.SetDouble(whole);
  }
}

int32_t LinkHandlerBySerial(CScriptObject* holder, CScriptObject* work) {
  CScriptObject* handle = GetRelationObject(holder, "Handle", 3, "Handler", "Relation");
  GetRelationObject(work, "Handler", 3, "Handle", "Relation");
  CObjectCollection* list = GetObjectCollection(handle);
  if (!list) return 0;
  const int32_t work_id = work->GetId();
  // A work already linked is left where it stands, even if its SerialNo has changed since.
  if (list->Contains(work_id)) return 1;
  const int32_t serial = work->GetProperty("SerialNo").AsInt();
  if (!list->Add(work)) return 0;
  const int32_t count = list->GetCount();
  if (count == 1) return 1;
  int32_t position = 0;
  int32_t places = 0;
  CObjectEnumerator* walk = list->GetEnumerator();
  while (walk->HasNext()) {
    CScriptObject* member = walk->Next();
    if (member && member->GetId() != work_id &&
        member->GetProperty("SerialNo").AsInt() > serial) {
      // Counts the steps up from the end: after 3, 5, 9 a new 3 makes count 4, the first greater
      // serial is at position 1, and 4 - 1 - 1 = 2 moves put it behind the old 3.
      places = count - position - 1;
      break;
    }
    ++position;
  }
  for (int32_t i = 0; i < places; ++i) list->OrderUp(work_id);
  return 1;
}
