/*
 * Turns Range and If-Range header text into one span of a file, and a span into its Content-Range
 * value. RequestedRange first decides whether the condition lets a range apply, then hands over to
 * ParseByteRange, which checks the unit and splits at the first dash. Text it can't read yields
 * the default kWhole rather than an error; kUnsatisfiable is kept for well-formed ranges that hold
 * no byte of the file.
 */
#include "platform/files/byte_range.h"

#include <cctype>

namespace platform {
namespace {

std::string_view Trimmed(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

// Plain decimal digits that fit; false for anything else.
bool ReadNumber(std::string_view text, uint64_t* number) {
  // Nineteen digits reach at most 9999999999999999999, below the uint64_t limit of
  // 18446744073709551615, so the loop can't overflow. Leading zeros count towards the nineteen.
  if (text.empty() || text.size() > 19) return false;
  uint64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + static_cast<uint64_t>(c - '0');
  }
  *number = value;
  return true;
}

}  // namespace

ByteRange ParseByteRange(std::string_view header, uint64_t size) {
  ByteRange whole;
  std::string_view text = Trimmed(header);
  constexpr std::string_view kUnit = "bytes=";
  if (text.size() < kUnit.size()) return whole;
  for (size_t i = 0; i < kUnit.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(text[i])) != kUnit[i]) return whole;
  }
  text = Trimmed(text.substr(kUnit.size()));
  // Several ranges would need a multipart answer: the whole file serves.
  if (text.find(',') != std::string_view::npos) return whole;
  const size_t dash = text.find('-');
  if (dash == std::string_view::npos) return whole;
  const std::string_view from = Trimmed(text.substr(0, dash));
  const std::string_view to = Trimmed(text.substr(dash + 1));
  ByteRange range;
  range.kind = ByteRange::Kind::kPartial;
  if (from.empty()) {
    uint64_t suffix = 0;
    if (!ReadNumber(to, &suffix)) return whole;
    if (suffix == 0 || size == 0) {
      range.kind = ByteRange::Kind::kUnsatisfiable;
      return range;
    }
    // A suffix of 100 on 1000 bytes gives 900 to 999, while one of 5000 starts at 0. Size is at
    // least 1 here, so size - 1 can't wrap.
    range.first = suffix >= size ? 0 : size - suffix;
    range.last = size - 1;
    return range;
  }
  if (!ReadNumber(from, &range.first)) return whole;
  if (to.empty()) {
    // An empty file gets 0 instead of a wrapped size - 1; the check of first against size below
    // then makes it unsatisfiable.
    range.last = size == 0 ? 0 : size - 1;
  } else if (!ReadNumber(to, &range.last) || range.last < range.first) {
    return whole;
  }
  if (range.first >= size) {
    range.kind = ByteRange::Kind::kUnsatisfiable;
    return range;
  }
  if (range.last >= size) range.last = size - 1;
  return range;
}

std::string ContentRangeValue(const ByteRange& range, uint64_t size) {
  if (range.kind != ByteRange::Kind::kPartial) return "bytes */" + std::to_string(size);
  return "bytes " + std::to_string(range.first) + "-" + std::to_string(range.last) + "/" +
         std::to_string(size);
}

ByteRange RequestedRange(const char* range, const char* condition, uint64_t size,
                         std::string_view tag, std::string_view modified) {
  if (range == nullptr) return {};
  if (condition != nullptr) {
    const std::string_view validator = Trimmed(condition);
    // Only a strong tag matches (a weak one, "W/...", never does), and a
    // date only as the very text the file was sent with.
    const bool same = (!tag.empty() && validator == tag) || (!modified.empty() && validator == modified);
    if (!same) return {};
  }
  return ParseByteRange(range, size);
}

}  // namespace platform
