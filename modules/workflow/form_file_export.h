// The fixed pieces of the form-definition file that the export pages write
// and the import reads back: the header line, the line that opens the
// items, and the code of a route step.
//
// A step's code tells the import which kind of step to make: 2 the
// decision step, 1 a parallel step, 3 a confirmation step, 0 a serial step
// (which the import makes a confirmation step when it follows the decision
// step).
#ifndef MODULES_WORKFLOW_FORM_FILE_EXPORT_H_
#define MODULES_WORKFLOW_FORM_FILE_EXPORT_H_

#include <cstdint>

// The first field of the header line.
inline constexpr const char* kFormFileVersion = "Quorvane Web Forms version 2";
// The first field of the line after the route steps.
inline constexpr const char* kFormFileItemsLabel = "[Items]";

enum FormFileStepCode : int32_t {
  kStepCodeSerial = 0,
  kStepCodeParallel = 1,
  kStepCodeDecision = 2,
  kStepCodeConfirm = 3,
};

// The code of a step with these "Decision" and "ParallelType" values.
int32_t FormExportParallelType(int32_t decision, int32_t parallel_type);

#endif  // MODULES_WORKFLOW_FORM_FILE_EXPORT_H_
