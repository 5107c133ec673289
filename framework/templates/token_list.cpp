#include "framework/templates/token_list.h"

#include <utility>

#include "framework/templates/catalog_text.h"

namespace {

bool IsSeparator(char c) { return c == ' ' || (c >= 9 && c <= 13); }

bool IsParenthesis(char c) { return c == '(' || c == ')'; }

const std::string kEmptyToken;

}  // namespace

const std::string& CTokenList::GetToken(int32_t n) const {
  if (n < 0 || n >= GetCount()) return kEmptyToken;
  return tokens_[static_cast<size_t>(n)];
}

void CTokenList::Tokenize(std::string& line, size_t start, const char* section) {
  // Catalog texts are translated wherever they stand, inside quotes too, and
  // a translation is scanned again for more: that does not depend on the
  // tokens, so the whole line is translated first and then split.
  CCatalogTexts(section).ReplaceAllFrom(line, start);
  // Every token is then one stretch of the line. The stretches are found
  // first, so that the list is made at its size and each token once: a
  // request parses every statement line of its pages.
  thread_local std::vector<std::pair<size_t, size_t>> stretches;
  stretches.clear();
  const size_t end = line.size();
  size_t i = start;
  while (i < end) {
    const char c = line[i];
    if (IsSeparator(c)) {
      ++i;
    } else if (IsParenthesis(c)) {
      stretches.emplace_back(i, i + 1);
      ++i;
    } else if (c == '"') {
      // Up to the next quote. The line feed that ends the line ends an
      // unterminated quote too: it never belongs to a token.
      const size_t begin = ++i;
      while (i < end && line[i] != '"' && !(line[i] == '\n' && i + 1 == end)) ++i;
      stretches.emplace_back(begin, i);
      if (i < end) ++i;
    } else {
      const size_t begin = i;
      while (i < end && !IsSeparator(line[i]) && !IsParenthesis(line[i])) ++i;
      if (i < end && IsSeparator(line[i]) && i - begin == 1 &&
          (line[begin] == '+' || line[begin] == '-')) {
        has_sign_tokens_ = 1;
      }
      stretches.emplace_back(begin, i);
    }
  }
  tokens_.reserve(tokens_.size() + stretches.size());
  for (const auto& [begin, stop] : stretches) tokens_.emplace_back(line, begin, stop - begin);
}
