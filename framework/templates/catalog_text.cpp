/*
 * Finds catalog texts with memchr on "$" and splices the message, or the bare key once a limit is
 * hit, into the line in place. ReadKey measures the construct, ReplaceAt swaps it, and
 * ReplaceAllFrom drives both. The translation counter is kept across calls, so one object's limit
 * covers all the lines given to it.
 */
#include "framework/templates/catalog_text.h"

#include <cstring>

#include "store/objects/locale.h"

namespace {

// Replaces every non-overlapping `from` (two bytes), left to right, by `to`.
void ReplacePairs(std::string& text, const char* from, char to) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (i + 1 < text.size() && text[i] == from[0] && text[i + 1] == from[1]) {
      out += to;
      ++i;
    } else {
      out += text[i];
    }
  }
  text.swap(out);
}

}  // namespace

std::string CCatalogTexts::ReadKey(const std::string& line, size_t begin, size_t* end) {
  size_t i = begin;
  while (i < line.size() && line[i] != '"') {
    // A backslash as the last byte moves i to size + 1, hence the clamping below.
    i += line[i] == '\\' ? 2 : 1;
  }
  size_t key_end = i < line.size() ? i : line.size();
  *end = i < line.size() ? i + 1 : line.size();
  std::string key = line.substr(begin, key_end - begin);
  // Most keys hold no escape at all.
  if (key.find('\\') == std::string::npos) return key;
  ReplacePairs(key, "\\\"", '"');
  ReplacePairs(key, "\\\\", '\\');
  return key;
}

void CCatalogTexts::ReplaceAllFrom(std::string& line, size_t from) {
  for (size_t i = from; i < line.size();) {
    const void* dollar = std::memchr(line.data() + i, '$', line.size() - i);
    if (dollar == nullptr) return;
    i = static_cast<size_t>(static_cast<const char*>(dollar) - line.data());
    if (StartsAt(line, i)) {
      // i stays put, so the inserted text is scanned next.
      ReplaceAt(line, i);
    } else {
      ++i;
    }
  }
}

void CCatalogTexts::ReplaceAt(std::string& line, size_t pos) {
  size_t end = 0;
  std::string key = ReadKey(line, pos + 2, &end);
  size_t construct = end - pos;
  if (translations_ < kMaxTranslations) {
    std::string translation = GetCurrentLocale()->GetMessage(key.c_str(), section_);
    // For $"Save" the construct is 7 bytes: a 10-byte message adds 3 to the line.
    if (line.size() - construct + translation.size() <= kMaxLineLength) {
      ++translations_;
      line.replace(pos, construct, translation);
      return;
    }
  }
  line.replace(pos, construct, key);
}
