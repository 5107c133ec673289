// CTokenList: the tokens of one template statement line, in line order.
//
// Tokenize splits the text after the line's "'" into tokens: blanks (bytes 9
// to 13 and space) separate, "(" and ")" are tokens of their own, and a
// double quote starts a token that runs to the next double quote (no escape;
// the quotes are not part of it). Catalog texts are translated in the line
// first, wherever they stand, so a translation may give several tokens.
// A lone "+" or "-" ended by a blank sets the has-sign-tokens flag, which
// tells an assignment that it holds an arithmetic expression.
//
// GetToken answers a shared empty text past the last token, so a missing
// token and an empty one are the same to every check.
#ifndef FRAMEWORK_TEMPLATES_TOKEN_LIST_H_
#define FRAMEWORK_TEMPLATES_TOKEN_LIST_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "store/base/small_blocks.h"
#include "store/objects/script_object.h"

class CTokenList {
 public:
  // One for each statement line of every page a request parses.
  STORE_SMALL_BLOCK_ALLOCATED

  CTokenList() = default;
  CTokenList(const CTokenList&) = delete;
  CTokenList& operator=(const CTokenList&) = delete;

  // Tokenizes `line` from `start` to its end. Catalog texts are replaced in
  // `line` itself, looked up in the catalog section `section` (the page name).
  void Tokenize(std::string& line, size_t start, const char* section);

  int32_t GetCount() const { return static_cast<int32_t>(tokens_.size()); }
  // Token n counted from 0, or the shared empty text.
  const std::string& GetToken(int32_t n) const;
  bool HasSignTokens() const { return has_sign_tokens_ != 0; }
  const std::vector<std::string>& tokens() const { return tokens_; }

 private:
  std::vector<std::string> tokens_;
  int32_t has_sign_tokens_ = 0;
};

// Whether the token is a "$" reference: not empty and begins with "$".
inline bool IsReferenceToken(const std::string& token) {
  return !token.empty() && token[0] == '$';
}

// ASCII case-insensitive equality of a token and a keyword, as names
// compare; a token with a zero byte inside is no keyword. Inline: the parse
// of a page asks it several times for every statement line, and the
// keyword's length is then known where it is asked.
inline bool TokenEquals(const std::string& token, const char* keyword) {
  return token.size() == std::char_traits<char>::length(keyword) &&
         NameEquals(token.c_str(), keyword);
}

#endif  // FRAMEWORK_TEMPLATES_TOKEN_LIST_H_
