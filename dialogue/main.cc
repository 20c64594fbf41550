#include "dialogue/run_job.h"
#include "platform/platform.h"

int main() {
  veltram::StartPlatform();
  veltram::ExitProgram(veltram::RunJob());
}
