// CPersistentObject: a scriptable object that lives in an object database.
//
// It knows its database, its object id (0 until inserted), the block that
// holds its latest record and that block's capacity, and whether it changed
// since the last commit. A change puts it once on the database's dirty list
// (SetModified), and the next commit writes it there in the order of first
// changes. Every class has a class name, stored in each of its records, and
// writes and reads its own stored form through an object stream.
//
// Ownership: the database owns every persistent object it created or
// loaded and decides when it is destroyed (delete, unload, close, reload);
// callers never delete one and keep pointers only while the database stays
// open and unreloaded. An object kept inside its owner's record (embedded:
// no id, no block, no table entry of its own) belongs to that owner, is
// destroyed with it, and a change of it is a change of the owner.
#ifndef STORE_OBJECTS_PERSISTENT_OBJECT_H_
#define STORE_OBJECTS_PERSISTENT_OBJECT_H_

#include <cstddef>
#include <cstdint>
#include <iterator>

#include "store/base/small_blocks.h"
#include "store/objects/script_object.h"

class CObjectDatabase;
class CObjectMapNode;
class CObjectStream;

class CPersistentObject : public CScriptObject {
 public:
  STORE_SMALL_BLOCK_ALLOCATED

  // Records above 64 MiB are refused (error 5).
  static constexpr int32_t kMaxStoredSize = 67108864;
  // The smallest capacity a commit gives a record; up to twice the first
  // doubling capacities step by 4 bytes, then by an eighth of a doubling.
  static constexpr int32_t kMinCapacity = 16;
  static constexpr int32_t kFirstDoubling = 64;

  explicit CPersistentObject(CObjectDatabase* database);
  ~CPersistentObject() override;

  // Kind 1 (stored object) is the object itself.
  void* GetInterface(int32_t kind) override;
  int32_t GetId() override { return id_; }

  virtual const char* GetClassName() = 0;
  // Gives a new object an id in its database and puts it on the dirty list.
  // An object that already has an id, or belongs to another database, gets
  // none and is only marked changed anew.
  virtual void Insert();
  // Deletes the object from its database: the instance is destroyed and its
  // block freed at the next commit. False for an object without an id.
  virtual bool Delete();
  // Stored and unchanged.
  virtual bool IsClean();
  // Drops a clean object from memory; it is read again on the next load.
  virtual bool Unload();
  // Whether CObjectDatabase::Stow may make this changed object a record in
  // memory: only a class whose stored form is all it holds, and only while
  // nothing walks it.
  virtual bool IsStowable() { return false; }
  virtual void Read(CObjectStream& stream) = 0;
  virtual void Write(CObjectStream& stream) = 0;
  // Bytes of the whole record: the base answers the record header.
  virtual int32_t SerializedSize();
  // The object as a node of a map, or null: a map checks every link it
  // follows, an insert two or three times, and this is cheaper than a
  // dynamic_cast.
  virtual CObjectMapNode* AsMapNode() { return nullptr; }
  // Whether an owner's record may keep this object inside it: a class whose
  // stored form is all it holds and that nothing else refers to by id.
  virtual bool IsEmbeddable() { return false; }
  // Called on every changed object before a commit sizes and writes it.
  virtual void PrepareForStore() {}

  bool IsEmbedded() const { return list_ == ListKind::kEmbedded; }
  // The record that keeps this object inside it, or null.
  CPersistentObject* GetEmbeddingOwner() const { return IsEmbedded() ? list_prev_ : nullptr; }
  // Marks an object on no list as kept inside `owner`'s record (a record
  // reading its embedded children); CObjectDatabase::Embed takes a listed one.
  void SetEmbeddingOwner(CPersistentObject* owner);
  // The owner's record was just made with this object inside it.
  void StoredWithOwner() { changed_ = false; }

  void SetModified();
  // 12 + the length of the class name.
  int32_t GetHeaderSize();
  // Sizes the record before a commit: the capacity becomes the smallest of
  // 64, 128, 256, ... that holds it. Throws error 5 above 64 MiB.
  void SizeForStore();

  CObjectDatabase* GetDatabase() const { return database_; }
  int32_t GetBlock() const { return block_; }
  int32_t GetCapacity() const { return capacity_; }
  bool IsModified() const { return changed_; }

 private:
  friend class CObjectDatabase;
  // kEmbedded: on no list; list_prev_ is the owner.
  enum class ListKind : uint8_t { kNone, kLiveNew, kDirty, kEmbedded };

  CObjectDatabase* const database_;
  int32_t id_ = 0;
  int32_t block_ = 0;
  int32_t capacity_ = 0;
  ListKind list_ = ListKind::kNone;
  bool changed_ = false;
  // Neighbours on the database's list named by list_.
  CPersistentObject* list_prev_ = nullptr;
  CPersistentObject* list_next_ = nullptr;

  friend class CPersistentObjectList;
};

// A list of persistent objects in the order they were put on it, linked
// through the objects themselves: an object is on at most one list at a
// time, and putting it on or taking it off allocates nothing. Walks see
// objects appended during the walk; an object must not be taken off while a
// walk stands on it.
class CPersistentObjectList {
 public:
  class Iterator {
   public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = CPersistentObject*;
    using difference_type = std::ptrdiff_t;
    using pointer = CPersistentObject* const*;
    using reference = CPersistentObject* const&;

    Iterator() = default;
    explicit Iterator(CPersistentObject* object) : object_(object) {}
    reference operator*() const { return object_; }
    Iterator& operator++() {
      object_ = object_->list_next_;
      return *this;
    }
    Iterator operator++(int) {
      Iterator before = *this;
      ++*this;
      return before;
    }
    bool operator==(const Iterator& other) const = default;

   private:
    CPersistentObject* object_ = nullptr;
  };

  CPersistentObjectList() = default;
  CPersistentObjectList(const CPersistentObjectList&) = delete;
  CPersistentObjectList& operator=(const CPersistentObjectList&) = delete;
  // Takes every object over, in order; the other list is left empty.
  CPersistentObjectList(CPersistentObjectList&& other) noexcept;
  ~CPersistentObjectList() { clear(); }

  Iterator begin() const { return Iterator(head_); }
  Iterator end() const { return Iterator(); }
  CPersistentObject* front() const { return head_; }
  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }

  // The object must be on no list.
  void push_back(CPersistentObject* object);
  // The object must be on this list.
  void erase(CPersistentObject* object);
  // Unlinks every object, which is then on no list (the objects are not
  // destroyed).
  void clear();
  // Unlinks the first object, which is then on no list; nothing when empty.
  void pop_front();

 private:
  CPersistentObject* head_ = nullptr;
  CPersistentObject* tail_ = nullptr;
  size_t size_ = 0;
};

// The capacity of a record of `size` bytes; error 5 above 64 MiB.
int32_t CapacityForSize(int32_t size);

#endif  // STORE_OBJECTS_PERSISTENT_OBJECT_H_
