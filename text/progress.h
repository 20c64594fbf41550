#pragma once

// How the program shows sizes, durations and the progress of a long copy to a person: pure text,
// the same on every system.

#include <cstdint>
#include <string>

namespace veltram {

/// A size for people, in powers of 1000 as the media are sold: "512 B", "3.1 KB", "12 MB",
/// "3.1 GB"; one decimal below 10 of a unit, none above.
std::string ShownSize(std::uint64_t bytes);

/// A duration for people, in whole seconds: "0 s", "38 s", "2 min 4 s", "1 h 3 min".
std::string ShownDuration(double seconds);

/// The progress of a copy of `total` bytes of which `done` are written, after `seconds`:
/// "42%  1.7 GB of 4.0 GB  85 MB/s  38 s left". The speed and the time left are left out until
/// a speed can be told.
std::string ProgressLine(std::uint64_t done, std::uint64_t total, double seconds);

}  // namespace veltram
