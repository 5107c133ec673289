// A page template parsed as a page, its node tree dumped, and, when it
// parsed, the page rendered against a small root object. Input: the
// template file.
//
// A counting loop or an option list runs as many times as its bounds say,
// which a page may legitimately make billions; pages with one are parsed
// and dumped but not rendered, so that a slow page never hides a fault
// behind a time-out.
#include <cstddef>
#include <cstdint>
#include <string>

#include "framework/cgi/request_parameters.h"
#include "framework/templates/statement.h"
#include "framework/templates/sub_statement.h"
#include "framework/templates/template.h"
#include "framework/templates/template_block.h"
#include "framework/templates/template_dump.h"
#include "framework/templates/template_host.h"
#include "platform/files/memory_stream.h"
#include "platform/files/output_capture.h"
#include "store/objects/date_time.h"
#include "store/objects/locale.h"
#include "store/objects/name_value_list.h"
#include "store/objects/script_object.h"
#include "store/objects/value.h"
#include "store/time/time_zone.h"

namespace {

class Program : public CTemplateProgram {
 public:
  std::string TemplateDir() override { return "page/"; }
  bool FindTemplateFile(const char*, std::string&) override { return false; }
  void WriteFooter() override { platform::StandardOutput().Write("[footer]"); }
  int32_t IsHtmlHeaderWritten() override { return 1; }
};

// "System": one text property with markup, and itself as every child.
class Root : public CScriptObject, public CTemplateRoot {
 public:
  CScriptObject* GetSystemObject() override { return this; }
  int32_t CanAccess(CScriptObject*, const char*) override { return 1; }
  const CDateTime& GetRequestDateTime() override { return now_; }
  CScriptObject* GetObject(const char* name) override {
    return NameEquals(name, "System") ? this : nullptr;
  }
  const CValue& GetProperty(const char* name) override {
    if (!NameEquals(name, "Greeting")) return CValue::Null;
    CValue::Result.SetText("<b>hello</b> & \"you\"");
    return CValue::Result;
  }

 private:
  CDateTime now_;
};

bool HasCountingLoop(const CTemplateBlock& block) {
  if (block.GetKind() == kBlockForTo) return true;
  for (const CTemplateNode* node : block.GetNodes().items()) {
    if (auto* inner = dynamic_cast<const CTemplateBlock*>(node)) {
      if (HasCountingLoop(*inner)) return true;
    } else if (auto* statement = dynamic_cast<const CStatement*>(node)) {
      // Blocks share the kind numbers, so only plain statements are asked.
      if (statement->GetKind() == kStatementOptions) return true;
    }
  }
  for (const CTemplateBlock* branch : block.GetCases().items()) {
    if (HasCountingLoop(*branch)) return true;
  }
  return block.GetElse() != nullptr && HasCountingLoop(*block.GetElse());
}

bool HasCountingLoop(const CTemplate& page) {
  if (HasCountingLoop(page.GetRootBlock())) return true;
  for (const CSubStatement* sub : page.GetSubs().items()) {
    if (HasCountingLoop(*sub)) return true;
  }
  return false;
}

void Setup() {
  InitLocaleList(nullptr);
  SetDefaultLocale("en_US.UTF-8");
  SetServerTimeZone("UTC0");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool ready = (Setup(), true);
  (void)ready;
  static platform::OutputCapture output(true);
  static Program program;
  static Root root;

  SetCurrentLocaleObject(nullptr);
  GetRequestParameters().RemoveAll();
  GetRequestParameters().AddNamed("uid")->value.SetInt(5);
  GetRequestParameters().AddNamed("text")->value.SetText("a <b> & c");

  CTemplate page;
  page.SetPageName("page");
  page.SetRequestObjects(&program, &root);
  platform::MemoryStream file(std::string(reinterpret_cast<const char*>(data), size));
  try {
    page.Load(file);
  } catch (int) {
    return 0;
  }
  (void)DumpTemplate(page);
  if (!HasCountingLoop(page)) {
    try {
      page.Render();
    } catch (int) {
    } catch (const std::string&) {
    } catch (const char*) {
    }
  }
  output.Take();
  return 0;
}
