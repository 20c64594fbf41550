// The naming side over arbitrary names and destinations: a name split into stem and extension,
// and the free-name search, which asks for one candidate after another until one is free. The
// destination is scripted: the first `taken` candidates are taken.
//
// Input: the count of taken candidates, where the numbers start (0, or just below the largest
// number), the destination's length, the destination, and the rest is the name.

#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "copy/copy_run.h"
#include "copy/file_names.h"
#include "fuzz/check.h"
#include "tests/harness/scripted_platform.h"

namespace veltram {
namespace {

std::size_t Taken = 0;

// The stem and the extension rejoin to the name; the extension is empty or runs from the last dot.
void CheckSplit(std::string_view name, std::string_view stem, std::string_view extension) {
  FUZZ_CHECK(std::string(stem) + std::string(extension) == name);
  if (extension.empty()) {
    FUZZ_CHECK(name.find('.') == std::string_view::npos);
  } else {
    FUZZ_CHECK(extension[0] == '.');
    FUZZ_CHECK(extension.find('.', 1) == std::string_view::npos);
  }
}

}  // namespace
}  // namespace veltram

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace veltram;
  if (size < 3) return 0;
  constexpr std::int64_t kLargest = std::numeric_limits<std::int32_t>::max();
  Taken = data[0];
  std::int64_t start = (data[1] & 0x80) ? kLargest - (data[1] & 0x7f) : 0;
  std::size_t destination_size = std::min<std::size_t>(data[2], size - 3);
  std::string_view destination(reinterpret_cast<const char*>(data + 3), destination_size);
  std::string_view name(reinterpret_cast<const char*>(data + 3 + destination_size),
                        size - 3 - destination_size);
  if (!DestinationPath.Assign(destination) || !FoundName.Assign(name)) return 0;

  Field stem;
  Field extension;
  SplitFileName(name, stem, extension);
  CheckSplit(name, stem.View(), extension.View());

  // The candidate with index `i`: the name itself, then the stem numbered from `start` on.
  auto expected = [&](std::size_t i) {
    std::string path(destination);
    path += stem.View();
    if (i > 0) path += std::to_string(start + static_cast<std::int64_t>(i) - 1);
    path += extension.View();
    return path;
  };

  test::Script script;
  for (std::size_t i = 0; i < Taken; ++i) script.existing.insert(expected(i));
  test::Play(script);
  HoldDestination(DestinationPath);
  RenameCounter = static_cast<std::int32_t>(start);
  bool found = FindFreeName() == NameSearch::kFree;
  // Every path tested: the destination held and each bare name looked up there.
  std::vector<std::string> Asked;
  for (const std::string& name : test::NamesLookedUp())
    Asked.push_back(std::string(destination) + name);

  // Every path tested is the next candidate in order, and within a field.
  for (std::size_t i = 0; i < Asked.size(); ++i) {
    FUZZ_CHECK(Asked[i].size() <= Field::kLimit);
    FUZZ_CHECK(Asked[i] == expected(i));
  }
  FUZZ_CHECK(FoundExtension.View() == extension.View());
  if (found) {
    // The first free candidate, and nothing tested past it.
    FUZZ_CHECK(Asked.size() == Taken + 1);
    FUZZ_CHECK(CandidatePath.View() == Asked.back());
    std::string numbered(stem.View());
    if (Taken > 0) numbered += std::to_string(start + static_cast<std::int64_t>(Taken) - 1);
    FUZZ_CHECK(BaseName.View() == numbered);
  } else {
    // Given up only when the next candidate won't fit a field, or no number is left for it.
    std::size_t next = Asked.size();
    FUZZ_CHECK(next <= Taken);
    bool no_number_left = next > 0 && start + static_cast<std::int64_t>(next) - 1 >= kLargest;
    FUZZ_CHECK(no_number_left || expected(next).size() > Field::kLimit);
  }
  RenameCounter = 0;
  return 0;
}
