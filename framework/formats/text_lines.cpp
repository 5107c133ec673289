/*
 * Splits a text at its line feeds and fills a collection with the lines that are not empty,
 * replacing what it held.
 */
#include "framework/formats/text_lines.h"

#include <cstring>
#include <string>

#include "store/objects/value.h"
#include "store/values/value_collection.h"

void AddTextLinesToList(CValueCollection* list, const char* text) {
  list->RemoveAll();
  if (text == nullptr) return;
  CValue line;
  const char* begin = text;
  for (const char* end = std::strchr(begin, '\n'); end != nullptr;
       begin = end + 1, end = std::strchr(begin, '\n')) {
    // The test for end > begin keeps end[-1] from reaching before the line; for a bare "\r\n" stop
    // equals begin and the line is skipped.
    const char* stop = end > begin && end[-1] == '\r' ? end - 1 : end;
    if (stop == begin) continue;
    line.SetText(std::string(begin, stop).c_str());
    list->Add(line);
  }
  if (*begin == '\0') return;
  line.SetText(begin);
  list->Add(line);
}

void AddLinesToList(CValueCollection* list, const CValue& value) {
  std::string text = value.AsText();  // the list may hold the value itself
  AddTextLinesToList(list, text.c_str());
}
