#include "platform/standard_streams.h"

#include <string>
#include <vector>

#include "platform/line_reader.h"
#include "platform/output_buffer.h"
#include "platform/platform.h"
#include "text/shown_text.h"

namespace veltram {

namespace {

OutputBuffer StandardOutput(WriteStandardOutputBytes);
LineReader StandardInput(ReadStandardInputBytes);
bool OutputIsTerminal = false;
bool InexactInput = false;  // The input read holds a character that the code page can't hold.

}  // namespace

void StartStandardStreams(bool output_is_terminal) {
  OutputIsTerminal = output_is_terminal;
  StandardOutput.SetBuffered(!output_is_terminal);
}

void FlushOutput() { StandardOutput.Flush(); }

bool OutputLost() { return StandardOutput.Lost(); }

void NoteInexactInput() { InexactInput = true; }

LineResult ReadLine(Field& field) {
  LineResult result = StandardInput.Next(field);
  if (result == LineResult::kHasNul && InexactInput) result = LineResult::kNotInCodePage;
  // The console hands over one line a read, so what was noted belongs to this line alone.
  if (result != LineResult::kEnd) InexactInput = false;
  return result;
}

// The texts are what came from outside (names, typed paths): at a terminal each is shown without
// its control characters, which the terminal would obey. The format is the program's own and
// keeps its line ends. A file or a pipe gets the exact bytes, for the scripts that read them.
void WriteText(std::string_view format, std::initializer_list<std::string_view> texts) {
  if (!OutputIsTerminal) {
    StandardOutput.Write(FormatText(format, texts));
    return;
  }
  std::vector<std::string> shown;
  shown.reserve(texts.size());
  for (std::string_view text : texts) shown.push_back(ShownOnTerminal(text));
  std::vector<std::string_view> views(shown.begin(), shown.end());
  StandardOutput.Write(FormatText(format, views));
}

void WriteLine(std::string_view text) {
  StandardOutput.Write(text);
  StandardOutput.Write("\n");
}

}  // namespace veltram
