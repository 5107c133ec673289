// The "H" is part of the stored class name that records on disk carry, so
// it stays; the C++ name is that name after a "C", as for every stored class.
//
// CHDistributionListFolders ("HDistributionListFolders"): the folder set of
// a user's distribution lists, kept under the name "DistributionList" by
// the root of every personal database. It is a tree set (members keyed by
// their own ids) with its own class name, and its stored form is the tree
// set's.
#ifndef FRAMEWORK_MODULE_API_DISTRIBUTION_LIST_FOLDERS_H_
#define FRAMEWORK_MODULE_API_DISTRIBUTION_LIST_FOLDERS_H_

#include "store/maps/tree_set.h"

class CHDistributionListFolders : public CTreeSet {
 public:
  using CTreeSet::CTreeSet;
  const char* GetClassName() override { return "HDistributionListFolders"; }
};

#endif  // FRAMEWORK_MODULE_API_DISTRIBUTION_LIST_FOLDERS_H_
