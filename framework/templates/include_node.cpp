/*
 * Parses an included file into its own block on demand, passing errors on to the caller.
 */
#include "framework/templates/include_node.h"

#include "framework/templates/template_reader.h"
#include "platform/files/file.h"
#include "store/objects/script_object.h"

CIncludeNode::CIncludeNode(std::string file_name) : CTemplateBlock() {
  text_ = std::move(file_name);
}

CIncludeNode::~CIncludeNode() = default;

std::string CIncludeNode::GetPageName() const {
  // The first dot counts: "menu.en.html" gives "menu".
  size_t dot = GetText().find('.');
  return dot == std::string::npos ? std::string() : GetText().substr(0, dot);
}

bool CIncludeNode::LoadFile(const std::string& path, CTemplate& owner, int32_t* error_line) {
  // Set before opening, so a failed load also counts as loaded.
  loaded_ = 1;
  platform::File file;
  platform::FileOpenMode mode;
  mode.share = platform::FileShare::kDenyNone;
  if (!file.Open(path, mode)) return false;
  CTemplateReader reader(file, owner);
  try {
    ParseLines(reader, 0);
  } catch (int code) {
    // Other codes pass through without touching error_line.
    if (code == kErrorTemplate && error_line != nullptr) *error_line = reader.GetLineNumber();
    throw;
  }
  return true;
}
