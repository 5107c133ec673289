#include "framework/templates/template_reader.h"

#include <cstring>

#include "platform/files/byte_stream.h"

CTemplateReader::CTemplateReader(platform::ByteStream& file, CTemplate& owner)
    : file_(file), owner_(owner), chunk_(new char[kChunkSize]) {}

bool CTemplateReader::Fill() {
  if (at_end_) return false;
  chunk_begin_ = 0;
  chunk_end_ = file_.Read(chunk_.get(), kChunkSize);
  if (chunk_end_ == 0) at_end_ = true;
  return chunk_end_ > 0;
}

bool CTemplateReader::ReadLine() {
  ++line_number_;
  line_.clear();
  for (;;) {
    if (chunk_begin_ == chunk_end_ && !Fill()) break;
    const char* begin = chunk_.get() + chunk_begin_;
    size_t available = chunk_end_ - chunk_begin_;
    const void* feed = std::memchr(begin, '\n', available);
    size_t take = feed != nullptr ? static_cast<size_t>(static_cast<const char*>(feed) - begin) + 1
                                  : available;
    line_.append(begin, take);
    chunk_begin_ += take;
    if (feed != nullptr) break;
  }
  if (line_.empty()) return false;
  // Text mode: the pair "\r\n" arrives as "\n". A carriage return that
  // ended the previous chunk is found here too, because the line is whole.
  size_t n = line_.size();
  if (n >= 2 && line_[n - 1] == '\n' && line_[n - 2] == '\r') line_.erase(n - 2, 1);
  return true;
}
