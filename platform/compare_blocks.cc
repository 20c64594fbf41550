/*
 * Builds the results that CompareBlocks returns: a failure with its step and reason, or a plain
 * sameness.
 */
#include "platform/compare_blocks.h"

namespace veltram {

Comparison ComparisonFailed(CopyStep step, SystemError error) {
  Comparison comparison;
  comparison.sameness = Sameness::kFailed;
  comparison.failure = {CopyResult::kFailed,
                        step,
                        error == 0 ? CopyCheck::kNotPlainFile : CopyCheck::kSystemError,
                        error,
                        {},
                        true};
  return comparison;
}

// Leaves `failure` at its default, so only `sameness` is set here.
Comparison Compared(Sameness sameness) {
  Comparison comparison;
  comparison.sameness = sameness;
  return comparison;
}

}  // namespace veltram
