#include "planned_call.h"

#include "support/progress_recorder.h"
#include "support/fault_controller.h"

namespace quorvel_test {

std::uint8_t QUORVEL_CALL RecordNotedProgress(std::int32_t step, std::int32_t total) {
  NoteReport(step);
  return RecordProgress(step, total);
}

}  // namespace quorvel_test
