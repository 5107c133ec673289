/*
 * Cuts a reply body into lines, moving a position forward with each call.
 */
#include "syncclient/sync_reply.h"

namespace syncclient {

bool CSyncReply::NextLine(std::string* line) {
  if (position_ >= body_.size()) return false;
  size_t end = body_.find('\n', position_);
  if (end == std::string_view::npos) end = body_.size();
  line->clear();
  for (size_t i = position_; i < end; ++i) {
    if (body_[i] != '\r') line->push_back(body_[i]);
  }
  // Passes the end if no line feed was left, which the first check allows for.
  position_ = end + 1;
  return true;
}

}  // namespace syncclient
