// CEnvObject: the "System" object "Env": the CGI environment, the browser
// tests, the document root and the program directory. "QUERY_STRING" and
// "HTTP_REFERER" come with "<", ">" and '"' escaped, as pages print them
// into markup; "All" lists the whole environment.
#ifndef FRAMEWORK_REQUEST_ENV_OBJECT_H_
#define FRAMEWORK_REQUEST_ENV_OBJECT_H_

#include "store/objects/script_object.h"
#include "store/objects/value.h"

class CFilePaths;

class CEnvObject : public CScriptObject {
 public:
  // `paths` (the request's, whose program directory "Dir" answers) must
  // outlive the object.
  explicit CEnvObject(const CFilePaths& paths) : paths_(paths) {}

  const CValue& GetProperty(const char* name) override;

 private:
  const CFilePaths& paths_;
  CValue value_;
};

#endif  // FRAMEWORK_REQUEST_ENV_OBJECT_H_
