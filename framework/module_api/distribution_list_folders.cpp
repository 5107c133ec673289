/*
 * A static factory object ties the stored class name to CHDistributionListFolders.
 */
#include "framework/module_api/distribution_list_folders.h"

#include "store/file/class_registry.h"

namespace {

TClassFactory<CHDistributionListFolders> factory("HDistributionListFolders");

}  // namespace
