#include "platform/standard_streams.h"

#include "platform/line_reader.h"
#include "platform/output_buffer.h"
#include "platform/platform.h"

namespace veltram {

namespace {

OutputBuffer StandardOutput(WriteStandardOutputBytes);
LineReader StandardInput(ReadStandardInputBytes);

}  // namespace

void StartStandardStreams(bool output_is_terminal) {
  StandardOutput.SetBuffered(!output_is_terminal);
}

void FlushOutput() { StandardOutput.Flush(); }

bool OutputLost() { return StandardOutput.Lost(); }

LineResult ReadLine(Field& field) { return StandardInput.Next(field); }

void WriteText(std::string_view format, std::initializer_list<std::string_view> texts) {
  StandardOutput.Write(FormatText(format, texts));
}

void WriteLine(std::string_view text) {
  StandardOutput.Write(text);
  StandardOutput.Write("\n");
}

}  // namespace veltram
