// Writes two lines to standard output and, between them, shows and erases the progress of a copy
// as a long copy does, or, given "plain", the same two lines alone: the terminal tests compare
// what each leaves on the screen and in the output.

#include <string_view>

#include "platform/platform.h"

int main(int argc, char** argv) {
  using namespace veltram;
  StartPlatform();
  bool progress = argc < 2 || std::string_view(argv[1]) != "plain";
  WriteText("a.txt >>> dst/a.txt  \n");
  if (progress) {
    ShowProgress("12%  1.2 MB of 10 MB  4.0 MB/s  2 s left");
    // Shorter than the one before, and with a name's control characters, which are never obeyed.
    ShowProgress("13% \x1b]0;PWNED\a\x1b[2J");
    EraseProgress();
  }
  WriteText("b.txt >>> dst/b.txt  \n");
  ExitProgram(0);
}
