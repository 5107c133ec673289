// The fields of one line of a sync page's reply: comma-separated, a field
// may be quoted with double quotes (a doubled quote inside stands for one),
// and "&#010;" in any field stands for a line feed.
//
// The splitter never fails: an unterminated quoted field takes the rest of
// the line, bytes after a closing quote up to the next comma are dropped, a
// comma at the end of the line opens no empty field. Reading past the last
// field gives an empty text, so a short line reads as if its missing fields
// were empty.
#ifndef SYNCCLIENT_CSV_FIELD_LIST_H_
#define SYNCCLIENT_CSV_FIELD_LIST_H_

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace syncclient {

class CCsvFieldList {
 public:
  explicit CCsvFieldList(std::string_view line);

  // The next field, or an empty text once all are read.
  const std::string& NextField();
  size_t GetCount() const { return fields_.size(); }
  const std::vector<std::string>& GetFields() const { return fields_; }

 private:
  void AddField(std::string_view text, bool quoted);

  std::vector<std::string> fields_;
  size_t position_ = 0;
};

}  // namespace syncclient

#endif  // SYNCCLIENT_CSV_FIELD_LIST_H_
