#include "modules/admin/link_url.h"

#include <string>

namespace admin {

bool IsAllowedLinkUrl(std::string_view url) {
  // Browsers drop leading blanks and control bytes, and tabs and line
  // breaks anywhere, before they read the scheme.
  std::string cleaned;
  for (char c : url) {
    const unsigned char u = static_cast<unsigned char>(c);
    if (cleaned.empty() && u <= 0x20) continue;
    if (c == '\t' || c == '\n' || c == '\r') continue;
    cleaned.push_back(c);
  }
  while (!cleaned.empty() && static_cast<unsigned char>(cleaned.back()) <= 0x20) cleaned.pop_back();
  if (cleaned.empty()) return false;
  const size_t colon = cleaned.find(':');
  const size_t path = cleaned.find_first_of("/?#");
  if (colon == std::string::npos || (path != std::string::npos && path < colon)) return true;
  std::string scheme;
  for (char c : cleaned.substr(0, colon)) {
    scheme.push_back(c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c);
  }
  return scheme == "http" || scheme == "https" || scheme == "ftp" || scheme == "mailto";
}

}  // namespace admin
