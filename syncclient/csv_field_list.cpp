#include "syncclient/csv_field_list.h"

namespace syncclient {

namespace {

const std::string kNoField;

// The text with every `from` replaced by `to`, scanning once left to right.
std::string ReplaceAll(std::string_view text, std::string_view from, std::string_view to) {
  std::string result;
  result.reserve(text.size());
  for (size_t at = 0; at < text.size();) {
    if (text.substr(at, from.size()) == from) {
      result += to;
      at += from.size();
    } else {
      result += text[at++];
    }
  }
  return result;
}

}  // namespace

CCsvFieldList::CCsvFieldList(std::string_view line) {
  enum class State { kFieldStart, kUnquoted, kQuoted, kAfterField };
  State state = State::kFieldStart;
  size_t start = 0;
  const size_t n = line.size();
  for (size_t i = 0; i < n; ++i) {
    char c = line[i];
    switch (state) {
      case State::kFieldStart:
        if (c == ',') {
          AddField({}, false);
        } else if (c == '"') {
          state = State::kQuoted;
          start = i + 1;
        } else {
          state = State::kUnquoted;
          start = i;
        }
        break;
      case State::kUnquoted:
        if (c == ',') {
          AddField(line.substr(start, i - start), false);
          state = State::kFieldStart;
        }
        break;
      case State::kQuoted:
        if (c != '"') break;
        if (i + 1 < n && line[i + 1] == '"') {
          ++i;  // a doubled quote belongs to the field
          break;
        }
        AddField(line.substr(start, i - start), true);
        state = State::kAfterField;
        break;
      case State::kAfterField:
        if (c == ',') state = State::kFieldStart;
        break;
    }
  }
  // The line ended inside a field: it takes the rest of the line. A lone
  // opening quote at the very end holds nothing and makes no field.
  if (state == State::kUnquoted || (state == State::kQuoted && start < n)) {
    AddField(line.substr(start), state == State::kQuoted);
  }
}

void CCsvFieldList::AddField(std::string_view text, bool quoted) {
  std::string field = quoted ? ReplaceAll(text, "\"\"", "\"") : std::string(text);
  fields_.push_back(ReplaceAll(field, "&#010;", "\n"));
}

const std::string& CCsvFieldList::NextField() {
  if (position_ >= fields_.size()) return kNoField;
  return fields_[position_++];
}

}  // namespace syncclient
