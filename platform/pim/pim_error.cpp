/*
 * Gives the store's code one function that throws a PimError.
 */
#include "platform/pim/pim_error.h"

namespace platform::pim {

void ThrowPimError(Hresult hresult, const std::string& description) {
  throw PimError(hresult, description);
}

}  // namespace platform::pim
