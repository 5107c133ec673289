// CArgsObject: the "Args" object through which a template walks the
// request parameters. Enumerating it starts at the head of the request
// parameter list; each step makes the next parameter current and hands out
// the Args object itself, whose "Name" and "Value" are then those of the
// current parameter. Parameters appended during the walk are reached too.
#ifndef FRAMEWORK_REQUEST_ARGS_OBJECT_H_
#define FRAMEWORK_REQUEST_ARGS_OBJECT_H_

#include <cstdint>

#include "store/objects/object_collection.h"
#include "store/objects/script_object.h"

struct CNameValuePair;

class CArgsObject : public CScriptObject, public CObjectCollection {
 public:
  using CObjectCollection::RemoveObject;
  using CScriptObject::RemoveObject;

  CArgsObject();

  // Kind 5: the collection; nothing for any other kind.
  void* GetInterface(int32_t kind) override;
  // "Name": the current parameter's name as text (in CValue::Result);
  // "Value": its value; anything else, or no current parameter: null.
  const CValue& GetProperty(const char* name) override;

  int32_t GetCount() override;
  bool IsEmpty() override { return GetCount() == 0; }
  // Restarts at the head with no current parameter.
  CObjectEnumerator* GetEnumerator() override;

  bool HasNext() const;
  // Makes the parameter at the position current, moves on, returns itself.
  CArgsObject* Next();

 private:
  class Enumerator : public CObjectEnumerator {
   public:
    explicit Enumerator(CArgsObject& args) : args_(args) {}
    bool HasNext() override { return args_.HasNext(); }
    CScriptObject* Next() override { return args_.Next(); }

   private:
    CArgsObject& args_;
  };

  int32_t position_ = 0;
  CNameValuePair* current_ = nullptr;
  Enumerator enumerator_;
};

#endif  // FRAMEWORK_REQUEST_ARGS_OBJECT_H_
