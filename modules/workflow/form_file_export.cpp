/*
 * Reduces a route step's two settings to one file code.
 */
#include "modules/workflow/form_file_export.h"

int32_t FormExportParallelType(int32_t decision, int32_t parallel_type) {
  // Tested first, so decision wins: (1, 4) gives 2, not 3.
  if (decision == 1) return kStepCodeDecision;
  if (parallel_type == 1) return kStepCodeParallel;
  if (parallel_type == 4) return kStepCodeConfirm;
  return kStepCodeSerial;
}
