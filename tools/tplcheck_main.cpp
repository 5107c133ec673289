// tplcheck: checks page templates from the command line.
//
//   tplcheck parse FILE
//   tplcheck run [--time SECONDS] FILE [name=value ...]
//
// parses FILE as a page and prints its node tree (see
// framework/templates/template_dump.h), with every included file parsed below its
// include line as the page run would: the file "<name up to the first
// dot>.html" beside FILE, multiple includes listed from FILE's directory.
// A syntax error prints "301 line N" (N counted in FILE) or "301 line N in
// NAME" for an included file NAME instead of the tree.
//
// run renders FILE as the page of a request whose parameters are the
// name=value pairs (in order; values URL-decoded as a form body is, then
// read as a request reads them: "12" an integer, "da.2004.2.30" a date) and
// prints the page exactly as written, line feeds unchanged. The request
// runs against a stand-in root object over a temporary database (see
// StandInRoot below), with the request time SECONDS (default now) in the
// zone UTC0; includes are the files beside FILE. When the page fails with
// an integer error, what was written is followed by "[error N]".
//
// Exit status: 0 tree printed or page rendered, 1 the template was refused
// or the page failed, 2 usage or file error. Catalog texts are looked up
// in the default locale "en_US.UTF-8" with the file's base name as the
// page's section.
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>

#include "framework/cgi/request_parameters.h"
#include "framework/groupware/page_helper.h"
#include "framework/module_api/command_container.h"
#include "framework/module_api/iterable_list.h"
#include "framework/output/page_output_host.h"
#include "framework/request/date_ranges.h"
#include "framework/templates/include_node.h"
#include "framework/templates/template.h"
#include "framework/templates/template_dump.h"
#include "framework/templates/template_host.h"
#include "platform/files/file.h"
#include "platform/files/standard_output.h"
#include "qrv_version.h"
#include "store/base/url_decode.h"
#include "store/objects/date_time.h"
#include "store/objects/locale.h"
#include "store/objects/name_value_list.h"
#include "store/objects/object_collection.h"
#include "store/objects/object_database.h"
#include "store/objects/persistent_object.h"
#include "store/objects/script_object.h"
#include "store/objects/store_object.h"
#include "store/objects/value.h"
#include "store/time/time_zone.h"
#include "store/values/value_collection.h"

namespace {

struct IncludeFailure {
  std::string file_name;
  int32_t line;
};

std::string DirectoryOf(const std::string& path) {
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string PageNameOf(const std::string& path) {
  std::string name = path.substr(DirectoryOf(path).size());
  return name.substr(0, name.find('.'));
}

// Loads every include node below `block`, as their first runs would.
void LoadIncludes(const CTemplateBlock& block, const std::string& directory, CTemplate& page) {
  for (CTemplateNode* node : block.GetNodes().items()) {
    if (auto* include = dynamic_cast<CIncludeNode*>(node)) {
      int32_t line = 0;
      try {
        include->LoadFile(directory + include->GetPageName() + ".html", page, &line);
      } catch (int) {
        throw IncludeFailure{include->GetFileName(), line};
      }
    } else if (auto* inner = dynamic_cast<CTemplateBlock*>(node)) {
      LoadIncludes(*inner, directory, page);
    }
  }
  for (const CTemplateBlock* branch : block.GetCases().items()) {
    LoadIncludes(*branch, directory, page);
  }
  if (block.GetElse() != nullptr) LoadIncludes(*block.GetElse(), directory, page);
}

void InitLocales() {
  InitLocaleList(nullptr);
  SetDefaultLocale("en_US.UTF-8");
}

int Parse(const std::string& path) {
  InitLocales();
  CTemplate page;
  page.SetPageName(PageNameOf(path));
  std::string directory = DirectoryOf(path);
  page.SetTemplateDirectory(directory.empty() ? "./" : directory);

  platform::File file;
  platform::FileOpenMode mode;
  mode.share = platform::FileShare::kDenyNone;
  platform::FileError error(0);
  if (!file.Open(path, mode, &error)) {
    std::fprintf(stderr, "tplcheck: cannot open %s: %s\n", path.c_str(), error.what());
    return 2;
  }
  try {
    page.Load(file);
    LoadIncludes(page.GetRootBlock(), directory, page);
    for (const CSubStatement* sub : page.GetSubs().items()) LoadIncludes(*sub, directory, page);
  } catch (int code) {
    if (code != kErrorTemplate) {
      std::printf("%d\n", code);
    } else {
      std::printf("%d line %d\n", code, page.GetErrorLine());
    }
    return 1;
  } catch (const IncludeFailure& failure) {
    std::printf("301 line %d in %s\n", failure.line, failure.file_name.c_str());
    return 1;
  }
  std::fputs(DumpTemplate(page).c_str(), stdout);
  return 0;
}

// The request's program and root object as far as a page run needs them,
// over a database in a temporary directory that goes with the object.
//
// As "System" it answers:
//   properties  "DateTime" (the request time in the session zone),
//               "Greeting" (a text with markup, for raw against escaped
//               output) and "_Secret" (never readable from a page);
//               setting "CSV", "CSVSync" or "File" switches the output mode
//   objects     "Week", "Month", "Year" (the date ranges), "Db" (the root
//               object of the temporary database), "Iterable" (a list the
//               function "Collect" fills), "Command" (the command
//               container with the framework's own command objects), "x"
//               (the page helper, as for a request where nobody is logged
//               in)
//   functions   "CreateObject" class: a new object of that class for the
//               database, stored once it joins a stored object or list
//               (null for an unknown class);
//               "AddParameter" name value and "RemoveParameter" name [n]:
//               the request parameter list as the modules change it (n
//               counts the parameters of the name from 0; default 0);
//               "Collect" collection [reverse]: "Iterable" refilled with
//               the collection's members, walked backwards when reverse is
//               not 0
// A record may be hidden from a "Group" loop filter by a non-zero integer
// property "Hidden"; every other filter word lets every record through.
// As the program object it counts an HTML header as written (no header is
// printed), writes the footer "<footer>footer</footer>" and its line feed,
// and finds a page's template as "<name>.html" beside FILE.
class StandInRoot : public CScriptObject,
                    public CTemplateRoot,
                    public CTemplateProgram,
                    public CPageOutputHost {
 public:
  StandInRoot(std::string template_dir, int32_t request_time)
      : template_dir_(std::move(template_dir)), week_(this), month_(this), year_(this) {
    std::string pattern = (std::filesystem::temp_directory_path() / "tplcheck.XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("cannot make a directory");
    scratch_ = pattern;
    platform::FileError error(0);
    if (!database_.Create(scratch_ + "/standin.odb", 2, &error)) throw error;
    request_time_.SetTimeStamp(request_time);
  }
  ~StandInRoot() override {
    database_.Close();
    std::error_code ignored;
    std::filesystem::remove_all(scratch_, ignored);
  }

  // CTemplateRoot
  CScriptObject* GetSystemObject() override { return this; }
  int32_t CanAccess(CScriptObject* record, const char* name) override {
    if (!NameEquals(name, "Group")) return 1;
    return record->GetProperty("Hidden").AsInt() == 0 ? 1 : 0;
  }
  const CDateTime& GetRequestDateTime() override { return request_time_; }

  // CTemplateProgram
  std::string TemplateDir() override { return template_dir_; }
  bool FindTemplateFile(const char* page_name, std::string& path) override {
    struct stat status;
    path = template_dir_ + page_name + ".html";
    return stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode);
  }
  void WriteFooter() override { platform::StandardOutput().Write("<footer>footer</footer>\n"); }
  int32_t IsHtmlHeaderWritten() override { return 1; }

  // CPageOutputHost
  int32_t FormatMailLink(std::string&, const char*) override { return 0; }
  int32_t WriteCsvLineBreak() override { return 0; }

  // The "System" object.
  const CValue& GetProperty(const char* name) override {
    if (NameEquals(name, "DateTime")) {
      CDateTime now = request_time_;
      now.ToSessionZone();
      CValue::Result.SetDateTime(now);
    } else if (NameEquals(name, "Greeting")) {
      CValue::Result.SetText("<b>Hello & welcome</b>");
    } else if (NameEquals(name, "_Secret")) {
      CValue::Result.SetText("secret");
    } else {
      return CValue::Null;
    }
    return CValue::Result;
  }
  void SetProperty(const char* name, const CValue& value) override {
    TemplateOutputModes& modes = GetTemplateOutputModes();
    int32_t on = value.AsInt() != 0 ? 1 : 0;
    if (NameEquals(name, "CSV")) modes.csv = on;
    if (NameEquals(name, "CSVSync")) modes.csv_sync = on;
    if (NameEquals(name, "File")) modes.file = on;
  }
  CScriptObject* GetObject(const char* name) override {
    if (NameEquals(name, "Week")) return &week_;
    if (NameEquals(name, "Month")) return &month_;
    if (NameEquals(name, "Year")) return &year_;
    if (NameEquals(name, "Iterable")) return &iterable_;
    if (NameEquals(name, "Db")) return database_.GetRoot();
    if (NameEquals(name, "Command")) return &commands_;
    if (NameEquals(name, "x")) return &page_helper_;
    return nullptr;
  }
  const CValue& Invoke(const char* name, CValueCollection* arguments) override {
    if (NameEquals(name, "CreateObject")) return CreateObject(arguments->GetAt(0).AsText());
    CNameValueList& parameters = GetRequestParameters();
    if (NameEquals(name, "AddParameter")) {
      parameters.AddNamed(arguments->GetAt(0).AsText())->value = arguments->GetAt(1);
    } else if (NameEquals(name, "RemoveParameter")) {
      std::string parameter = arguments->GetAt(0).AsText();
      int32_t skip = arguments->GetAt(1).AsInt();
      for (int32_t i = 0; i < parameters.GetCount(); ++i) {
        if (!NameEquals(parameters.GetAt(i)->name.c_str(), parameter.c_str())) continue;
        if (skip-- > 0) continue;
        parameters.RemoveAt(i);
        break;
      }
    } else if (NameEquals(name, "Collect")) {
      iterable_.RemoveAll();
      iterable_.SetReverse(arguments->GetAt(1).AsInt());
      CObjectCollection* members = GetObjectCollection(arguments->GetAt(0).AsObject());
      CObjectEnumerator* walk = members != nullptr ? members->GetEnumerator() : nullptr;
      while (walk != nullptr && walk->HasNext()) iterable_.AddTail(walk->Next());
    }
    return CValue::Null;
  }

 private:
  const CValue& CreateObject(const char* class_name) {
    CPersistentObject* object = database_.CreateObject(class_name);
    if (object == nullptr) return CValue::Null;
    CValue::Result.SetObjectRef(object);
    return CValue::Result;
  }

  std::string template_dir_;
  std::string scratch_;
  CObjectDatabase database_;
  CDateTime request_time_;
  CWeekIterator week_;
  CMonthIterator month_;
  CYearIterator year_;
  CIterableList iterable_;
  CCommandContainer commands_;
  CPageHelper page_helper_;
};

int Run(const std::string& path, int32_t request_time, int argc, char** argv) {
  InitLocales();
  SetServerTimeZone("UTC0");
  SetSessionTimeZone("UTC0");
  for (int i = 0; i < argc; ++i) {
    const char* equals = std::strchr(argv[i], '=');
    if (equals == nullptr) {
      std::fprintf(stderr, "tplcheck: a parameter is name=value: %s\n", argv[i]);
      return 2;
    }
    std::string name(argv[i], static_cast<size_t>(equals - argv[i]));
    std::string text(equals + 1);
    UrlDecodeInPlace(text.data());
    text.resize(std::strlen(text.c_str()));
    CNameValuePair* pair = GetRequestParameters().AddNamed(name.c_str());
    pair->value.Parse(text.c_str(), static_cast<int>(text.size()));
  }

  std::string directory = DirectoryOf(path);
  if (directory.empty()) directory = "./";
  StandInRoot root(directory, request_time);
  SetPageOutputHost(&root);
  CTemplate page;
  page.SetPageName(PageNameOf(path));
  page.SetTemplateDirectory(directory);
  page.SetRequestObjects(&root, &root);
  SetPageTemplate(&page);

  platform::File file;
  platform::FileOpenMode mode;
  mode.share = platform::FileShare::kDenyNone;
  platform::FileError error(0);
  if (!file.Open(path, mode, &error)) {
    std::fprintf(stderr, "tplcheck: cannot open %s: %s\n", path.c_str(), error.what());
    return 2;
  }
  platform::OutputWriter& out = platform::StandardOutput();
  out.SetBinary(true);
  int status = 0;
  try {
    page.Load(file);
    page.Render();
  } catch (int code) {
    if (code == kErrorTemplate && page.GetErrorLine() != 0) {
      out.Printf("[error %d line %d]\n", code, page.GetErrorLine());
    } else {
      out.Printf("[error %d]\n", code);
    }
    status = 1;
  }
  SetPageTemplate(nullptr);
  SetPageOutputHost(nullptr);
  out.Flush();
  return status;
}

int Usage() {
  std::fprintf(stderr,
               "usage: tplcheck parse FILE\n"
               "       tplcheck run [--time SECONDS] FILE [name=value ...]\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (PrintVersionIfAsked(argc, argv, "tplcheck")) return 0;
  if (argc < 3) return Usage();
  std::string command = argv[1];
  std::string path;
  try {
    if (command == "parse" && argc == 3) {
      path = argv[2];
      return Parse(path);
    }
    if (command != "run") return Usage();
    int next = 2;
    int32_t request_time = static_cast<int32_t>(std::time(nullptr));
    if (std::strcmp(argv[next], "--time") == 0) {
      if (argc < 5) return Usage();
      request_time = static_cast<int32_t>(std::strtol(argv[next + 1], nullptr, 10));
      next += 2;
    }
    path = argv[next];
    return Run(path, request_time, argc - next - 1, argv + next + 1);
  } catch (const platform::FileError& error) {
    std::fprintf(stderr, "tplcheck: %s: %s\n", path.c_str(), error.what());
    return 2;
  } catch (const std::exception& error) {
    std::fprintf(stderr, "tplcheck: %s: %s\n", path.c_str(), error.what());
    return 2;
  }
}
