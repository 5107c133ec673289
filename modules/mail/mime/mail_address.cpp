/*
 * Takes address headers apart, splits lists of them and checks single addresses by scanning bytes,
 * with no full grammar behind it. Splitting and parsing do not validate: the items of
 * SplitAddressList and the address from ParseMailAddressParts may still fail the checks.
 * CheckAddressListItem builds on CheckAddressSpecials, which tests the address byte by byte with
 * IsAddressChar. No state is kept between calls.
 */
#include "modules/mail/mime/mail_address.h"

#include <cstring>

#include "modules/mail/mime/ascii_text.h"
#include "store/objects/locale.h"
#include "store/objects/u_string.h"

namespace {

constexpr size_t kNone = std::string_view::npos;

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

std::string_view Trim(std::string_view text) {
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
  return text;
}

// The text between two positions, both known to lie in it with from < to.
std::string_view Between(std::string_view text, size_t from, size_t to) {
  // With from 0 and to 9 this gives the 8 characters from position 1, without either delimiter;
  // delimiters side by side give an empty view.
  return text.substr(from + 1, to - from - 1);
}

}  // namespace

void ParseMailAddressParts(std::string_view text, std::string& display_name,
                           std::string& address) {
  size_t angle_open = text.find('<');
  size_t angle_close = text.find('>');
  size_t paren_open = text.find('(');
  size_t paren_close = text.find(')');
  size_t quote_open = text.find('"');
  size_t quote_close = quote_open == kNone ? kNone : text.find('"', quote_open + 1);

  std::string_view found_address = text;
  if (angle_open != kNone && angle_close != kNone && angle_open < angle_close) {
    found_address = Between(text, angle_open, angle_close);
    // A quoted name is taken exactly as it stands between the first two quotes, inner blanks
    // included. With a single quote mark the text outside the brackets is used instead, and the
    // mark stays in the name.
    if (quote_close != kNone) {
      display_name.assign(Between(text, quote_open, quote_close));
    } else {
      std::string_view name = Trim(text.substr(0, angle_open));
      if (name.empty()) name = Trim(text.substr(angle_close + 1));
      display_name.assign(name);
    }
  } else if (paren_open != kNone && paren_close != kNone && paren_open < paren_close) {
    display_name.assign(Trim(Between(text, paren_open, paren_close)));
    found_address = text.substr(0, paren_open);
    if (found_address.empty()) found_address = text.substr(paren_close + 1);
  }
  address.assign(Trim(found_address));
  for (char& c : address) c = AsciiLower(c);
}

void ParseMailAddress(std::string_view text, CUString& display_name, std::string& address) {
  std::string name;
  ParseMailAddressParts(text, name, address);
  display_name.SetInLocaleEncoding(name.c_str(), GetCurrentLocale());
}

bool IsAddressChar(char c) {
  // As unsigned char the byte 0xE9 is 233 and fails the upper bound; a signed char would make it
  // negative. The range test also keeps NUL away from strchr, which would find it as the list's
  // terminator.
  auto byte = static_cast<unsigned char>(c);
  if (byte < 0x21 || byte > 0x7E) return false;
  return std::strchr("()<>[],;:\\\"/=?@", c) == nullptr;
}

bool CheckAddressSpecials(std::string_view text) {
  std::string_view address = text;
  size_t angle_open = text.find('<');
  if (angle_open != kNone) {
    size_t angle_close = text.find('>', angle_open + 1);
    if (angle_close == kNone) return false;
    address = Between(text, angle_open, angle_close);
  }
  size_t at = address.find('@');
  if (at == kNone || at == 0 || at + 1 == address.size()) return false;
  for (size_t i = 0; i < address.size(); ++i) {
    // Only the first @ is exempt. A second one, as in j@x@test, is itself among the specials and
    // fails here.
    if (i != at && !IsAddressChar(address[i])) return false;
  }
  return true;
}

bool CheckAddressListItem(std::string_view item) {
  if (!CheckAddressSpecials(item)) return false;
  const size_t open = item.find('<');
  if (open == kNone) return true;
  int depth = 0;
  // This search finds its bracket, because CheckAddressSpecials has already refused an item whose
  // "<" has no ">" behind it.
  for (size_t i = item.find('>', open + 1) + 1; i < item.size(); ++i) {
    const auto byte = static_cast<unsigned char>(item[i]);
    if (byte == '(') {
      ++depth;
    } else if (byte == ')' && depth > 0) {
      // For "(Jo (home))" the depth runs 1, 2, 1, 0. A ")" at depth 0 does not come here but falls
      // to the next branch and refuses the item.
      --depth;
    } else if (depth == 0 && byte > 0x20 && byte != 0x7F) {
      return false;
    }
  }
  return depth == 0;
}

bool SplitAddressList(std::vector<std::string>& list, std::string_view text) {
  enum class State { kBetween, kItem, kQuoted };
  State state = State::kBetween;
  size_t item_begin = 0;
  auto append = [&](size_t end) {
    std::string_view item = text.substr(item_begin, end - item_begin);
    while (!item.empty() && (item.back() == ' ' || item.back() == '\t')) item.remove_suffix(1);
    list.emplace_back(item);
  };
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    switch (state) {
      case State::kBetween:
        // Commas are skipped here together with blanks, so "a,,b" gives two items and no empty one
        // between them.
        if (c == '\t' || c == '\n' || c == ' ' || c == ',') break;
        item_begin = i;
        state = c == '"' ? State::kQuoted : State::kItem;
        break;
      case State::kItem:
        if (c == '"') {
          state = State::kQuoted;
        } else if (c == ',') {
          append(i);
          state = State::kBetween;
        }
        break;
      case State::kQuoted:
        // A closing quote leads back into the same item, so in Doe "a,b" x the name goes on to the
        // next comma outside quotes.
        if (c == '"') state = State::kItem;
        break;
    }
  }
  if (state == State::kQuoted) return false;
  if (state == State::kItem) append(text.size());
  return true;
}
