// CIncludeNode: the place of an include line in a page template, and the
// parsed content of the file it names once that is loaded.
//
// The node's text is the file name as the line gives it ("menu.html"). The
// file is parsed when the include first runs, not with the page: LoadFile
// parses it into this node as an included file, in which include lines are
// plain text. Every include node holds its own copy of its file.
#ifndef FRAMEWORK_TEMPLATES_INCLUDE_NODE_H_
#define FRAMEWORK_TEMPLATES_INCLUDE_NODE_H_

#include <cstdint>
#include <string>

#include "framework/templates/template_block.h"

class CTemplate;

class CIncludeNode : public CTemplateBlock {
 public:
  explicit CIncludeNode(std::string file_name);
  ~CIncludeNode() override;

  const std::string& GetFileName() const { return GetText(); }
  // The name of the page the file holds: the file name up to its first "."
  // ("menu" for "menu.html"); empty when it has no ".".
  std::string GetPageName() const;
  int32_t IsLoaded() const { return loaded_; }

  // Marks the node loaded and parses the file at `path` into it (include
  // flag 0). False, leaving the include empty, when the file cannot be
  // opened. A syntax error throws 301 and, when `error_line` is given,
  // stores the number of the failing line of the file there.
  bool LoadFile(const std::string& path, CTemplate& owner, int32_t* error_line = nullptr);

  // On the first run loads the file the program object finds for the page
  // name (a missing file gives an empty include, not tried again); every
  // run then runs the file's nodes and passes their result up, so an
  // "exit" in the file acts where the include line stands.
  int32_t Run(CTemplate& page) override;

 private:
  int32_t loaded_ = 0;
};

#endif  // FRAMEWORK_TEMPLATES_INCLUDE_NODE_H_
