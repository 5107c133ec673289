// Filling a value collection from the lines of a text: a menu typed into a
// text area, the choices of a form item, a template's "$list.Set $text".
#ifndef FRAMEWORK_FORMATS_TEXT_LINES_H_
#define FRAMEWORK_FORMATS_TEXT_LINES_H_

class CValue;
class CValueCollection;

// Empties the collection, then adds each non-empty line of the text as wide
// text, in order. Lines end at a line feed, and a carriage return right
// before it is dropped; the text after the last line feed is added as it
// stands when it is not empty.
void AddTextLinesToList(CValueCollection* list, const char* text);
// AddTextLinesToList with the value's text.
void AddLinesToList(CValueCollection* list, const CValue& value);

#endif  // FRAMEWORK_FORMATS_TEXT_LINES_H_
