// CEnvObject: the "System" object "Env": the CGI environment, the browser
// tests, the document root and the program directory. "QUERY_STRING" and
// "HTTP_REFERER" come with "<", ">" and '"' escaped, as pages print them
// into markup; "All" lists the whole environment.
#ifndef FRAMEWORK_REQUEST_ENV_OBJECT_H_
#define FRAMEWORK_REQUEST_ENV_OBJECT_H_

#include "store/objects/script_object.h"
#include "store/objects/value.h"

class CFilePaths;
class CRequestContext;

class CEnvObject : public CScriptObject {
 public:
  // `paths` (the request's, whose program directory "Dir" answers) and
  // `root`, whose request it reads, must outlive the object.
  CEnvObject(const CFilePaths& paths, const CRequestContext& root) : paths_(paths), root_(root) {}

  const CValue& GetProperty(const char* name) override;

 private:
  const CFilePaths& paths_;
  const CRequestContext& root_;
  CValue value_;
};

#endif  // FRAMEWORK_REQUEST_ENV_OBJECT_H_
