#include "framework/token_list.h"

#include <strings.h>

#include "framework/catalog_text.h"

namespace {

bool IsSeparator(char c) { return c == ' ' || (c >= 9 && c <= 13); }

bool IsParenthesis(char c) { return c == '(' || c == ')'; }

const std::string kEmptyToken;

}  // namespace

bool TokenEquals(const std::string& token, const char* keyword) {
  return strcasecmp(token.c_str(), keyword) == 0;
}

const std::string& CTokenList::GetToken(int32_t n) const {
  if (n < 0 || n >= GetCount()) return kEmptyToken;
  return tokens_[static_cast<size_t>(n)];
}

void CTokenList::Tokenize(std::string& line, size_t start, const char* section) {
  enum class State { kBetween, kPlain, kQuoted };
  CCatalogTexts catalog(section);
  State state = State::kBetween;
  std::string token;
  size_t i = start;
  while (i < line.size()) {
    if (CCatalogTexts::StartsAt(line, i)) {
      catalog.ReplaceAt(line, i);
      continue;
    }
    char c = line[i++];
    switch (state) {
      case State::kBetween:
        if (IsSeparator(c)) break;
        if (IsParenthesis(c)) {
          tokens_.emplace_back(1, c);
        } else if (c == '"') {
          state = State::kQuoted;
        } else {
          token = c;
          state = State::kPlain;
        }
        break;
      case State::kPlain:
        if (!IsSeparator(c) && !IsParenthesis(c)) {
          token += c;
          break;
        }
        if (IsSeparator(c) && token.size() == 1 && (token[0] == '+' || token[0] == '-')) {
          has_sign_tokens_ = 1;
        }
        tokens_.push_back(std::move(token));
        token.clear();
        if (IsParenthesis(c)) tokens_.emplace_back(1, c);
        state = State::kBetween;
        break;
      case State::kQuoted:
        // The line feed that ends the line ends an unterminated quote too:
        // it never belongs to a token.
        if (c != '"' && !(c == '\n' && i == line.size())) {
          token += c;
          break;
        }
        tokens_.push_back(std::move(token));
        token.clear();
        state = State::kBetween;
        break;
    }
  }
  if (state != State::kBetween) tokens_.push_back(std::move(token));
}
