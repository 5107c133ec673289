#include "framework/formats/file_encoding.h"

#include <strings.h>

#include "framework/formats/csv_formula.h"
#include "framework/formats/local_encoding.h"
#include "framework/output/html_output.h"
#include "platform/files/standard_output.h"
#include "platform/text/text_encoding.h"
#include "store/objects/u_string.h"

const char* const kFileEncodings[kFileEncodingCount] = {"UTF-8", "Shift_JIS", "EUC-JP",
                                                        "ISO-8859-1"};

std::string FileEncodingName(std::string_view name) {
  const std::string text(name);
  if (strcasecmp(text.c_str(), "sjis") == 0) return "Shift_JIS";
  if (strcasecmp(text.c_str(), "iso-8859-1") == 0) return "ISO-8859-1";
  for (const char* offered : kFileEncodings) {
    if (strcasecmp(text.c_str(), offered) == 0) return offered;
  }
  return std::string();
}

bool HasUtf8Bom(std::string_view bytes) { return bytes.substr(0, kUtf8Bom.size()) == kUtf8Bom; }

bool IsValidUtf8(std::string_view bytes) {
  size_t i = 0;
  while (i < bytes.size()) {
    const auto lead = static_cast<unsigned char>(bytes[i]);
    if (lead < 0x80) {
      ++i;
      continue;
    }
    size_t length = 0;
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
      length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      length = 3;
      if (lead == 0xE0) low = 0xA0;   // overlong
      if (lead == 0xED) high = 0x9F;  // surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      length = 4;
      if (lead == 0xF0) low = 0x90;   // overlong
      if (lead == 0xF4) high = 0x8F;  // past U+10FFFF
    } else {
      return false;
    }
    if (bytes.size() - i < length) return false;
    const auto second = static_cast<unsigned char>(bytes[i + 1]);
    if (second < low || second > high) return false;
    for (size_t k = 2; k < length; ++k) {
      const auto next = static_cast<unsigned char>(bytes[i + k]);
      if (next < 0x80 || next > 0xBF) return false;
    }
    i += length;
  }
  return true;
}

namespace {

bool IsAscii(std::string_view bytes) {
  for (char c : bytes) {
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  }
  return true;
}

}  // namespace

namespace {

// How many characters of a text decoded from the bytes are unlikely in a
// Japanese file: half-width katakana (what EUC-JP's byte pairs become when
// read as Shift_JIS), C1 controls, private use and compatibility
// ideographs. -1 when the bytes do not decode cleanly: an invalid or
// unmapped sequence (U+FFFD, or the converter's U+001A where the file had
// no such byte).
int64_t UnusualCharacters(std::string_view bytes, const char* charset) {
  const platform::TextEncoding* encoding = platform::TextEncoding::Lookup(charset);
  if (encoding == nullptr || !encoding->IsLoadable()) return -1;
  const std::u16string text = encoding->DecodeReplacing(bytes);
  int64_t substitutes_in_file = 0;
  for (char c : bytes) {
    if (c == '\x1A') ++substitutes_in_file;
  }
  int64_t unusual = 0;
  for (char16_t c : text) {
    if (c == 0xFFFD) return -1;
    if (c == 0x1A && --substitutes_in_file < 0) return -1;
    if ((c >= 0xFF61 && c <= 0xFF9F) || (c >= 0x80 && c <= 0x9F) ||
        (c >= 0xE000 && c <= 0xF8FF) || (c >= 0xF900 && c <= 0xFAFF)) {
      ++unusual;
    }
  }
  return unusual;
}

}  // namespace

std::string DetectFileEncoding(std::string_view bytes) {
  CFileEncodingDetector detector;
  detector.Add(bytes);
  return detector.Finish();
}

void CFileEncodingDetector::Add(std::string_view bytes) {
  if (!started_) {
    // The mark is looked for in the file's first bytes, whatever the pieces.
    pending_.append(bytes);
    if (pending_.size() < kUtf8Bom.size()) return;
    started_ = true;
    bom_ = HasUtf8Bom(pending_);
    bytes = std::string_view();
  }
  if (bom_) return;
  pending_.append(bytes);
  size_t cut = pending_.size();
  while (cut > 0 && static_cast<unsigned char>(pending_[cut - 1]) >= 0x40) --cut;
  if (cut == 0) {
    if (pending_.size() < kMaxPending) return;
    cut = pending_.size();
  }
  Judge(std::string_view(pending_).substr(0, cut));
  pending_.erase(0, cut);
}

void CFileEncodingDetector::Judge(std::string_view bytes) {
  if (bytes.empty() || IsAscii(bytes)) return;
  ascii_ = false;
  if (utf8_ && !IsValidUtf8(bytes)) utf8_ = false;
  // Japanese files of other systems, whatever the importing user's own
  // encoding: the one they decode cleanly in, the likelier text where
  // both do (Shift_JIS on a tie). Counted for every piece, since a later
  // one may show that the file is not UTF-8 after all.
  for (auto [charset, count] : {std::pair{"Shift_JIS", &shift_jis_}, std::pair{"EUC-JP", &euc_jp_}}) {
    if (*count < 0) continue;
    const int64_t unusual = UnusualCharacters(bytes, charset);
    *count = unusual < 0 ? -1 : *count + unusual;
  }
}

std::string CFileEncodingDetector::Finish() {
  if (!started_) bom_ = HasUtf8Bom(pending_);
  started_ = true;
  if (bom_) return "UTF-8";
  Judge(pending_);
  pending_.clear();
  if (!ascii_) {
    if (utf8_) return "UTF-8";
    if (shift_jis_ >= 0 && (euc_jp_ < 0 || shift_jis_ <= euc_jp_)) return "Shift_JIS";
    if (euc_jp_ >= 0) return "EUC-JP";
  }
  const std::string local = FileEncodingName(GetLocalEncoding());
  return local.empty() ? std::string("ISO-8859-1") : local;
}

const char* TextValueCharset(std::string_view bytes) {
  if (!IsAscii(bytes) && IsValidUtf8(bytes)) return "UTF-8";
  return GetLocalEncoding();
}

const char* TextValueOutputCharset(std::u16string_view text) {
  if (IsLocalEncodingChosen() && EncodingHoldsText(text, GetLocalEncoding())) {
    return GetLocalEncoding();
  }
  return "UTF-8";
}

bool EncodingHoldsText(std::u16string_view text, const char* charset) {
  const platform::TextEncoding* encoding = platform::TextEncoding::Lookup(charset);
  if (encoding == nullptr || !encoding->IsLoadable()) return false;
  return encoding->Decode(encoding->Encode(text)) == text;
}

std::string EncodeDownload(std::u16string_view text, std::string* used) {
  if (IsLocalEncodingChosen()) {
    const std::string chosen = FileEncodingName(GetLocalEncoding());
    if (!chosen.empty() && chosen != "UTF-8" && EncodingHoldsText(text, chosen.c_str())) {
      if (used != nullptr) *used = chosen;
      return platform::TextEncoding::Lookup(chosen)->Encode(text);
    }
  }
  if (used != nullptr) *used = "UTF-8";
  std::string bytes(kUtf8Bom);
  bytes += platform::TextEncoding::Lookup("UTF-8")->Encode(text);
  return bytes;
}

namespace {

// The output encoding the page had before its download began.
std::string& EncodingBeforeDownload() {
  static std::string name;
  return name;
}

bool& DownloadIsCsv() {
  static bool csv = false;
  return csv;
}

}  // namespace

void BeginDownload(bool csv) {
  platform::OutputWriter& out = platform::StandardOutput();
  if (out.IsCapturing()) return;
  DownloadIsCsv() = csv;
  EncodingBeforeDownload() = GetOutputEncoding();
  // Values stay in the locale's encoding until the whole body is known.
  SetOutputEncoding(nullptr);
  out.BeginCapture();
}

void SetDownloadCsv(bool csv) {
  if (platform::StandardOutput().IsCapturing()) DownloadIsCsv() = csv;
}

void EndDownload() {
  platform::OutputWriter& out = platform::StandardOutput();
  if (!out.IsCapturing()) return;
  std::string kept = out.EndCapture();
  SetOutputEncoding(EncodingBeforeDownload().c_str());
  // A cell that a spreadsheet would run goes out as text.
  if (DownloadIsCsv()) kept = GuardCsvFormulas(kept);
  CUString text;
  text.AssignLocal(kept.c_str());
  const std::string bytes = EncodeDownload(text.text(), nullptr);
  // Line ends were made when the bytes were kept.
  const bool was_binary = out.IsBinary();
  out.SetBinary(true);
  out.Write(bytes);
  out.Flush();
  out.SetBinary(was_binary);
}

void DropDownload() {
  platform::OutputWriter& out = platform::StandardOutput();
  if (!out.IsCapturing()) return;
  out.EndCapture();
  SetOutputEncoding(EncodingBeforeDownload().c_str());
}
