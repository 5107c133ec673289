#include "framework/formats/csv_file.h"

#include <string_view>
#include <utility>

#include "framework/files/file_paths.h"
#include "framework/formats/csv_formula.h"
#include "framework/formats/file_encoding.h"
#include "framework/formats/local_encoding.h"
#include "platform/text/text_encoding.h"
#include "store/objects/name_value_list.h"
#include "store/objects/u_string.h"
#include "store/objects/value.h"

namespace {

constexpr size_t kReadChunk = 65536;

// Every `search` in the text becomes `replacement`, which is no longer, in
// one pass that writes behind where it reads: a field of a million doubled
// quotes costs what a plain field of that size costs, where replacing each
// hit in place would move the rest of the field every time.
void ReplaceAll(CUString::UnitString& text, std::u16string_view search,
                std::u16string_view replacement) {
  const size_t size = text.size();
  if (size < search.size()) return;
  size_t write = 0;
  size_t read = 0;
  while (read < size) {
    if (text[read] == search[0] && size - read >= search.size() &&
        std::u16string_view(text.data() + read, search.size()) == search) {
      for (char16_t unit : replacement) text[write++] = unit;
      read += search.size();
    } else {
      text[write++] = text[read++];
    }
  }
  text.resize(write);
}

}  // namespace

CPathParts CCSVFile::SplitFileName(const std::string& name) {
  CPathParts parts;
  size_t start = 0;
  while (start <= name.size()) {
    const size_t slash = name.find('/', start);
    const size_t end = slash == std::string::npos ? name.size() : slash;
    parts.push_back(name.substr(start, end - start));
    if (slash == std::string::npos) break;
    start = slash + 1;
  }
  return parts;
}

// --- the row ---------------------------------------------------------------------

void* CCsvRow::GetInterface(int32_t kind) {
  return kind == kInterfaceValueCollection ? static_cast<CValueCollection*>(this) : nullptr;
}

int32_t CCsvRow::Add(const CValue& value) {
  AddField(value.AsUString());
  return 1;
}

void CCsvRow::AddField(CUString text) {
  fields_.Add(std::make_unique<CUString>(std::move(text)));
}

CValueEnumerator* CCsvRow::GetEnumerator() {
  enumerator_.Start(&fields_);
  return &enumerator_;
}

const CValue& CCsvRow::Enumerator::Next() {
  if (!HasNext()) return CValue::Null;
  CValue::Result.SetUString(CArgList::NextArg(*row_, position_));
  return CValue::Result;
}

// --- the reader ------------------------------------------------------------------

void* CCSVFile::GetInterface(int32_t kind) {
  return kind == kInterfaceObjectCollection ? static_cast<CObjectCollection*>(this) : nullptr;
}

void CCSVFile::SetProperty(const char* name, const CValue& value) {
  if (NameEquals(name, "FileName")) {
    file_name_ = value.AsText();
  } else if (NameEquals(name, "Encoding")) {
    SetEncoding(value.AsText());
  }
}

const CValue& CCSVFile::GetProperty(const char* name) {
  if (NameEquals(name, "Encoding")) {
    if (!file_.IsOpen() && !Open()) return CValue::Null;
    if (encoding_in_use_.empty()) return CValue::Null;
    CValue::Result.SetText(encoding_in_use_.c_str());
    return CValue::Result;
  }
  if (NameEquals(name, "Unterminated")) {
    // Read from the first row: a walk under way ends here.
    CValue::Result.SetInt(FindUnterminatedRow());
    return CValue::Result;
  }
  if (NameEquals(name, "Imported")) {
    CValue::Result.SetInt(imported_);
    return CValue::Result;
  }
  if (NameEquals(name, "LocalEncoding")) {
    // What a file that is not UTF-8 is read in when nobody chose.
    CValue::Result.SetText(DetectFileEncoding("").c_str());
    return CValue::Result;
  }
  if (NameEquals(name, "Encodings")) {
    std::string names;
    for (const char* offered : kFileEncodings) {
      if (!names.empty()) names += ',';
      names += offered;
    }
    CValue::Result.SetText(names.c_str());
    return CValue::Result;
  }
  return CValue::Null;
}

void CCSVFile::SetEncoding(const std::string& name) { chosen_encoding_ = FileEncodingName(name); }

void CCSVFile::SetAskedEncoding(const std::string& name) {
  asked_encoding_ = FileEncodingName(name);
}

std::string CCSVFile::DetectEncoding() {
  const std::string& chosen = chosen_encoding_.empty() ? asked_encoding_ : chosen_encoding_;
  if (!chosen.empty()) return chosen;
  // Looked at in pieces: a single byte anywhere may decide, and a file of
  // the upload cap must not be held whole for that.
  CFileEncodingDetector detector;
  std::vector<char> piece(kReadChunk * 16);
  for (;;) {
    const size_t got = file_.Read(piece.data(), piece.size());
    if (got == 0) break;
    detector.Add(std::string_view(piece.data(), got));
  }
  file_.Seek(0, platform::SeekOrigin::kBegin);
  return detector.Finish();
}

CObjectEnumerator* CCSVFile::GetEnumerator() {
  Close();
  Open();
  return &enumerator_;
}

bool CCSVFile::Open() {
  if (file_.IsOpen()) return true;
  encoding_in_use_.clear();
  std::string path;
  if (!paths_.BuildFilePath(SplitFileName(file_name_), path, false)) return false;
  platform::FileOpenMode mode;
  mode.share = platform::FileShare::kDenyNone;
  if (!file_.Open(path, mode)) return false;
  length_ = file_.GetLength();
  position_ = 0;
  row_ready_ = false;
  rows_read_ = 0;
  unterminated_row_ = 0;
  buffer_.clear();
  buffer_position_ = 0;
  encoding_in_use_ = DetectEncoding();
  encoding_ = platform::TextEncoding::Lookup(encoding_in_use_);
  if (encoding_in_use_ == "UTF-8") {
    size_t matched = 0;
    while (matched < kUtf8Bom.size() &&
           PeekByte() == static_cast<unsigned char>(kUtf8Bom[matched])) {
      ReadByte();
      ++matched;
    }
    // Only the whole mark is skipped; a file that merely begins like it is
    // read from its first byte.
    if (matched != kUtf8Bom.size() && matched != 0) {
      file_.Seek(0, platform::SeekOrigin::kBegin);
      position_ = 0;
      buffer_.clear();
      buffer_position_ = 0;
    }
  }
  return true;
}

int32_t CCSVFile::FindUnterminatedRow() {
  Close();
  if (!Open()) return 0;
  scanning_ = true;
  while (HasNextRow()) NextRow();
  scanning_ = false;
  const int32_t row = unterminated_row_;
  Close();
  return row;
}

void CCSVFile::Close() {
  if (file_.IsOpen()) file_.Close();
  length_ = 0;
  position_ = 0;
  row_ready_ = false;
  buffer_.clear();
  buffer_position_ = 0;
}

int CCSVFile::PeekByte() {
  if (position_ >= length_) return -1;
  if (buffer_position_ >= buffer_.size()) {
    buffer_.resize(kReadChunk);
    const size_t got = file_.Read(buffer_.data(), buffer_.size());
    buffer_.resize(got);
    buffer_position_ = 0;
    // A file that shrank since it was opened ends where its bytes end.
    if (got == 0) {
      length_ = position_;
      return -1;
    }
  }
  return static_cast<unsigned char>(buffer_[buffer_position_]);
}

int CCSVFile::ReadByte() {
  const int byte = PeekByte();
  if (byte >= 0) {
    ++buffer_position_;
    ++position_;
  }
  return byte;
}

bool CCSVFile::HasNextRow() {
  if (row_ready_) return true;
  if (!file_.IsOpen() || position_ >= length_) {
    Close();
    return false;
  }
  ReadRow();
  row_ready_ = true;
  return true;
}

CCsvRow& CCSVFile::NextRow() {
  row_ready_ = false;
  return row_;
}

void CCSVFile::ReadRow() {
  enum class State { kBetween, kPlain, kQuoted, kAfterQuote };
  row_.RemoveAll();
  ++rows_read_;
  State state = State::kBetween;
  std::string field;
  // A CR that ended the row takes a directly following LF with it.
  auto end_at_cr = [this] {
    if (PeekByte() == '\n') ReadByte();
  };
  for (;;) {
    const int byte = ReadByte();
    if (byte < 0) {
      if (state == State::kPlain || state == State::kQuoted) {
        AddField(field, state == State::kQuoted);
      }
      // The closing quote is missing: the field took the rest of the file.
      if (state == State::kQuoted && unterminated_row_ == 0) unterminated_row_ = rows_read_;
      return;
    }
    switch (state) {
      case State::kBetween:
        if (byte == ',' || byte == '\r' || byte == '\n') {
          AddField(std::string(), false);
          if (byte == '\r') end_at_cr();
          if (byte != ',') return;
        } else if (byte == '"') {
          field.clear();
          state = State::kQuoted;
        } else {
          field.assign(1, static_cast<char>(byte));
          state = State::kPlain;
        }
        break;
      case State::kPlain:
        if (byte == ',' || byte == '\r' || byte == '\n') {
          AddField(field, false);
          state = State::kBetween;
          if (byte == '\r') end_at_cr();
          if (byte != ',') return;
        } else {
          field.push_back(static_cast<char>(byte));
        }
        break;
      case State::kQuoted:
        // Commas and line breaks (CR LF, LF or CR) are the field's own;
        // only a quote that is not doubled ends it.
        if (byte == '"' && PeekByte() == '"') {
          // The pair stays in the field until the field is made.
          field += "\"\"";
          ReadByte();
        } else if (byte == '"') {
          AddField(field, true);
          state = State::kAfterQuote;
        } else {
          field.push_back(static_cast<char>(byte));
        }
        break;
      case State::kAfterQuote:
        if (byte == ',') {
          state = State::kBetween;
        } else if (byte == '\r') {
          end_at_cr();
          return;
        } else if (byte == '\n') {
          return;
        }
        break;
    }
  }
}

void CCSVFile::AddField(const std::string& bytes, bool quoted) {
  if (scanning_) return;
  // The units are decoded where the row keeps them and mended in place, so
  // a field costs its bytes and its units once each.
  CUString::UnitString text;
  const std::string_view view(bytes.c_str());
  if (encoding_ != nullptr) {
    encoding_->DecodeInto(view, text);
  } else if (!view.empty()) {
    CUString decoded;
    decoded.SetEncoded(bytes.c_str(), encoding_in_use_.c_str());
    text.assign(decoded.text());
  }
  ReplaceAll(text, u"&#010;", u"\n");
  if (quoted) ReplaceAll(text, u"\"\"", u"\"");
  ReplaceAll(text, u"\r\n", u"\n");
  ReplaceAll(text, u"\r", u"\n");
  if (HasCsvFormulaGuard(std::u16string_view(text.data(), text.size()))) text.erase(0, 1);
  // The decoder's room for two units a byte is given back.
  if (text.capacity() > text.size() + text.size() / 4 + 64) text.shrink_to_fit();
  CUString field;
  field.TakeUTF16(std::move(text));
  row_.AddField(std::move(field));
}
