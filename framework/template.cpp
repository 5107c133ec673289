/*
 * Parses an open template file into the root block and lists the files of a multiple include.
 */
#include "framework/template.h"

#include "framework/directory_helpers.h"
#include "framework/template_reader.h"
#include "store/script_object.h"

CTemplate::~CTemplate() = default;

void CTemplate::Load(platform::ByteStream& file) {
  root_.RemoveAll();
  CTemplateReader reader(file, *this);
  try {
    root_.ParseLines(reader, 1);
  } catch (int code) {
    // The line is taken here because the reader is gone once the throw leaves Load; other codes
    // keep the earlier error line.
    if (code == kErrorTemplate) error_line_ = reader.GetLineNumber();
    throw;
  }
}

void CTemplate::ListIncludeFiles(const std::string& prefix,
                                 std::vector<std::string>* names) const {
  // A listing that fails part way adds nothing.
  std::vector<std::string> found;
  if (!ListHtmlFiles(template_directory_, prefix, found)) return;
  names->insert(names->end(), found.begin(), found.end());
}
