// What the page template engine asks of the two objects that carry a
// request: the program object (CTemplateProgram) and the root object
// (CTemplateRoot). The engine knows them only through these interfaces, so
// the product's program and root object plug in by implementing them, and
// checkers and tests run pages with stand-ins.
//
// The request run hands both to CTemplate::SetRequestObjects before the
// first page is loaded; they must outlive every page run of the request.
#ifndef FRAMEWORK_TEMPLATES_TEMPLATE_HOST_H_
#define FRAMEWORK_TEMPLATES_TEMPLATE_HOST_H_

#include <cstdint>
#include <string>

struct CDate;
class CCgiRequest;
class CDateTime;
class CScriptObject;

class CTemplateProgram {
 public:
  virtual ~CTemplateProgram() = default;

  // The directory of the page templates below the program directory,
  // ending in "/" ("qrv4v2/page/").
  virtual std::string TemplateDir() = 0;
  // The path of the template file of a page (the per-locale variants
  // first); false when there is none.
  virtual bool FindTemplateFile(const char* page_name, std::string& path) = 0;
  // Writes the page footer.
  virtual void WriteFooter() = 0;
  // Non-zero once the "text/html" response header was written; the page
  // then ends with the footer even when it has no closing body tag.
  virtual int32_t IsHtmlHeaderWritten() = 0;
};

class CTemplateRoot {
 public:
  virtual ~CTemplateRoot() = default;

  // The object templates call "System"; its properties answer the names no
  // variable holds, and its children are the named top-level objects.
  virtual CScriptObject* GetSystemObject() = 0;
  // Whether a loop may show `record` under the filter word of a "for each"
  // line ("Group" asks whether the user may read the group).
  virtual int32_t CanAccess(CScriptObject* record, const char* name) = 0;
  // The request time as the request context holds it: a date-time in the
  // server zone, taken when the request started.
  virtual const CDateTime& GetRequestDateTime() = 0;
  // Whether the day colours show the date as a holiday: the "Holidays" map
  // of the system object holds it. A root whose pages can switch the
  // holiday colours off answers 0 while they are off.
  virtual int32_t IsColoredHoliday(const CDate& date);
  // The request being answered (its browser, for "view"); an empty request
  // for a root that answers none.
  virtual const CCgiRequest& GetRequest() const;
};

#endif  // FRAMEWORK_TEMPLATES_TEMPLATE_HOST_H_
