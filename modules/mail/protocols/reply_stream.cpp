/*
 * Hands out buffered bytes by line or by count: reading only moves read_ forward, and the bytes
 * behind it stay until DropRead or Clear.
 */
#include "modules/mail/protocols/reply_stream.h"

#include <algorithm>

bool CReplyStream::ReadLine(std::string& line) {
  size_t end = data_.find('\n', read_);
  if (end == std::string::npos) return false;
  size_t text_end = end;
  // When the LF is at read_, the byte before it was already read.
  if (text_end > read_ && data_[text_end - 1] == '\r') --text_end;
  line.assign(data_, read_, text_end - read_);
  read_ = end + 1;
  return true;
}

void CReplyStream::Skip(size_t size) { read_ += std::min(size, data_.size() - read_); }

void CReplyStream::Clear() {
  data_.clear();
  read_ = 0;
}

void CReplyStream::ReadLineOrRest(std::string& line) {
  if (ReadLine(line)) return;
  line.assign(data_, read_);
  read_ = data_.size();
}

void CReplyStream::DropRead() {
  data_.erase(0, read_);
  read_ = 0;
}
