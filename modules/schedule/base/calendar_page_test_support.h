// Rendering a test page of tests/templates/calendar/ through the template
// engine, with a stand-in for the request's program and root whose only
// named object is "Calendar".
#ifndef MODULES_SCHEDULE_BASE_CALENDAR_PAGE_TEST_SUPPORT_H_
#define MODULES_SCHEDULE_BASE_CALENDAR_PAGE_TEST_SUPPORT_H_

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "framework/templates/template.h"
#include "framework/templates/template_host.h"
#include "platform/files/file.h"
#include "platform/files/output_capture.h"
#include "store/objects/date_time.h"
#include "store/objects/script_object.h"

inline std::string FileText(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  std::ostringstream bytes;
  if (file) bytes << file.rdbuf();
  return std::move(bytes).str();
}

// The request's program and root as far as the pages need them: "Calendar"
// is the calendar map, and the request time is fixed.
class PageHost : public CScriptObject, public CTemplateRoot, public CTemplateProgram {
 public:
  PageHost(CScriptObject* calendar, const CDateTime& now) : calendar_(calendar), now_(now) {}
  CScriptObject* GetSystemObject() override { return this; }
  int32_t CanAccess(CScriptObject*, const char*) override { return 1; }
  const CDateTime& GetRequestDateTime() override { return now_; }
  std::string TemplateDir() override { return CALENDAR_PAGES; }
  bool FindTemplateFile(const char*, std::string&) override { return false; }
  void WriteFooter() override {}
  int32_t IsHtmlHeaderWritten() override { return 0; }
  CScriptObject* GetObject(const char* name) override {
    return NameEquals(name, "Calendar") ? calendar_ : nullptr;
  }

 private:
  CScriptObject* calendar_;
  CDateTime now_;
};

// The output of the page `name` (CALENDAR_PAGES + name + ".html"), run
// against the host; the request parameters are the caller's.
inline std::string RenderCalendarPage(PageHost& host, const std::string& name) {
  CTemplate page;
  page.SetPageName(name.c_str());
  page.SetTemplateDirectory(CALENDAR_PAGES);
  page.SetRequestObjects(&host, &host);
  SetPageTemplate(&page);
  const std::string path = std::string(CALENDAR_PAGES) + name + ".html";
  platform::File file;
  platform::FileOpenMode mode;
  mode.share = platform::FileShare::kDenyNone;
  platform::FileError error(0);
  std::string output;
  if (!file.Open(path, mode, &error)) {
    ADD_FAILURE() << error.what();
  } else {
    platform::OutputCapture capture(true);
    page.Load(file);
    page.Render();
    output = capture.Take();
  }
  SetPageTemplate(nullptr);
  return output;
}

#endif  // MODULES_SCHEDULE_BASE_CALENDAR_PAGE_TEST_SUPPORT_H_
