// CTemplateReader: reads a template file line by line for the parser.
//
// A line is everything up to and including its line feed, read whole
// whatever its length; a carriage return right before a line feed is
// dropped, as a text-mode read does, so "\r\n" arrives as "\n". The line
// number counts from 1 and is taken before the line is read, so after a
// failure it names the line that failed. Read errors of the file pass up as
// platform::FileError.
//
// The reader also carries what the parse needs of the template it parses
// into (the page name for catalog texts, the list of subs, the directory of
// a multiple include), and the token list of the end line that closed the
// innermost block last, which a "select" reads to learn its next branch.
#ifndef FRAMEWORK_TEMPLATES_TEMPLATE_READER_H_
#define FRAMEWORK_TEMPLATES_TEMPLATE_READER_H_

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "framework/templates/token_list.h"

namespace platform {
class ByteStream;
}

class CTemplate;

class CTemplateReader {
 public:
  CTemplateReader(platform::ByteStream& file, CTemplate& owner);
  CTemplateReader(const CTemplateReader&) = delete;
  CTemplateReader& operator=(const CTemplateReader&) = delete;

  // Reads the next line into GetLine(); false at the end of the file.
  bool ReadLine();
  std::string& GetLine() { return line_; }
  int32_t GetLineNumber() const { return line_number_; }
  CTemplate& GetOwner() { return owner_; }

  void SetEndLine(std::unique_ptr<CTokenList> tokens) { end_line_ = std::move(tokens); }
  std::unique_ptr<CTokenList> TakeEndLine() { return std::move(end_line_); }

 private:
  static constexpr size_t kChunkSize = 16384;

  // Refills the chunk; false at the end of the file.
  bool Fill();

  platform::ByteStream& file_;
  CTemplate& owner_;
  std::string line_;
  int32_t line_number_ = 0;
  std::unique_ptr<char[]> chunk_;
  size_t chunk_begin_ = 0;
  size_t chunk_end_ = 0;
  bool at_end_ = false;
  std::unique_ptr<CTokenList> end_line_;
};

#endif  // FRAMEWORK_TEMPLATES_TEMPLATE_READER_H_
