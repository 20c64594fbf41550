// The input side over arbitrary bytes: standard input cut into lines, each line checked against
// the field's limit, then the extension clean-up and the file mask built from the answers.
//
// The first byte of an input shapes how the bytes arrive (how many a read hands out, whether they
// come from a file or a pipe, and whether the input ends in a read error); the rest is the input
// itself.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "dialogue/run_job.h"
#include "fuzz/check.h"
#include "platform/line_reader.h"
#include "platform/platform.h"

namespace veltram {
namespace {

constexpr char kCtrlZ = 26;

std::string_view Stream;
std::size_t Offset = 0;
std::size_t Chunk = 1;
bool EndsInError = false;
bool Redirected = false;

// Redirected input that starts as UTF-16: with a byte-order mark, or as ASCII with a NUL byte.
bool StartsAsUtf16(std::string_view input) {
  input = input.substr(0, input.find(kCtrlZ));
  if (!Redirected || input.size() < 2) return false;
  if (input.substr(0, 2) == "\xff\xfe" || input.substr(0, 2) == "\xfe\xff") return true;
  return (input[0] == '\0') != (input[1] == '\0');
}

long ReadStream(char* buffer, std::size_t size) {
  std::size_t count = std::min({size, Chunk, Stream.size() - Offset});
  if (count == 0) return EndsInError ? -1 : 0;
  std::memcpy(buffer, Stream.data() + Offset, count);
  Offset += count;
  return static_cast<long>(count);
}

// The lines that the input holds, with their carriage returns still in: everything up to the
// first Ctrl+Z, cut at each line feed; a last piece without a line feed counts only when it is
// not empty.
std::vector<std::string_view> ExpectedLines(std::string_view input) {
  input = input.substr(0, input.find(kCtrlZ));
  if (Redirected && input.substr(0, 3) == "\xef\xbb\xbf") input.remove_prefix(3);
  std::vector<std::string_view> lines;
  while (!input.empty()) {
    std::size_t end = input.find('\n');
    lines.push_back(input.substr(0, end));
    if (end == std::string_view::npos) break;
    input.remove_prefix(end + 1);
  }
  return lines;
}

std::string WithoutCarriageReturns(std::string_view line) {
  std::string text;
  for (char c : line) {
    if (c != '\r') text.push_back(c);
  }
  return text;
}

// The extension clean-up drops only the '*', ',' and '.' in front and keeps all the rest.
void CheckCleanExtension(std::string_view typed) {
  Field extension;
  FUZZ_CHECK(extension.Assign(typed));
  CleanExtension(extension);
  std::string_view cleaned = extension.View();
  FUZZ_CHECK(cleaned.size() <= typed.size());
  FUZZ_CHECK(typed.substr(typed.size() - cleaned.size()) == cleaned);
  FUZZ_CHECK(typed.substr(0, typed.size() - cleaned.size()).find_first_not_of("*,.") ==
             std::string_view::npos);
  FUZZ_CHECK(cleaned.empty() || std::string_view("*,.").find(cleaned[0]) == std::string_view::npos);
}

// The file mask is the source as typed, a separator and the name mask, or nothing at all.
void CheckFileMask(std::string_view source, std::string_view extension) {
  std::string expected(source);
  expected += kPathSeparator;
  expected += extension.empty() ? std::string("*.*") : "*." + std::string(extension);
  Field mask;
  FUZZ_CHECK(mask.Assign("unchanged"));
  bool built = BuildFileMask(source, extension, mask);
  FUZZ_CHECK(built == (expected.size() <= Field::kLimit));
  FUZZ_CHECK(mask.View() == (built ? std::string_view(expected) : "unchanged"));
  FUZZ_CHECK(mask.Size() <= Field::kLimit);
}

}  // namespace
}  // namespace veltram

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace veltram;
  if (size == 0) return 0;
  Chunk = (data[0] & 0x3f) + 1u;
  Redirected = (data[0] & 0x40) != 0;
  EndsInError = (data[0] & 0x80) != 0;
  Stream = std::string_view(reinterpret_cast<const char*>(data + 1), size - 1);
  Offset = 0;
  bool utf16 = StartsAsUtf16(Stream);

  LineReader reader(ReadStream, Redirected ? LineSource::kRedirected : LineSource::kTyped);
  Field field;
  FUZZ_CHECK(field.Assign("before"));
  Field source;  // The last answer read, as the source of the next file mask.
  for (std::string_view raw : ExpectedLines(Stream)) {
    std::string line = WithoutCarriageReturns(raw);
    bool has_nul = line.find('\0') != std::string::npos;
    std::string before(field.View());
    LineResult result = reader.Next(field);
    switch (result) {
      case LineResult::kLine:
        // The field holds the line exactly: never a line end, a NUL, a Ctrl+Z or a cut.
        FUZZ_CHECK(!has_nul && line.size() <= Field::kLimit);
        FUZZ_CHECK(field.View() == line);
        FUZZ_CHECK(field.View().find_first_of(std::string_view("\r\n\0\x1a", 4)) ==
                   std::string_view::npos);
        CheckCleanExtension(field.View());
        CheckFileMask(source.View(), field.View());
        source = field;
        break;
      case LineResult::kTooLong:
        FUZZ_CHECK(line.size() > Field::kLimit);
        FUZZ_CHECK(field.View() == before);
        break;
      case LineResult::kHasNul:
        FUZZ_CHECK(has_nul);
        FUZZ_CHECK(field.View() == before);
        break;
      case LineResult::kUtf16:
        FUZZ_CHECK(utf16);
        FUZZ_CHECK(field.View() == before);
        break;
      case LineResult::kNotInCodePage:  // Only the Windows console tells this.
      case LineResult::kEnd:
        FUZZ_CHECK(false);  // A line was still there.
    }
    // A line that a field can hold is never refused, and one that it can't is never taken.
    FUZZ_CHECK((result == LineResult::kUtf16) == utf16);
    FUZZ_CHECK((result == LineResult::kLine) ==
               (!utf16 && !has_nul && line.size() <= Field::kLimit));
  }
  // Once the input has ended, it stays ended and the field stays as it was.
  for (int i = 0; i < 2; ++i) {
    std::string before(field.View());
    FUZZ_CHECK(reader.Next(field) == LineResult::kEnd);
    FUZZ_CHECK(field.View() == before);
  }
  return 0;
}
