// The key decoder over arbitrary terminal bytes and pauses, read as ReadKey reads it: after each
// byte or pause, every ready code is taken.
//
// The input is a run of pairs: the first byte of a pair chooses what happens (a pause when its
// low two bits are 3, otherwise the second byte arrives from the terminal).

#include <cstddef>
#include <cstdint>

#include "fuzz/check.h"
#include "platform/posix/key_decoder.h"

namespace {

// The longest run of bytes that a begun sequence may swallow without giving a key.
constexpr int kLongestSilence = 17;
// One byte or pause completes at most one key, and a key is at most two codes.
constexpr int kMostCodesAtOnce = 2;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  veltram::KeyDecoder decoder;
  int silent_bytes = 0;
  for (std::size_t i = 0; i + 1 < size; i += 2) {
    bool pause = (data[i] & 3) == 3;
    if (pause) {
      decoder.Timeout();
      // A pause ends any begun sequence.
      FUZZ_CHECK(!decoder.Pending());
    } else {
      decoder.Feed(data[i + 1]);
    }
    int taken = 0;
    for (int code = decoder.Take(); code >= 0; code = decoder.Take()) {
      ++taken;
      FUZZ_CHECK(code <= 255);
      if (code == 0) {
        // A key without a character: its extended code is ready at once, before any more bytes.
        int extended = decoder.Take();
        FUZZ_CHECK(extended > 0 && extended <= 255);
        ++taken;
      }
    }
    FUZZ_CHECK(taken <= kMostCodesAtOnce);
    silent_bytes = (taken > 0 || !decoder.Pending()) ? 0 : silent_bytes + 1;
    FUZZ_CHECK(silent_bytes <= kLongestSilence);
  }
  return 0;
}
