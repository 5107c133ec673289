/*
 * Keeps one content type, derived from a file name, and answers its parts as texts; nothing can be
 * read until "FileName" has been set.
 */
#include "framework/request/mime_type_object.h"

#include <string>

const CValue& CMimeTypeObject::GetProperty(const char* name) {
  if (type_.set == 0) return CValue::Null;
  std::string text;
  if (NameEquals(name, "Type")) {
    text = type_.main_type + "/" + type_.subtype;
  } else if (NameEquals(name, "MainType")) {
    text = type_.main_type;
  } else if (NameEquals(name, "SubType")) {
    text = type_.subtype;
  } else if (NameEquals(name, "Ext")) {
    text = type_.extension;
  } else {
    return CValue::Null;
  }
  value_.SetText(text.c_str());
  return value_;
}

void CMimeTypeObject::SetProperty(const char* name, const CValue& value) {
  // The only writable name; the type and its parts cannot be set directly.
  if (NameEquals(name, "FileName")) type_.FromFileName(value.AsText());
}
