// The pages' texts against the Japanese catalogs: every catalog text of a
// page under site/ has a translation in both Japanese catalogs where the
// page looks for it (its own section, then "_global"; texts of a file that
// other pages include are looked up under the including page's name, so
// they must be in "_global"), no translation is empty or unsafe to write
// into a template, the catalogs keep no text that no page uses, and no page
// shows English that bypasses the catalog. Pages and style sheets are ASCII,
// so a page served in Shift_JIS is Shift_JIS throughout.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "framework/templates/catalog_text.h"
#include "store/catalog/catalog_source.h"

namespace fs = std::filesystem;

namespace {

const std::string kSite = SITE_DIRECTORY;

struct PageFile {
  std::string name;  // the page name: the file name without ".html"
  std::string path;
  std::vector<std::string> lines;
};

struct Use {
  std::string page;
  std::string where;
};

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  return lines;
}

std::vector<PageFile> ReadPages() {
  std::vector<PageFile> pages;
  for (const auto& entry : fs::recursive_directory_iterator(kSite)) {
    if (!entry.is_regular_file() || entry.path().extension() != ".html") continue;
    pages.push_back({entry.path().stem().string(), entry.path().string(),
                     SplitLines(ReadFile(entry.path().string()))});
  }
  std::sort(pages.begin(), pages.end(),
            [](const PageFile& a, const PageFile& b) { return a.path < b.path; });
  return pages;
}

bool IsComment(const std::string& line) { return line.rfind("''", 0) == 0; }

// Every catalog key of a page with where it stands.
std::map<std::string, std::vector<Use>> CollectKeys(const std::vector<PageFile>& pages) {
  std::map<std::string, std::vector<Use>> keys;
  for (const PageFile& page : pages) {
    for (size_t n = 0; n < page.lines.size(); ++n) {
      const std::string& line = page.lines[n];
      if (IsComment(line)) continue;
      for (size_t pos = 0; pos < line.size();) {
        if (!CCatalogTexts::StartsAt(line, pos)) {
          ++pos;
          continue;
        }
        size_t end = 0;
        std::string key = CCatalogTexts::ReadKey(line, pos + 2, &end);
        keys[key].push_back({page.name, page.path + ":" + std::to_string(n + 1)});
        pos = end;
      }
    }
  }
  return keys;
}

// Texts the program writes into every page itself (the footer of
// `CGroupwareApplication::WriteFooter`, the hidden event line's marker),
// looked up in "_global" as the pages' own texts are.
const char* const kProgramTexts[] = {"Office groupware", "its authors", "(Private)"};

void AddProgramTexts(std::map<std::string, std::vector<Use>>* keys) {
  for (const char* text : kProgramTexts) (*keys)[text].push_back({"_program", "the program"});
}

// Files that another page includes: their texts are looked up under the
// including page's name.
std::set<std::string> IncludedPages(const std::vector<PageFile>& pages) {
  static const std::regex include(R"(<!--#include\s+file="([^".]+)\.html\")", std::regex::icase);
  std::set<std::string> included;
  for (const PageFile& page : pages) {
    for (const std::string& line : page.lines) {
      for (std::sregex_iterator it(line.begin(), line.end(), include), last; it != last; ++it) {
        included.insert((*it)[1].str());
      }
    }
  }
  return included;
}

using Catalog = std::map<std::string, std::map<std::string, std::string>>;

Catalog LoadCatalog(const std::string& locale) {
  CCatalogSource source;
  std::string error;
  const std::string path = kSite + "/locale/" + locale + "/lc.txt";
  EXPECT_TRUE(source.Load(path, &error)) << error;
  Catalog catalog;
  for (const auto& section : source.sections()) {
    for (const auto& item : section.messages) catalog[section.name][item.name] = item.text;
  }
  return catalog;
}

const char* kLocales[] = {"ja.UTF-8", "ja.sjis"};

// What a translation must not hold: it is written into the template line
// before the line is parsed.
std::string Unsafe(const std::string& text) {
  if (text.empty()) return "it is empty";
  if (text[0] == '\'') return "it begins with an apostrophe";
  for (unsigned char c : text) {
    if (c == '$') return "it holds \"$\"";
    if (c == '<' || c == '>' || c == '&' || c == '"') return "it holds markup";
    if (c == '\\') return "it holds a backslash";
    if (c < 0x20 || c == 0x7f) return "it holds a control byte";
  }
  return "";
}

bool IsAscii(const std::string& text) {
  return std::all_of(text.begin(), text.end(), [](unsigned char c) { return c < 0x80; });
}

TEST(PageCatalog, EveryPageTextHasASafeTranslationInBothCatalogs) {
  const std::vector<PageFile> pages = ReadPages();
  ASSERT_FALSE(pages.empty());
  auto keys = CollectKeys(pages);
  AddProgramTexts(&keys);
  const std::set<std::string> included = IncludedPages(pages);
  ASSERT_FALSE(keys.empty());
  for (const char* locale : kLocales) {
    const Catalog catalog = LoadCatalog(locale);
    for (const auto& [key, uses] : keys) {
      EXPECT_FALSE(key.empty()) << uses[0].where << ": an empty catalog key";
      for (unsigned char c : key) {
        EXPECT_TRUE(c >= 0x20 && c < 0x7f) << uses[0].where << ": the key \"" << key
                                           << "\" is not printable ASCII";
      }
      for (const Use& use : uses) {
        const std::string* text = nullptr;
        if (!included.count(use.page) && catalog.count(use.page) &&
            catalog.at(use.page).count(key)) {
          text = &catalog.at(use.page).at(key);
        } else if (catalog.count("_global") && catalog.at("_global").count(key)) {
          text = &catalog.at("_global").at(key);
        }
        if (text == nullptr) {
          ADD_FAILURE() << locale << ": no translation of \"" << key << "\" (" << use.where << ")"
                        << (included.count(use.page) ? " in _global, as an included file needs" : "");
          continue;
        }
        const std::string why = Unsafe(*text);
        EXPECT_EQ(why, "") << locale << ": the translation of \"" << key << "\" is refused: " << why;
      }
    }
    // Every message of the catalog is one that a page still shows.
    for (const auto& [section, messages] : catalog) {
      for (const auto& [key, text] : messages) {
        const auto found = keys.find(key);
        bool used = false;
        if (found != keys.end()) {
          for (const Use& use : found->second) used = used || section == "_global" || use.page == section;
        }
        EXPECT_TRUE(used) << locale << ": [messages " << section << "] \"" << key
                          << "\" is used by no page" << (section == "_global" ? "" : " of that name");
        EXPECT_EQ(Unsafe(text), "") << locale << ": [messages " << section << "] \"" << key << "\"";
      }
    }
  }
}

// The text lines of a page, read as one stream (a tag may go on over a
// statement line), keep no word outside tags, references, entities and
// catalog texts: every word a page shows goes through the catalog. The
// attributes people read (labels, titles) are held to the same rule; a
// placeholder shows a sample value ("https://"), not a text.
TEST(PageCatalog, NoPageShowsTextBesideTheCatalog) {
  static const std::regex reference(R"(\$[A-Za-z_][A-Za-z0-9_.$]*)");
  static const std::regex shown(R"re(\b(?:aria-label|title|alt|data-label)="([^"]*)")re");
  static const std::regex letter("[A-Za-z]");
  auto is_name = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; };
  for (const PageFile& page : ReadPages()) {
    // A page that writes another content type (a CSV export) shows no text.
    const bool html = std::none_of(page.lines.begin(), page.lines.end(), [](const std::string& l) {
      return l.find("$System.ContentType \"") != std::string::npos;
    });
    if (!html) continue;
    bool in_tag = false;
    for (size_t n = 0; n < page.lines.size(); ++n) {
      const std::string& original = page.lines[n];
      if (original.empty() || original[0] == '\'') continue;
      // A catalog text stands in for itself as a mark that is no word.
      std::string line;
      for (size_t pos = 0; pos < original.size();) {
        if (CCatalogTexts::StartsAt(original, pos)) {
          size_t end = 0;
          CCatalogTexts::ReadKey(original, pos + 2, &end);
          line += "#";
          pos = end;
        } else {
          line += original[pos++];
        }
      }
      const std::string where = page.path + ":" + std::to_string(n + 1);
      for (std::sregex_iterator it(line.begin(), line.end(), shown), last; it != last; ++it) {
        const std::string value = std::regex_replace((*it)[1].str(), reference, "");
        EXPECT_FALSE(std::regex_search(value, letter))
            << where << ": an attribute shows text outside the catalog: " << (*it)[0];
      }
      std::string words;
      for (size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if (in_tag) {
          in_tag = c != '>';
        } else if (c == '<') {
          in_tag = true;
        } else if (c == '$' && i + 1 < line.size() && (std::isalpha(static_cast<unsigned char>(line[i + 1])) || line[i + 1] == '_')) {
          while (i + 1 < line.size() && (is_name(line[i + 1]) || line[i + 1] == '.' || line[i + 1] == '$')) ++i;
        } else if (c == '&') {
          while (i + 1 < line.size() && (is_name(line[i + 1]) || line[i + 1] == '#')) ++i;
        } else {
          words += c;
        }
      }
      EXPECT_FALSE(std::regex_search(words, letter)) << where << ": text outside the catalog: " << original;
    }
  }
}

TEST(PageCatalog, PagesAndStyleSheetsAreAscii) {
  int files = 0;
  for (const auto& entry : fs::recursive_directory_iterator(kSite)) {
    const std::string extension = entry.path().extension().string();
    if (!entry.is_regular_file() ||
        (extension != ".html" && extension != ".css" && extension != ".js" && extension != ".svg")) {
      continue;
    }
    ++files;
    const std::vector<std::string> lines = SplitLines(ReadFile(entry.path().string()));
    for (size_t n = 0; n < lines.size(); ++n) {
      EXPECT_TRUE(IsAscii(lines[n])) << entry.path().string() << ":" << n + 1
                                     << ": a byte outside ASCII; write an entity or a catalog text";
    }
  }
  EXPECT_GT(files, 0);
}

}  // namespace
