// CScriptObject: the interface of everything a page template can reach.
//
// A template reaches an object only by name: it reads or sets a property,
// fetches, sets or removes a named child object, or invokes a named method
// with a list of argument values. Every object of the system that templates
// see derives from this class and overrides what it supports, comparing
// names without regard to ASCII case. The base answers every name with
// nothing: GetProperty and Invoke give CValue::Null, GetObject gives null,
// setters do nothing, SetObject and RemoveObject answer 0.
//
// Results are references to values the callee keeps (its own member, a
// shared value or CValue::Result); a caller that keeps a result past the
// next call copies it. GetInterface hands out other interfaces of the same
// object by kind (see ScriptInterfaceKind); the pointer it gives must be
// converted back to exactly the interface type of that kind.
#ifndef STORE_OBJECTS_SCRIPT_OBJECT_H_
#define STORE_OBJECTS_SCRIPT_OBJECT_H_

#include <cstdint>
#include <string>

#include "store/base/store_errors.h"

struct CDate;
class CDateTime;
struct CTimeOfDay;
class CUString;
class CValue;
class CValueCollection;

// The interface kinds that GetInterface answers.
enum ScriptInterfaceKind : int32_t {
  kInterfaceStoredObject = 1,     // the persistent object itself
  kInterfaceNamedLists = 2,       // the named lists of a generic stored object
  kInterfaceValueCollection = 3,  // CValueCollection
  kInterfaceRecord = 4,           // the numbered fields of a record
  kInterfaceObjectCollection = 5, // CObjectCollection
  kInterfaceRelation = 6,         // the relation interface
  kInterfaceMapIndex = 7,         // the map index
  kInterfaceDateMapIndex = 8,     // the map index of the schedule's date maps
};

class CScriptObject {
 public:
  CScriptObject() = default;
  CScriptObject(const CScriptObject&) = delete;
  CScriptObject& operator=(const CScriptObject&) = delete;
  virtual ~CScriptObject();

  virtual void* GetInterface(int32_t kind);
  virtual int32_t GetId();
  virtual const CValue& GetProperty(const char* name);
  // Typed setters: a class that keeps properties stores each as the value
  // kind of its argument (texts as wide text in the current locale's
  // encoding, a CDateTime as a date-time, and so on).
  virtual void SetPropertyChars(const char* name, const char* text, int32_t length);
  virtual void SetPropertyDateTime(const char* name, const CDateTime& value);
  virtual void SetPropertyTime(const char* name, const CTimeOfDay& value);
  virtual void SetPropertyDate(const char* name, const CDate& value);
  virtual void SetPropertyTimeStamp(const char* name, int32_t seconds);
  virtual void SetPropertyDouble(const char* name, double value);
  virtual void SetPropertyInt(const char* name, int32_t value);
  virtual void SetPropertyUString(const char* name, const CUString& value);
  virtual void SetPropertyUTF16(const char* name, const char16_t* value);
  virtual void SetPropertyCString(const char* name, const std::string& value);
  virtual void SetPropertyText(const char* name, const char* value);
  virtual void SetProperty(const char* name, const CValue& value);
  virtual void ResetProperty(const char* name);
  virtual CScriptObject* GetObject(const char* name);
  // Non-zero on success.
  virtual int32_t SetObject(const char* name, CScriptObject* object);
  // Non-zero when removed.
  virtual int32_t RemoveObject(const char* name);
  // The arguments are read with GetCount and Item (0-based); a missing one
  // reads as CValue::Null. A handler whose arguments do not fit throws 301.
  virtual const CValue& Invoke(const char* name, CValueCollection* arguments);
};

// ASCII case-insensitive equality of two names, as every override compares.
// A lookup compares the name asked for with each name an object knows, and
// nearly all of them differ in the first byte: that test is inline.
inline char FoldNameByte(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; }
bool NameEqualsAfterFirst(const char* a, const char* b);
inline bool NameEquals(const char* a, const char* b) {
  if (a == nullptr || b == nullptr) return a == b;
  if (FoldNameByte(*a) != FoldNameByte(*b)) return false;
  return *a == '\0' || NameEqualsAfterFirst(a + 1, b + 1);
}

#endif  // STORE_OBJECTS_SCRIPT_OBJECT_H_
