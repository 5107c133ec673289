// The body of a sync page's reply, read line by line: a line ends at a line
// feed (not part of it) and carriage returns are dropped wherever they are,
// so CR LF and LF ends read the same. A last line without a line feed is
// still a line; nothing after the last line feed is no line.
#ifndef SYNCCLIENT_SYNC_REPLY_H_
#define SYNCCLIENT_SYNC_REPLY_H_

#include <cstddef>
#include <string>
#include <string_view>

namespace syncclient {

class CSyncReply {
 public:
  // The reply must outlive the reader.
  explicit CSyncReply(std::string_view body) : body_(body) {}

  // The next line, false at the end.
  bool NextLine(std::string* line);

 private:
  std::string_view body_;
  size_t position_ = 0;
};

}  // namespace syncclient

#endif  // SYNCCLIENT_SYNC_REPLY_H_
