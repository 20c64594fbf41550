#include "platform/standard_streams.h"

#include <string>
#include <vector>

#include "platform/line_reader.h"
#include "platform/output_buffer.h"
#include "platform/platform.h"
#include "text/shown_text.h"

namespace veltram {

namespace {

// Everything the standard streams keep between calls.
struct StreamsState {
  OutputBuffer output{WriteStandardOutputBytes};
  bool output_is_terminal = false;
  bool error_is_terminal = false;
  bool inexact_input = false;  // The input read holds a character that the code page can't hold.
};

StreamsState streams;

// Made at the first answer read, when the platform has learnt what standard input is.
LineReader& Input() {
  static LineReader reader(ReadStandardInputBytes,
                           StandardInputIsTerminal() ? LineSource::kTyped : LineSource::kRedirected,
                           WholeText);
  return reader;
}

}  // namespace

void StartStandardStreams(bool output_is_terminal, bool error_is_terminal) {
  streams.output_is_terminal = output_is_terminal;
  streams.error_is_terminal = error_is_terminal;
  streams.output.SetBuffered(!output_is_terminal);
}

void FlushOutput() { streams.output.Flush(); }

bool OutputLost() { return streams.output.Lost(); }

void NoteInexactInput() { streams.inexact_input = true; }

LineResult ReadLine(Field& field) {
  LineResult result = Input().Next(field);
  if (result == LineResult::kHasNul && streams.inexact_input) result = LineResult::kNotInCodePage;
  // The console hands over one line a read, so what was noted belongs to this line alone.
  if (result != LineResult::kEnd) streams.inexact_input = false;
  return result;
}

namespace {

// The texts are what came from outside (names, typed paths): at a terminal each is shown without
// its control characters, which the terminal would obey. The format is the program's own and
// keeps its line ends. A file or a pipe gets the exact bytes, for the scripts that read them.
std::string Formatted(bool terminal, std::string_view format,
                      std::initializer_list<std::string_view> texts) {
  if (!terminal) return FormatText(format, texts);
  std::vector<std::string> shown;
  shown.reserve(texts.size());
  for (std::string_view text : texts) shown.push_back(ShownOnTerminal(text, FirstShownCharacter));
  std::vector<std::string_view> views(shown.begin(), shown.end());
  return FormatText(format, views);
}

}  // namespace

// Every line written goes where a progress line may stand: the progress is erased first, so that
// no line is ever written after it on the same row.
void WriteText(std::string_view format, std::initializer_list<std::string_view> texts) {
  EraseProgress();
  streams.output.Write(Formatted(streams.output_is_terminal, format, texts));
}

void WriteError(std::string_view format, std::initializer_list<std::string_view> texts) {
  EraseProgress();
  FlushOutput();
  WriteStandardErrorBytes("veltram: " + Formatted(streams.error_is_terminal, format, texts) + "\n");
}

void ShowOnConsole(std::string_view format, std::initializer_list<std::string_view> texts) {
  EraseProgress();
  WriteConsoleBytes(Formatted(true, format, texts));
}

std::string ProgressShown(std::string_view line, std::size_t columns) {
  std::string shown = ShownOnTerminal(line, FirstShownCharacter);
  if (columns < 2) return shown;
  std::string_view rest = shown;
  std::size_t kept = 0;
  for (std::size_t count = 0; kept < shown.size() && count + 1 < columns; ++count) {
    kept += FirstShownCharacter(rest.substr(kept)).length;
  }
  shown.resize(kept);
  return shown;
}

void WriteLine(std::string_view text) {
  EraseProgress();
  streams.output.Write(text);
  streams.output.Write("\n");
}

}  // namespace veltram
