/*
 * Prints two text reports on an open object database: a listing section by section, and a table of
 * bytes per class. Both read block words straight from the heap, take pages and ids from the
 * object table, and load objects by id to look inside them. The walks run under a guard that turns
 * a thrown error into a line of output, so one broken structure does not end the report. The
 * listing finds out what an object is by interface and dynamic cast, while the byte table writes
 * each object again into a string and measures it.
 */
#include "tools/odb_dump.h"

#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <string_view>

#include "platform/files/file_error.h"
#include "store/maps/object_map.h"
#include "store/maps/object_map_node.h"
#include "store/objects/object_database.h"
#include "store/objects/object_stream.h"
#include "store/objects/persistent_object.h"
#include "store/objects/store_object.h"
#include "store/objects/value.h"
#include "store/records/list.h"
#include "store/values/items.h"

namespace {

const char* TypeName(int32_t type) {
  switch (type) {
    case CValue::kNull: return "null";
    case CValue::kInt: return "int";
    case CValue::kDouble: return "double";
    case CValue::kText: return "text";
    case CValue::kTimeStamp: return "timestamp";
    case CValue::kDate: return "date";
    case CValue::kTime: return "time";
    case CValue::kDateTime: return "datetime";
    case CValue::kUString: return "wtext";
    default: return "?";
  }
}

// The text stands between the quotes as it is, with no escaping: an int whose text is 5 gives int
// "5". A type without a case in TypeName shows as "?".
std::string Describe(const CValue& value) {
  return std::string(TypeName(value.GetType())) + " \"" + value.AsText() + "\"";
}

// Runs `step`, printing the file error it raises instead of stopping.
template <class Step>
void Guarded(std::ostream& out, const char* what, Step step) {
  // Only file errors and int codes end here; others, such as std::bad_alloc, go on to the caller.
  // What the step wrote before the throw stays in the output, so the message can land in the
  // middle of a line.
  try {
    step();
  } catch (const platform::FileError& error) {
    out << "  ! " << what << ": " << platform::FileErrorText(error) << "\n";
  } catch (int code) {
    out << "  ! " << what << ": error " << code << "\n";
  }
}

void DumpHeader(CObjectDatabase& database, std::ostream& out) {
  CObjectHeap& heap = database.heap();
  out << "Header\n";
  Guarded(out, "header", [&] {
    // Bits 16 to 23 are printed as the mark and bits 24 to 31 as the generation: a word of
    // 0x02510000 gives mark 81, generation 2.
    const int32_t flags = heap.ReadWord(0);
    out << "  flag word " << flags << " (mark " << ((flags >> 16) & 0xff) << ", generation "
        << ((static_cast<uint32_t>(flags) >> 24) & 0xff) << ")\n";
  });
  out << "  commit count " << database.GetCommitCount() << "\n";
  out << "  first block " << heap.GetFirstBlock() << "\n";
  out << "  free list head " << heap.GetFreeHead() << "\n";
  out << "  file length " << heap.GetLength() << "\n";
}

void DumpBlocks(CObjectDatabase& database, std::ostream& out) {
  CObjectHeap& heap = database.heap();
  out << "Blocks\n";
  Guarded(out, "blocks", [&] {
    // Steps from block to block by size, not by links. A block has its size at p, its links at p +
    // 4 and p + 8, its payload from p + kHandleOffset, and after the payload a tag that repeats p.
    // The position is 64 bits wide, so adding a large size cannot overflow it.
    int64_t p = CObjectHeap::kHeaderSize;
    while (p + CObjectHeap::kBlockOverhead <= heap.GetLength()) {
      const int32_t size = heap.ReadWord(p);
      const int32_t prev = heap.ReadWord(p + 4);
      const int32_t next = heap.ReadWord(p + 8);
      out << "  " << p << " size " << size;
      if (prev == 0 && next == 0) {
        out << " used, handle " << p + CObjectHeap::kHandleOffset;
      } else {
        out << " free, prev " << prev << " next " << next;
      }
      // Must come before the tag is read and p moves on: a negative size could send the walk
      // backwards without end, and one too large would put the tag outside the file. A size of 0
      // passes, as the overhead alone still moves p forward.
      if (size < 0 || p + size + CObjectHeap::kBlockOverhead > heap.GetLength()) {
        out << " (size runs past the file)\n";
        return;
      }
      const int32_t tag = heap.ReadWord(p + CObjectHeap::kHandleOffset + size);
      out << (tag == p ? "" : " (bad tag " + std::to_string(tag) + ")") << "\n";
      p += size + CObjectHeap::kBlockOverhead;
    }
  });
}

void DumpFreeList(CObjectDatabase& database, std::ostream& out) {
  CObjectHeap& heap = database.heap();
  out << "Free list\n";
  Guarded(out, "free list", [&] {
    int64_t steps = 0;
    for (int32_t p = heap.GetFreeHead(); p > 0; p = heap.ReadWord(p + 8)) {
      // Every block takes at least kBlockOverhead bytes, so a longer list must repeat itself. With
      // a length of 1000 and an overhead of 16, for instance, 63 blocks are printed and the 64th
      // step reports the cycle.
      if (++steps > heap.GetLength() / CObjectHeap::kBlockOverhead + 1) {
        out << "  (cycle)\n";
        return;
      }
      out << "  " << p << " size " << heap.ReadWord(p) << " prev " << heap.ReadWord(p + 4)
          << " next " << heap.ReadWord(p + 8) << "\n";
    }
  });
}

void DumpTable(CObjectDatabase& database, std::ostream& out) {
  CObjectTable& table = database.table();
  out << "Table at " << database.heap().GetFirstBlock() << ": " << table.GetCount()
      << " objects, highest id " << table.GetHighestId() << ", root page "
      << table.GetRootHandle() << ", level " << table.GetRootLevel() << "\n";
  Guarded(out, "table pages", [&] {
    table.ForEachPage([&](int32_t handle, int32_t level, int32_t live) {
      out << "  page " << handle << " level " << level << " entries " << live << "\n";
    });
  });
}

// Declared ahead because DumpStoreObject calls it. The default indent belongs here alone; C++ does
// not allow the definition to repeat it.
void DumpItems(CItems& items, std::ostream& out, const char* indent = "    ");

void DumpStoreObject(CStoreObject& object, std::ostream& out) {
  CPropertyList& properties = object.properties();
  for (int32_t i = 0; i < properties.GetCount(); ++i) {
    const CNameValuePair* pair = properties.GetAt(i);
    out << "    property " << pair->name << " = " << Describe(pair->value) << "\n";
  }
  for (auto& entry : object.objects().entries()) {
    // Null means the child is a separate object, known here only by its id; it gets its own entry
    // when the table walk reaches it.
    CPersistentObject* inside = entry->GetEmbedded();
    if (!inside) {
      out << "    child " << entry->name << " -> " << entry->GetObjectId() << "\n";
      continue;
    }
    // Kept inside the record: its values follow its line.
    out << "    child " << entry->name << " -> inside " << inside->GetClassName() << "\n";
    if (auto* items = dynamic_cast<CItems*>(inside)) DumpItems(*items, out, "      ");
  }
  for (auto& entry : object.relations().entries()) {
    out << "    relation " << entry->name << " -> " << entry->GetObjectId() << " partner "
        << entry->partner_name << " kind " << entry->kind;
    if (entry->key.GetType() != CValue::kNull) out << " key " << Describe(entry->key);
    out << "\n";
  }
}

void DumpMapNode(CObjectMapNode& node, std::ostream& out) {
  out << "    node level " << node.GetLevel() << ", " << node.GetEntryCount() << " entries\n";
  // Entries are not followed down the tree. A node is printed when the table walk loads it as an
  // object, so the tree is pieced together by looking up the child ids.
  for (int32_t i = 0; i < node.GetEntryCount(); ++i) {
    CObjectRef* entry = node.GetEntry(i);
    out << "      " << (node.IsLeaf() ? "member " : "child ") << entry->GetObjectId() << " key \""
        << node.DescribeKey(entry) << "\"\n";
  }
}

void DumpList(CList& list, std::ostream& out) {
  out << "    list count " << list.GetCount() << "\n";
  for (int32_t i = 0; i < list.GetCount(); ++i) out << "      member " << list.GetIdAt(i) << "\n";
}

// An "Items" collection's values, each in a property's form, so that lists
// of ids (an event's participants and facilities) can be read.
void DumpItems(CItems& items, std::ostream& out, const char* indent) {
  for (int32_t i = 0; i < items.GetCount(); ++i) {
    out << indent << "value " << Describe(items.GetAt(i)) << "\n";
  }
}

void DumpObjects(CObjectDatabase& database, std::ostream& out) {
  out << "Objects\n";
  Guarded(out, "objects", [&] {
    // Two guards are nested here: the inner one keeps a record that fails to load from ending the
    // walk, the outer one catches a failure of the table walk itself.
    database.table().ForEach([&](int32_t id, int32_t handle) {
      // The line is left open on purpose: the class, "cannot be loaded" or the guard's message
      // completes it.
      out << "  object " << id << " handle " << handle;
      Guarded(out, "record", [&] {
        CPersistentObject* object = database.LoadObject(id);
        if (!object) {
          out << " (cannot be loaded)\n";
          return;
        }
        out << " class " << object->GetClassName() << " capacity " << object->GetCapacity()
            << "\n";
        // The cast relies on kInterfaceNamedLists standing for CStoreObject; a different pairing
        // would compile and misread the object. Null means the object has no named lists. The
        // tests below do not exclude one another, so an object may print several parts.
        auto* store_object =
            static_cast<CStoreObject*>(object->GetInterface(kInterfaceNamedLists));
        if (store_object) DumpStoreObject(*store_object, out);
        if (auto* map = dynamic_cast<CObjectMap*>(object)) {
          out << "    map count " << map->GetCount() << " root " << map->GetRootId() << "\n";
        }
        if (auto* node = dynamic_cast<CObjectMapNode*>(object)) DumpMapNode(*node, out);
        if (auto* list = dynamic_cast<CList*>(object)) DumpList(*list, out);
        if (auto* items = dynamic_cast<CItems*>(object)) DumpItems(*items, out);
      });
    });
  });
}

// Where a class's bytes go, summed over its objects.
struct ClassSpace {
  int64_t objects = 0;
  int64_t blocks = 0;      // block payloads with their heads and tags
  int64_t capacities = 0;  // the records' capacities (what the blocks hold)
  int64_t records = 0;     // the records as a commit writes them now
  // Already contained in records, not an addition to it.
  int64_t class_names = 0;
  int64_t property_names = 0;
  // This and the next two are numbers of entries, not bytes; they are printed per class but left
  // out of the "all" line.
  int64_t properties = 0;
  int64_t children = 0;
  int64_t relations = 0;
  int64_t inside = 0;  // children kept inside the records
};

// The bytes a name takes in a record written now: a class name after the
// record's name word, or a property's name.
int64_t NameBytes(std::string_view name, bool class_name) {
  // Measures by writing into a scratch string. The two stream settings must match those
  // SummarizeSpace uses for the body, or names and records would be measured in different forms.
  std::string bytes;
  CObjectStream stream(&bytes);
  stream.set_compact(true);
  stream.set_coded_names(true);
  // A class name with a place of 0 or more costs only that number as WriteCount writes it; a
  // negative place means the name is spelled out. Its length word is not counted here, since the
  // 12 bytes added in SummarizeSpace cover it.
  const int32_t place = CObjectStream::StoredNamePlace(name);
  if (class_name && place >= 0) {
    stream.WriteCount(place);
  } else if (class_name) {
    return static_cast<int64_t>(name.size());
  } else {
    stream.WriteName(name);
  }
  return static_cast<int64_t>(bytes.size());
}

// A block's bytes in the file: its payload and its overhead.
int64_t BlockBytes(CObjectHeap& heap, int32_t handle) {
  // A handle points at the payload, so the size word lies kHandleOffset before it. Callers must
  // rule out handles of 0 or less, which would put the read before the file's start.
  return static_cast<int64_t>(heap.ReadWord(handle - CObjectHeap::kHandleOffset)) +
         CObjectHeap::kBlockOverhead;
}

}  // namespace

void SummarizeSpace(CObjectDatabase& database, std::ostream& out) {
  CObjectHeap& heap = database.heap();
  std::map<std::string, ClassSpace> classes;
  ClassSpace all;
  // A damaged file shows what could be read, and where the reading stopped.
  Guarded(out, "objects", [&] {
    // One guard covers the whole walk, unlike DumpObjects with its guard per record: after an
    // error the sums hold only what was added before it.
    database.table().ForEach([&](int32_t id, int32_t handle) {
      if (handle <= 0) return;
      CPersistentObject* object = database.LoadObject(id);
      if (!object) return;
      ClassSpace& space = classes[std::string(object->GetClassName())];
      ++space.objects;
      space.blocks += BlockBytes(heap, handle);
      space.capacities += object->GetCapacity();
      // Capacity, id, the class name's length word, the name, the body.
      const int64_t class_name = NameBytes(object->GetClassName(), true);
      std::string record;
      CObjectStream stream(&record);
      stream.set_compact(true);
      stream.set_coded_names(true);
      // Nothing goes to the file. The object is written in the form set above, so the result can
      // differ from the bytes stored now.
      object->Write(stream);
      // For example, a class name spelled out in 9 bytes with a body of 80 makes 12 + 9 + 80 =
      // 101.
      space.records += 12 + class_name + static_cast<int64_t>(record.size());
      space.class_names += class_name;
      auto* store_object = static_cast<CStoreObject*>(object->GetInterface(kInterfaceNamedLists));
      if (store_object) {
        CPropertyList& properties = store_object->properties();
        for (int32_t i = 0; i < properties.GetCount(); ++i) {
          space.property_names += NameBytes(properties.GetAt(i)->name, false);
        }
        space.properties += properties.GetCount();
        space.children += static_cast<int64_t>(store_object->objects().entries().size());
        for (auto& entry : store_object->objects().entries()) {
          if (entry->GetEmbedded()) ++space.inside;
        }
        space.relations += static_cast<int64_t>(store_object->relations().entries().size());
      }
    });
  });
  int64_t table_pages = 0;
  int64_t table_bytes = 0;
  Guarded(out, "table pages", [&] {
    database.table().ForEachPage([&](int32_t handle, int32_t, int32_t) {
      if (handle <= 0) return;
      ++table_pages;
      table_bytes += BlockBytes(heap, handle);
    });
  });
  int64_t free_blocks = 0;
  int64_t free_bytes = 0;
  Guarded(out, "free list", [&] {
    // Bounded like DumpFreeList, but a cycle ends the count without a message.
    for (int32_t p = heap.GetFreeHead();
         p > 0 && free_blocks <= heap.GetLength() / CObjectHeap::kBlockOverhead;
         p = heap.ReadWord(p + 8)) {
      ++free_blocks;
      free_bytes += static_cast<int64_t>(heap.ReadWord(p)) + CObjectHeap::kBlockOverhead;
    }
  });
  out << "file " << heap.GetLength() << " bytes\n";
  out << "class objects blocks capacities records class-names property-names properties "
         "children relations\n";
  for (const auto& [name, space] : classes) {
    out << name << " " << space.objects << " " << space.blocks << " " << space.capacities << " "
        << space.records << " " << space.class_names << " " << space.property_names << " "
        << space.properties << " "
        << space.children << " " << space.relations << "\n";
    all.objects += space.objects;
    all.blocks += space.blocks;
    all.capacities += space.capacities;
    all.records += space.records;
    all.class_names += space.class_names;
    all.property_names += space.property_names;
    all.inside += space.inside;
  }
  out << "all " << all.objects << " " << all.blocks << " " << all.capacities << " "
      << all.records << " " << all.class_names << " " << all.property_names << "\n";
  out << "block heads and tags " << all.objects * CObjectHeap::kBlockOverhead << "\n";
  // What remains of the blocks after capacities and overhead: a payload of 120 holding a capacity
  // of 100, with an overhead of 16, gives 136 - 100 - 16 = 20.
  out << "blocks past their capacities "
      << all.blocks - all.capacities - all.objects * CObjectHeap::kBlockOverhead << "\n";
  // A sum over all objects, so a record that would now be written larger than its capacity lowers
  // it, and the figure can be negative.
  out << "capacities past their records " << all.capacities - all.records << "\n";
  out << "children inside their records " << all.inside << "\n";
  out << "table pages " << table_pages << " " << table_bytes << " bytes\n";
  out << "free blocks " << free_blocks << " " << free_bytes << " bytes\n";
}

// Goes from raw to interpreted: header, blocks and free list need only the heap, the later
// sections need the table and loadable objects. What the first sections show can therefore explain
// errors in the last.
void DumpDatabase(CObjectDatabase& database, std::ostream& out) {
  out << "Database " << database.GetPath() << "\n";
  DumpHeader(database, out);
  DumpBlocks(database, out);
  DumpFreeList(database, out);
  DumpTable(database, out);
  DumpObjects(database, out);
}
