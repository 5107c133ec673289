// CMimeTypeObject: the root object's "MIME": a content type that a page
// sets from a file name ("FileName") and reads back as "Type", "MainType",
// "SubType" and "Ext" (null while no type is set).
#ifndef FRAMEWORK_REQUEST_MIME_TYPE_OBJECT_H_
#define FRAMEWORK_REQUEST_MIME_TYPE_OBJECT_H_

#include "framework/formats/mime_type.h"
#include "store/objects/script_object.h"
#include "store/objects/value.h"

class CMimeTypeObject : public CScriptObject {
 public:
  const CValue& GetProperty(const char* name) override;
  void SetProperty(const char* name, const CValue& value) override;

 private:
  CMimeType type_;
  CValue value_;
};

#endif  // FRAMEWORK_REQUEST_MIME_TYPE_OBJECT_H_
