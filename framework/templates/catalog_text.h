// CCatalogTexts: replaces the catalog texts of one template line by their
// translations.
//
// A catalog text is "$" followed by a double quote, the message key and a
// closing quote (a backslash escapes the byte after it; without a closing
// quote the key runs to the end of the line). The whole construct is
// replaced in the line by the current locale's message for the key, looked
// up in the page's section of the catalog.
//
// The line grows as translations need, so no translation is ever cut. A
// translation may itself hold catalog texts, which the caller translates in
// turn; to make sure a line always ends, a line that has grown past a
// megabyte or has had 4096 translations gets the keys themselves from then
// on, and a key is always shorter than the construct it replaces.
#ifndef FRAMEWORK_TEMPLATES_CATALOG_TEXT_H_
#define FRAMEWORK_TEMPLATES_CATALOG_TEXT_H_

#include <cstddef>
#include <cstdint>
#include <string>

class CCatalogTexts {
 public:
  static constexpr size_t kMaxLineLength = 1 << 20;
  static constexpr int32_t kMaxTranslations = 4096;

  // The section is the page name; it must outlive this object.
  explicit CCatalogTexts(const char* section) : section_(section) {}

  // Whether a catalog text starts at `pos`.
  static bool StartsAt(const std::string& line, size_t pos) {
    return pos + 1 < line.size() && line[pos] == '$' && line[pos + 1] == '"';
  }

  // Replaces the catalog text that starts at `pos` (StartsAt is true) by its
  // translation; the rest of the line moves accordingly.
  void ReplaceAt(std::string& line, size_t pos);
  // Replaces every catalog text from `from` on, left to right, the
  // translations scanned again as the line goes on.
  void ReplaceAllFrom(std::string& line, size_t from);

  // The key of a catalog text whose key bytes start at `begin`: the escapes
  // \" and then \\ resolved. `*end` becomes the position after the closing
  // quote, or the end of the line when there is none.
  static std::string ReadKey(const std::string& line, size_t begin, size_t* end);

 private:
  const char* section_;
  int32_t translations_ = 0;
};

#endif  // FRAMEWORK_TEMPLATES_CATALOG_TEXT_H_
