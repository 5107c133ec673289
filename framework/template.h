// CTemplate: the page template of a request, as far as parsing goes.
//
// Load parses an open template file into the root block. The template also
// keeps what outlives one page of the request: the list of every sub parsed
// so far (an error page loaded after the first page still finds the first
// page's subs; a call finds the first one of a name), and the number of the
// line that made the last page fail with 301, for the error page.
//
// The page name is the catalog section for catalog texts; the template
// directory is where a multiple include ("<!--#include files=") lists
// its files. Both are set by whoever loads the page.
#ifndef FRAMEWORK_TEMPLATE_H_
#define FRAMEWORK_TEMPLATE_H_

#include <cstdint>
#include <string>
#include <vector>

#include "framework/sub_statement.h"
#include "framework/template_block.h"
#include "store/owning_ptr_list.h"

namespace platform {
class ByteStream;
}

class CTemplate {
 public:
  CTemplate() = default;
  CTemplate(const CTemplate&) = delete;
  CTemplate& operator=(const CTemplate&) = delete;
  virtual ~CTemplate();

  // Empties the root block and parses the file into it as a page (include
  // lines honoured). The caller opens and closes the file. A syntax error
  // throws 301 after the failing line's number is kept as the error line;
  // the partly built tree stays until the next load empties it.
  virtual void Load(platform::ByteStream& file);

  const CTemplateBlock& GetRootBlock() const { return root_; }
  COwningPtrList<CSubStatement>& GetSubs() { return subs_; }
  const COwningPtrList<CSubStatement>& GetSubs() const { return subs_; }

  const std::string& GetPageName() const { return page_name_; }
  void SetPageName(const std::string& name) { page_name_ = name; }
  // Ends in "/" (the program directory followed by the template directory).
  const std::string& GetTemplateDirectory() const { return template_directory_; }
  void SetTemplateDirectory(const std::string& directory) { template_directory_ = directory; }

  // The line of the last page that failed with 301; 0 when none did.
  int32_t GetErrorLine() const { return error_line_; }

  // The files of a multiple include: the names of the files (not
  // directories) in the template directory that are the prefix followed by
  // any text and ".html", in the order ListHtmlFiles gives them. Nothing
  // when the directory cannot be listed.
  void ListIncludeFiles(const std::string& prefix, std::vector<std::string>* names) const;

 private:
  CTemplateBlock root_;
  COwningPtrList<CSubStatement> subs_;
  std::string page_name_;
  std::string template_directory_;
  int32_t error_line_ = 0;
};

#endif  // FRAMEWORK_TEMPLATE_H_
