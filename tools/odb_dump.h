// A readable dump of an object database file: the header, every block of
// the heap, the free list, the object table with its pages, and every
// object with its record (id, class, handle, capacity) and, for generic
// objects, its properties, children and relations.
//
// The walks are bounded and every object is dumped on its own, so a damaged
// file still shows as much as can be read; what cannot be read is reported
// in place with its file-error cause.
#ifndef TOOLS_ODB_DUMP_H_
#define TOOLS_ODB_DUMP_H_

#include <ostream>

class CObjectDatabase;

// `database` must be open.
void DumpDatabase(CObjectDatabase& database, std::ostream& out);
// Where the file's bytes go: per class its objects, their blocks (with
// heads and tags), their records' capacities, and the bytes of class and
// property names inside them; the table's pages and the free blocks.
void SummarizeSpace(CObjectDatabase& database, std::ostream& out);

#endif  // TOOLS_ODB_DUMP_H_
