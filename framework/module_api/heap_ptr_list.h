// CHeapPtrList and CHeapRecordList: pointer lists that own plain records
// allocated with new. Destroying a list, or RemoveAll, deletes every
// record; the schedule and the device sync service keep their small
// records in them.
#ifndef FRAMEWORK_MODULE_API_HEAP_PTR_LIST_H_
#define FRAMEWORK_MODULE_API_HEAP_PTR_LIST_H_

#include "store/base/owning_ptr_list.h"

template <typename T>
class CHeapPtrList : public COwningPtrList<T> {};

template <typename T>
class CHeapRecordList : public COwningPtrList<T> {};

#endif  // FRAMEWORK_MODULE_API_HEAP_PTR_LIST_H_
