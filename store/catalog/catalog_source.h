// CCatalogSource: the text form of a locale catalog, read into memory so
// that CCatalogWriter can turn it into an "lc.odb".
//
// A source is UTF-8 text, one item a line; blanks (space, tab) around items
// do not count, and a line may end in CR LF:
//
//   # a comment                     lines whose first non-blank is "#"
//   @locale ja.UTF-8                the locale the catalog is built for
//   @include ../ja.UTF-8/lc.txt     another source, relative to this file
//   [settings]                      the block of "LocaleInfo" settings
//   DateShortFormat = %m/%e         a setting: name = text
//   [messages _global]              the message section of that name
//   Save = 保存                     a message: key = text
//
// Each file must name its locale before its first block or include; an
// included file may only name a locale of the same language (the including
// file's charset is the one that counts), so one language's texts can be
// shared by several charsets. Every text must survive the round trip
// through the target charset. A repeated header reopens its block; a
// repeated setting (names compare without regard to case) or message key
// within a section is an error. Setting names are letters, digits and "_".
//
// In keys and texts a backslash escapes the next character: "\\", "\=",
// "\#", "\@", "\[" and "\ " (a blank that is kept at either end) stand for
// that character, "\n" and "\t" for a line break and a tab; any other
// escape is an error. The first unescaped "=" ends the key. Control bytes
// other than tab are refused.
#ifndef STORE_CATALOG_CATALOG_SOURCE_H_
#define STORE_CATALOG_CATALOG_SOURCE_H_

#include <cstdint>
#include <string>
#include <vector>

class CCatalogSource {
 public:
  // One name (setting name or message key) with its text and where it was
  // written ("file:line"), all UTF-8.
  struct Item {
    std::string name;
    std::string text;
    std::string where;
  };
  struct Section {
    std::string name;
    std::vector<Item> messages;
  };

  // Includes nest at most this deep, which also ends an include cycle.
  static constexpr int kMaxIncludeDepth = 8;

  // Reads the source and everything it includes. False with a message
  // ("file:line: what") on the first error; nothing is kept then.
  bool Load(const std::string& path, std::string* error);

  // The canonical name of the target locale ("ja.sjis").
  const std::string& locale_name() const { return locale_name_; }
  int32_t language_id() const { return language_id_; }
  // Whether a settings block appeared (even an empty one).
  bool has_settings() const { return has_settings_; }
  const std::vector<Item>& settings() const { return settings_; }
  const std::vector<Section>& sections() const { return sections_; }

 private:
  class Parser;

  std::string locale_name_;
  std::string charset_;
  int32_t language_id_ = -1;
  bool has_settings_ = false;
  std::vector<Item> settings_;
  std::vector<Section> sections_;
};

#endif  // STORE_CATALOG_CATALOG_SOURCE_H_
