/*
 * Checks the list's two ends, the reversed walk and the answers of an empty list.
 */
#include "framework/module_api/iterable_list.h"

#include <gtest/gtest.h>

#include <vector>

#include "store/objects/script_object.h"

namespace {

TEST(IterableListTest, EndsAndReverseWalk) {
  CIterableList list;
  CScriptObject a;
  CScriptObject b;
  CScriptObject c;
  EXPECT_EQ(list.RemoveHead(), 0);
  EXPECT_EQ(list.GetHead(), nullptr);
  list.AddTail(&b);
  // b, then a before it, then c behind gives a, b, c, so the reversed walk must yield c, b, a.
  list.Add(&a);  // at the head
  list.AddTail(&c);
  EXPECT_EQ(list.GetHead(), &a);
  EXPECT_EQ(list.GetTail(), &c);
  list.SetReverse(1);
  std::vector<CScriptObject*> walked;
  CObjectEnumerator* walk = list.GetEnumerator();
  while (walk->HasNext()) walked.push_back(walk->Next());
  EXPECT_EQ(walked, (std::vector<CScriptObject*>{&c, &b, &a}));
  // The walk now stands at -1, where Next must throw rather than read.
  EXPECT_THROW(walk->Next(), int);
  EXPECT_EQ(list.GetInterface(kInterfaceValueCollection), nullptr);
  list.RemoveAll();
  EXPECT_TRUE(list.IsEmpty());
}

}  // namespace
