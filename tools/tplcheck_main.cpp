// tplcheck: checks page templates from the command line.
//
//   tplcheck parse FILE
//
// parses FILE as a page and prints its node tree (see
// framework/template_dump.h), with every included file parsed below its
// include line as the page run would: the file "<name up to the first
// dot>.html" beside FILE, multiple includes listed from FILE's directory.
// A syntax error prints "301 line N" (N counted in FILE) or "301 line N in
// NAME" for an included file NAME instead of the tree.
//
// Exit status: 0 tree printed, 1 the template was refused, 2 usage or file
// error. Catalog texts are looked up in the default locale "en_US.UTF-8"
// with the file's base name as the page's section.
#include <cstdio>
#include <cstring>
#include <string>

#include "framework/include_node.h"
#include "framework/template.h"
#include "framework/template_dump.h"
#include "platform/file.h"
#include "store/locale.h"
#include "store/script_object.h"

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

int Parse(const std::string& path) {
  InitLocaleList(nullptr);
  SetDefaultLocale("en_US.UTF-8");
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

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3 || std::strcmp(argv[1], "parse") != 0) {
    std::fprintf(stderr, "usage: tplcheck parse FILE\n");
    return 2;
  }
  try {
    return Parse(argv[2]);
  } catch (const platform::FileError& error) {
    std::fprintf(stderr, "tplcheck: %s: %s\n", argv[2], error.what());
    return 2;
  }
}
