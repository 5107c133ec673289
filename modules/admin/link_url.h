// Which addresses the administration lets pages offer as links: web, file
// transfer and mail addresses, and addresses relative to the office's own
// pages. A link with another scheme ("javascript:", "data:") would run in
// the office's pages when a user follows it, so it counts as no address.
#ifndef MODULES_ADMIN_LINK_URL_H_
#define MODULES_ADMIN_LINK_URL_H_

#include <string_view>

namespace admin {

// True for "http:", "https:", "ftp:" and "mailto:" addresses (any case) and
// for addresses without a scheme; false for a blank address. Blanks and
// control bytes are skipped as a browser skips them before reading the
// scheme.
bool IsAllowedLinkUrl(std::string_view url);

}  // namespace admin

#endif  // MODULES_ADMIN_LINK_URL_H_
