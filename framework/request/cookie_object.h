// CCookieObject: the "System" object "Cookie". Reading a property reads the
// request cookie of that name as a value text ("12" is the integer 12, a
// missing cookie the empty text); setting one writes a Set-Cookie line, but
// only while the response header has not been written.
#ifndef FRAMEWORK_REQUEST_COOKIE_OBJECT_H_
#define FRAMEWORK_REQUEST_COOKIE_OBJECT_H_

#include "store/objects/script_object.h"
#include "store/objects/value.h"

class CRequestContext;

class CCookieObject : public CScriptObject {
 public:
  // `root`, whose request's cookies it reads, must outlive the object.
  explicit CCookieObject(const CRequestContext& root) : root_(root) {}

  const CValue& GetProperty(const char* name) override;
  void SetProperty(const char* name, const CValue& value) override;

 private:
  const CRequestContext& root_;
  CValue value_;
};

#endif  // FRAMEWORK_REQUEST_COOKIE_OBJECT_H_
