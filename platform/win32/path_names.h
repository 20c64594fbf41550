#pragma once

// What the program takes as a path on Win32, before any of it is looked up.

#include <windows.h>

#include <string_view>

namespace veltram {

/// The reason for refusing a path in the system's literal \\?\ form: one of the program's own
/// error codes (bit 29 set, which the system's codes never have), which SystemReason words.
inline constexpr DWORD kLiteralPathRefused = 0x20000000u | 1u;

/// The words that SystemReason gives for kLiteralPathRefused.
inline constexpr std::string_view kLiteralPathReason =
    "paths starting with \\\\?\\ are not supported; type the path without that prefix";

/// True when `path` starts with the literal form \\?\ (or \??\, or either with '/'). In that form
/// the system takes every name as it is written, devices and final dots included, while the copy
/// command and every other step take paths in the ordinary form: the two would reach different
/// files, and the '?' of the prefix reads as a wildcard there. So such a path is refused at its
/// answer, never half taken.
inline bool InLiteralForm(std::string_view path) {
  auto slash = [](char c) { return c == '\\' || c == '/'; };
  return path.size() >= 4 && slash(path[0]) && (slash(path[1]) || path[1] == '?') &&
         path[2] == '?' && slash(path[3]);
}

}  // namespace veltram
