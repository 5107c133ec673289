#include "framework/token_list.h"

#include "framework/catalog_text.h"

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
  enum class State { kBetween, kPlain, kQuoted };
  // The tokens gather in one list kept for the thread and then move into
  // a list of their exact size: a template's statement lines are parsed
  // in every request, and growing each list token by token reallocated it
  // several times a line.
  thread_local std::vector<std::string> gathered;
  gathered.clear();
  CCatalogTexts catalog(section);
  State state = State::kBetween;
  std::string token;
  size_t i = start;
  // The bytes from `from` up to the first one that `ends` accepts or the
  // first catalog text go into the token as one run.
  auto take_run = [&line, &token, &i](size_t from, auto ends) {
    size_t end = from;
    while (end < line.size() && !ends(end) && !CCatalogTexts::StartsAt(line, end)) ++end;
    token.append(line, from, end - from);
    i = end;
  };
  auto ends_plain = [&line](size_t at) {
    return IsSeparator(line[at]) || IsParenthesis(line[at]);
  };
  // The line feed that ends the line ends an unterminated quote too: it
  // never belongs to a token.
  auto ends_quoted = [&line](size_t at) {
    return line[at] == '"' || (line[at] == '\n' && at + 1 == line.size());
  };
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
          gathered.emplace_back(1, c);
        } else if (c == '"') {
          state = State::kQuoted;
        } else {
          token.assign(1, c);
          state = State::kPlain;
          take_run(i, ends_plain);
        }
        break;
      case State::kPlain:
        if (!IsSeparator(c) && !IsParenthesis(c)) {
          token += c;
          take_run(i, ends_plain);
          break;
        }
        if (IsSeparator(c) && token.size() == 1 && (token[0] == '+' || token[0] == '-')) {
          has_sign_tokens_ = 1;
        }
        gathered.push_back(std::move(token));
        token.clear();
        if (IsParenthesis(c)) gathered.emplace_back(1, c);
        state = State::kBetween;
        break;
      case State::kQuoted:
        if (c != '"' && !(c == '\n' && i == line.size())) {
          token += c;
          take_run(i, ends_quoted);
          break;
        }
        gathered.push_back(std::move(token));
        token.clear();
        state = State::kBetween;
        break;
    }
  }
  if (state != State::kBetween) gathered.push_back(std::move(token));
  tokens_.reserve(tokens_.size() + gathered.size());
  for (std::string& each : gathered) tokens_.push_back(std::move(each));
}
