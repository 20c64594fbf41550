#include "dialogue/options.h"

namespace veltram {

namespace {

// Written as they stand, each with WriteText; "%s" is the version.
constexpr std::string_view kUsageText[] = {
    "Usage: veltram [--help | --version]\n",
    "\n",
    "Copies every file of a source folder, or every file with one extension, into a\n",
    "destination folder, and never overwrites anything there.\n",
    "\n",
    "Started without options, it asks three questions: the source path, the\n",
    "destination path and the extension (ENTER alone for every file). It then shows\n",
    "the job and waits for a key at the keyboard: ENTER starts the copy, ESC quits.\n",
    "The answers may come from a file, one a line: veltram < answers.txt\n",
    "\n",
    "A copy whose name is taken gets the first free number after its stem:\n",
    "photo.jpg is written as photo0.jpg, then photo1.jpg, and so on.\n",
    "\n",
    "Exit status:\n",
    "  0  every matching file was copied, or ESC was pressed\n",
    "  1  an answer was refused; nothing was copied\n",
    "  2  at least one matching file was not copied\n",
    "\n",
    "Options:\n",
    "  -h, --help  show this help and exit (on Windows also /?)\n",
    "  --version   show the version and exit\n",
    "\n",
    "The manual: man veltram; on Windows, the README beside veltram.exe.\n",
};

constexpr std::string_view kVersionText[] = {
    "veltram %s\n",
    "Written by the VELTRAM developers; MIT licence, without any warranty.\n",
};

}  // namespace

Request ReadOptions(std::span<const char* const> arguments, std::string_view help_switch) {
  for (std::string_view argument : arguments) {
    if (argument == "--help" || argument == "-h") return Request::kUsage;
    if (!help_switch.empty() && argument == help_switch) return Request::kUsage;
    if (argument == "--version") return Request::kVersion;
  }
  return Request::kDialogue;
}

std::span<const std::string_view> RequestText(Request request) {
  switch (request) {
    case Request::kUsage:
      return kUsageText;
    case Request::kVersion:
      return kVersionText;
    case Request::kDialogue:
      break;
  }
  return {};
}

}  // namespace veltram
