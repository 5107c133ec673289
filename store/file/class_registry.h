// The class registry: one factory per persistent class, found by the class
// name that every record of the class carries.
//
// Factories register themselves from static initialisers before main runs
// (TClassFactory does it in its constructor); the registry is a
// function-local static, so it exists before the first registration
// whatever the order of initialisation. Lookups compare names exactly, byte
// for byte, and the first factory registered under a name wins. After start
// up the registry is only read.
#ifndef STORE_FILE_CLASS_REGISTRY_H_
#define STORE_FILE_CLASS_REGISTRY_H_

#include <cstdint>
#include <new>

class CObjectDatabase;
class CPersistentObject;

class CClassFactory {
 public:
  virtual ~CClassFactory() = default;
  // A new instance bound to the database, or nullptr when memory runs out.
  virtual CPersistentObject* Create(CObjectDatabase* database) = 0;
  virtual const char* GetClassName() const = 0;
};

// Appends the factory of the class of that name (its GetClassName); duplicate
// names are not checked.
void RegisterClassFactory(CClassFactory* factory, const char* class_name);

// A new object of the class registered first under exactly this name, bound
// to the database but not yet known to it; nullptr when no class has the
// name.
CPersistentObject* CreateObjectByClassName(CObjectDatabase* database, const char* class_name);
// The same for a name that a record codes by its place in a fixed list of
// names (`place` >= 0 stands for that name alone): the class found for a
// place is kept for the next record of that place, since registrations
// only ever add classes after the first of a name.
CPersistentObject* CreateObjectByNamePlace(CObjectDatabase* database, const char* class_name,
                                           int32_t place);

// The factory of class T, registered when it is constructed. Each class
// defines one as a static in its own source file:
//   static TClassFactory<CStoreObject> factory("Object");
template <class T>
class TClassFactory : public CClassFactory {
 public:
  explicit TClassFactory(const char* class_name) : class_name_(class_name) {
    RegisterClassFactory(this, class_name);
  }
  CPersistentObject* Create(CObjectDatabase* database) override {
    return new (std::nothrow) T(database);
  }
  const char* GetClassName() const override { return class_name_; }

 private:
  const char* class_name_;
};

#endif  // STORE_FILE_CLASS_REGISTRY_H_
