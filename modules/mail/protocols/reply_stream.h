// CReplyStream: what a mail server sent, kept for the protocol layer that
// reads it. The connection appends bytes at the end as they arrive; the
// protocol layer reads lines from the front. Nothing is dropped until the
// stream is cleared.
#ifndef MODULES_MAIL_PROTOCOLS_REPLY_STREAM_H_
#define MODULES_MAIL_PROTOCOLS_REPLY_STREAM_H_

#include <cstddef>
#include <string>
#include <string_view>

class CReplyStream {
 public:
  void Append(const char* data, size_t size) { data_.append(data, size); }
  // The bytes not yet read.
  std::string_view Unread() const { return std::string_view(data_).substr(read_); }
  bool AtEnd() const { return read_ == data_.size(); }
  // The next whole line, without its LF or CR LF; false when no line end is
  // waiting (a partial line stays unread).
  bool ReadLine(std::string& line);
  // ReadLine, or, when no line end is waiting (the server closed before it
  // ended its line), all that is unread.
  void ReadLineOrRest(std::string& line);
  // Drops what was read and keeps what was not (a line not yet ended), so
  // a stream that is read as it fills never holds much more than one
  // receive's worth.
  void DropRead();
  // Takes the next `size` unread bytes as read.
  void Skip(size_t size);
  // Empties the stream: what comes next is a new reply.
  void Clear();

 private:
  std::string data_;
  size_t read_ = 0;
};

#endif  // MODULES_MAIL_PROTOCOLS_REPLY_STREAM_H_
