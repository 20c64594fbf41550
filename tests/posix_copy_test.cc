// The POSIX copy command's own behaviour: a copy that takes its name only once it is on the
// medium, read back when the run asks, the copy command's messages, its progress, its absence,
// an interruption, and a stick shared by all.

#include <dlfcn.h>
#include <fcntl.h>
#include <pty.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "platform/posix/copy_program.h"
#include "tests/harness/another_user.h"
#include "tests/harness/held_destination_copy.h"
#include "tests/harness/temp_folder.h"
#include "tests/harness/test_paths.h"

namespace {

// What the next fsync calls of this test program meet, in place of the system's own: the copy
// command's calls reach this definition before the system's.
struct FlushFault {
  int file_error = 0;       // Given by an fsync of a regular file.
  int folder_error = 0;     // Given by an fsync of a directory.
  int signal_number = 0;    // Raised by an fsync of a regular file before it goes on.
  int files_flushed = 0;    // The fsync calls of regular files.
  int folders_flushed = 0;  // The fsync calls of directories.
  int read_error = 0;       // Given by a pread, which only the read-back uses.
};
FlushFault flush_fault;

}  // namespace

extern "C" ssize_t pread(int fd, void* buffer, size_t size, off_t offset) {
  using Pread = ssize_t (*)(int, void*, size_t, off_t);
  static Pread real = reinterpret_cast<Pread>(dlsym(RTLD_NEXT, "pread"));
  if (flush_fault.read_error != 0) {
    errno = flush_fault.read_error;
    return -1;
  }
  return real(fd, buffer, size, offset);
}

extern "C" int fsync(int fd) {
  using Fsync = int (*)(int);
  static Fsync real = reinterpret_cast<Fsync>(dlsym(RTLD_NEXT, "fsync"));
  struct stat status {};
  bool folder = fstat(fd, &status) == 0 && S_ISDIR(status.st_mode);
  ++(folder ? flush_fault.folders_flushed : flush_fault.files_flushed);
  if (!folder && flush_fault.signal_number != 0) raise(flush_fault.signal_number);
  if (int error = folder ? flush_fault.folder_error : flush_fault.file_error; error != 0) {
    errno = error;
    return -1;
  }
  return real(fd);
}

namespace veltram {
namespace {

namespace fs = std::filesystem;
using test::AsAnotherUser;
using test::CopyIn;
using test::Hold;
using test::PathIn;
using test::TempFolder;
using Tree = std::map<std::string, std::string>;

// A stand-in for cp, first on PATH while it lives: a shell script called as cp is, with
// `-- SOURCE NAME`, in the private directory; $src and $name hold the two.
class CpStandIn {
 public:
  explicit CpStandIn(const std::string& body) {
    folder_.WriteFile("bin/cp", "#!/bin/sh\nsrc=\"$2\"\nname=\"$3\"\n" + body + "\n");
    fs::permissions(folder_.Path() / "bin/cp", fs::perms::owner_all);
    const char* path = std::getenv("PATH");
    saved_ = path != nullptr ? path : "";
    setenv("PATH", ((folder_.Path() / "bin").string() + ":" + saved_).c_str(), 1);
  }
  ~CpStandIn() { setenv("PATH", saved_.c_str(), 1); }
  CpStandIn(const CpStandIn&) = delete;
  CpStandIn& operator=(const CpStandIn&) = delete;

 private:
  TempFolder folder_;
  std::string saved_;
};

// A tree with one source file, "src/a.txt", and an empty destination "dst" held.
struct OneFile {
  OneFile() {
    root.WriteFile("src/a.txt", "photo");
    root.MakeDirectory("dst");
    Hold(root, "dst");
  }
  CopyOutcome Copy() { return CopyIn(root, "src/a.txt", "a.txt"); }
  const Tree kNothingCopied = {{"src", "<dir>"}, {"src/a.txt", "photo"}, {"dst", "<dir>"}};
  TempFolder root;
};

class PosixCopyTest : public ::testing::Test {
 protected:
  void SetUp() override { flush_fault = {}; }
  void TearDown() override {
    flush_fault = {};
    EndCopyRun();
  }
};

// A copy that the medium won't take never takes its name: the step says why, in the system's
// words, and nothing is left in the destination.
TEST_F(PosixCopyTest, ACopyThatCannotBeWrittenOutNeverTakesItsName) {
  OneFile files;
  BeginCopyRun();
  flush_fault.file_error = EIO;
  CopyOutcome outcome = files.Copy();
  EXPECT_EQ(outcome.result, CopyResult::kFailed);
  EXPECT_EQ(outcome.step, CopyStep::kFlushCopy);
  EXPECT_EQ(outcome.check, CopyCheck::kSystemError);
  EXPECT_EQ(outcome.error, static_cast<SystemError>(EIO));
  EndCopyRun();
  EXPECT_EQ(files.root.Tree(), files.kNothingCopied);
}

// Each copy is written out before it takes its name, and the folder once, at the end of the
// run; a folder that can't be written out is given back by the run's end, its copies standing.
TEST_F(PosixCopyTest, TheFolderIsWrittenOutOnceWhenTheRunEnds) {
  OneFile files;
  files.root.WriteFile("src/b.txt", "bb");
  BeginCopyRun();
  ASSERT_EQ(files.Copy().result, CopyResult::kCopied);
  ASSERT_EQ(CopyIn(files.root, "src/b.txt", "b.txt").result, CopyResult::kCopied);
  EXPECT_EQ(flush_fault.files_flushed, 2);
  EXPECT_EQ(flush_fault.folders_flushed, 0);
  flush_fault.folder_error = EIO;
  LeftBehind left = EndCopyRun();
  EXPECT_EQ(flush_fault.folders_flushed, 1);
  EXPECT_EQ(left.unflushed, static_cast<SystemError>(EIO));
  EXPECT_TRUE(left.Empty());
  Tree expected = files.kNothingCopied;
  expected.insert({{"src/b.txt", "bb"}, {"dst/a.txt", "photo"}, {"dst/b.txt", "bb"}});
  EXPECT_EQ(files.root.Tree(), expected);
}

// A run that copies nothing has nothing to write out.
TEST_F(PosixCopyTest, ARunWithoutCopiesWritesNothingOut) {
  OneFile files;
  BeginCopyRun();
  flush_fault.file_error = EIO;
  EXPECT_EQ(files.Copy().result, CopyResult::kFailed);
  EXPECT_EQ(EndCopyRun().unflushed, 0u);
  EXPECT_EQ(flush_fault.folders_flushed, 0);
}

// A folder that its user may write but not read (a drop box) can't be opened to be written
// out: the file system is written out whole instead, and the run's end finds nothing amiss.
TEST_F(PosixCopyTest, AFolderThatCannotBeReadIsWrittenOutAllTheSame) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root, to copy as another user";
  TempFolder root;
  root.WriteFile("src/a.txt", "photo");
  root.MakeDirectory("dst");
  fs::permissions(root.Path(),
                  fs::perms::owner_all | fs::perms::others_read | fs::perms::others_exec);
  fs::permissions(root.Path() / "src",
                  fs::perms::owner_all | fs::perms::others_read | fs::perms::others_exec);
  fs::permissions(root.Path() / "src/a.txt", fs::perms::owner_read | fs::perms::others_read);
  ASSERT_EQ(chown((root.Path() / "dst").c_str(), 65534, 65534), 0);
  fs::permissions(root.Path() / "dst", fs::perms::owner_write | fs::perms::owner_exec);
  int status = AsAnotherUser([&] {
    if (!HoldDestination(PathIn(root, "dst/")).exists) return 10;
    BeginCopyRun();
    CopyOutcome outcome = CopyIn(root, "src/a.txt", "a.txt");
    LeftBehind left = EndCopyRun();
    if (outcome.result != CopyResult::kCopied) return 11;
    return left.Empty() && left.unflushed == 0 ? 0 : 12;
  });
  EXPECT_EQ(status, 0);
  EXPECT_EQ(test::ReadFile(root.Path() / "dst/a.txt"), "photo");
}

// --verify reads the copy back and compares it with its source: a copy that differs never takes
// its name. Without --verify the same copy would, since its size is right.
TEST_F(PosixCopyTest, AVerifiedCopyThatDiffersNeverTakesItsName) {
  CpStandIn spoiling("printf 'phot0' > \"$name\"");
  for (bool verify : {false, true}) {
    SCOPED_TRACE(verify ? "verified" : "not verified");
    OneFile files;
    BeginCopyRun({.verify = verify});
    CopyOutcome outcome = files.Copy();
    EndCopyRun();
    Tree expected = files.kNothingCopied;
    if (verify) {
      EXPECT_EQ(outcome.result, CopyResult::kFailed);
      EXPECT_EQ(outcome.step, CopyStep::kVerifyCopy);
      EXPECT_EQ(outcome.check, CopyCheck::kCopyDiffers);
    } else {
      EXPECT_EQ(outcome.result, CopyResult::kCopied);
      expected["dst/a.txt"] = "phot0";
    }
    EXPECT_EQ(files.root.Tree(), expected);
  }
}

// A copy that can't be read back never takes its name either: the step gives the system's
// reason.
TEST_F(PosixCopyTest, AVerifiedCopyThatCannotBeReadBackNeverTakesItsName) {
  OneFile files;
  BeginCopyRun({.verify = true});
  flush_fault.read_error = EIO;
  CopyOutcome outcome = files.Copy();
  flush_fault.read_error = 0;
  EndCopyRun();
  EXPECT_EQ(outcome.result, CopyResult::kFailed);
  EXPECT_EQ(outcome.step, CopyStep::kVerifyCopy);
  EXPECT_EQ(outcome.check, CopyCheck::kSystemError);
  EXPECT_EQ(outcome.error, static_cast<SystemError>(EIO));
  EXPECT_EQ(files.root.Tree(), files.kNothingCopied);
}

// A verified copy that is whole takes its name, however many blocks it spans.
TEST_F(PosixCopyTest, AVerifiedCopyThatIsWholeTakesItsName) {
  OneFile files;
  std::string large(3 * 65536 + 17, 'x');
  large[2 * 65536 + 5] = 'y';
  files.root.WriteFile("src/large.bin", large);
  BeginCopyRun({.verify = true});
  CopyOutcome outcome = CopyIn(files.root, "src/large.bin", "large.bin");
  EndCopyRun();
  EXPECT_EQ(outcome.result, CopyResult::kCopied);
  EXPECT_EQ(outcome.bytes, large.size());
  EXPECT_EQ(test::ReadFile(files.root.Path() / "dst/large.bin"), large);
}

// What the copy command made is checked before anything else is done with it.
TEST_F(PosixCopyTest, ACopyThatIsNotTheWholeFileNeverTakesItsName) {
  struct Case {
    std::string_view what;
    std::string_view stand_in;
    CopyCheck check;
  };
  const Case cases[] = {
      {"a copy cut short", "printf 'pho' > \"$name\"", CopyCheck::kCopyIncomplete},
      {"no copy at all", "exit 0", CopyCheck::kSystemError},
      {"a copy command that fails", "exit 1", CopyCheck::kCommandFailed},
      {"a link in place of the copy", "ln -s \"$src\" \"$name\"", CopyCheck::kSystemError},
      {"a second name of the source", "ln -L \"$src\" \"$name\"", CopyCheck::kNotPlainFile},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CpStandIn stand_in{std::string(c.stand_in)};
    OneFile files;
    CopyOutcome outcome = files.Copy();
    EXPECT_EQ(outcome.result, CopyResult::kFailed);
    EXPECT_EQ(outcome.step, CopyStep::kRunCopyProgram);
    EXPECT_EQ(outcome.check, c.check);
    EXPECT_EQ(files.root.Tree(), files.kNothingCopied);
  }
}

// Without cp on PATH the copy says so, and never blames the file or the destination.
TEST_F(PosixCopyTest, NoCopyProgramOnPathIsSaidAsSuch) {
  OneFile files;
  TempFolder empty;
  const char* saved = std::getenv("PATH");
  std::string restore = saved != nullptr ? saved : "";
  setenv("PATH", empty.Path().c_str(), 1);
  CopyOutcome outcome = files.Copy();
  setenv("PATH", restore.c_str(), 1);
  EXPECT_EQ(outcome.result, CopyResult::kFailed);
  EXPECT_EQ(outcome.step, CopyStep::kRunCopyProgram);
  EXPECT_EQ(outcome.check, CopyCheck::kNoCopyProgram);
  EXPECT_EQ(files.root.Tree(), files.kNothingCopied);
}

// The destination's path is made to lead elsewhere while cp runs: the copy never takes a name,
// neither in the folder held nor in the one that the path now leads to.
TEST_F(PosixCopyTest, ADestinationMovedDuringTheCopyTakesNoName) {
  CpStandIn moving(
      "/bin/cp -- \"$src\" \"$name\" && mv \"$DESTINATION\" \"$DESTINATION.moved\" && "
      "mkdir \"$DESTINATION\"");
  OneFile files;
  setenv("DESTINATION", (files.root.Path() / "dst").c_str(), 1);
  CopyOutcome outcome = files.Copy();
  unsetenv("DESTINATION");
  EXPECT_EQ(outcome.result, CopyResult::kFailed);
  EXPECT_EQ(outcome.step, CopyStep::kMoveToName);
  EXPECT_EQ(outcome.check, CopyCheck::kDestinationMoved);
  Tree expected = files.kNothingCopied;
  expected["dst.moved"] = "<dir>";
  EXPECT_EQ(files.root.Tree(), expected);
}

// An ending signal during the copy or during its flush: the copy never takes its name, what it
// made is cleared away, and the program then ends by that very signal. A signal to the program
// alone reaches the copy command too, which would otherwise run to its end for nothing.
TEST_F(PosixCopyTest, AnInterruptionKeepsTheCopyFromItsNameAndEndsByItsSignal) {
  struct Case {
    std::string_view what;
    std::string_view stand_in;  // Empty for cp itself.
    int flush_signal;           // Raised during the flush, when not 0.
    int signal_number;
  };
  const Case cases[] = {
      {"SIGTERM during the copy", "kill -TERM $PPID; exec sleep 20", 0, SIGTERM},
      {"SIGHUP during the copy", "kill -HUP $PPID; exec sleep 20", 0, SIGHUP},
      {"SIGINT during the flush", "", SIGINT, SIGINT},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::optional<CpStandIn> stand_in;
    if (!c.stand_in.empty()) stand_in.emplace(std::string(c.stand_in));
    OneFile files;
    auto start = std::chrono::steady_clock::now();
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      BeginCopyRun();
      flush_fault.signal_number = c.flush_signal;
      CopyOutcome outcome = files.Copy();
      flush_fault.signal_number = 0;
      if (outcome.result != CopyResult::kInterrupted || outcome.check != CopyCheck::kInterrupted) {
        _exit(1);
      }
      EndInterrupted();
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFSIGNALED(status)) << "exit status " << WEXITSTATUS(status);
    if (WIFSIGNALED(status)) {
      EXPECT_EQ(WTERMSIG(status), c.signal_number);
    }
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
    EXPECT_EQ(files.root.Tree(), files.kNothingCopied);
  }
}

// Runs one copy in a child whose standard error is `error` and gives what the child wrote there.
// The copy command's stand-in writes a message naming a file whose name holds characters that
// would steer a terminal.
constexpr std::string_view kSteeringMessage =
    "cp: error writing 'inv\u202Egpj.exe\u2066.txt\u2069\x1b[2J': No space left on device\n";

void CopyWithStandardError(int error, const TempFolder& root) {
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    dup2(error, STDERR_FILENO);
    HoldDestination(PathIn(root, "dst/"));
    CopyOutcome outcome = CopyIn(root, "src/a.txt", "a.txt");
    _exit(outcome.check == CopyCheck::kCommandFailed ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

// What the copy above writes to its standard error when that is a file: the message exactly as
// the copy command wrote it.
std::string ErrorsInFile(const TempFolder& root) {
  const fs::path errors = root.Path() / "errors";
  int file = open(errors.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (file < 0) {
    ADD_FAILURE() << "can't open " << errors;
    return "";
  }
  CopyWithStandardError(file, root);
  close(file);
  return test::ReadFile(errors);
}

// The copy command's messages are shown as the program's own lines: at a terminal without the
// characters that would steer it, in a file exactly as written.
TEST_F(PosixCopyTest, TheCopyCommandsMessagesAreShownAsTheProgramsOwnLines) {
  CpStandIn failing("printf '%s' \"$MESSAGE\" >&2; exit 1");
  setenv("MESSAGE", std::string(kSteeringMessage).c_str(), 1);
  TempFolder root;
  root.WriteFile("src/a.txt", "photo");
  root.MakeDirectory("dst");
  EXPECT_EQ(ErrorsInFile(root), kSteeringMessage);

  int terminal = -1;
  int shown = -1;
  ASSERT_EQ(openpty(&terminal, &shown, nullptr, nullptr, nullptr), 0);
  CopyWithStandardError(shown, root);
  close(shown);
  std::string screen;
  char buffer[512];
  for (ssize_t count; (count = read(terminal, buffer, sizeof buffer)) > 0;) {
    screen.append(buffer, static_cast<std::size_t>(count));
  }
  close(terminal);
  unsetenv("MESSAGE");
  EXPECT_EQ(screen, "cp: error writing 'inv?gpj.exe?.txt??[2J': No space left on device\r\n");
}

// A message in pieces, or without its line end, is passed on whole all the same.
TEST_F(PosixCopyTest, AMessageInPiecesIsShownWhole) {
  CpStandIn failing(
      "printf 'cp: one ' >&2; sleep 0.1; printf 'line\\ncp: no line end' >&2; exit 1");
  TempFolder root;
  root.WriteFile("src/a.txt", "photo");
  root.MakeDirectory("dst");
  EXPECT_EQ(ErrorsInFile(root), "cp: one line\ncp: no line end");
}

// What the progress shows, as a test sees it, and when.
std::vector<std::string> shown_lines;
std::vector<double> shown_at;
int erased = 0;

// The progress of a long copy appears after about half a second, a few times a second, growing
// with the copy, and is erased at its end; a short copy shows none.
TEST_F(PosixCopyTest, OnlyALongCopyShowsItsProgress) {
  struct Case {
    std::string_view what;
    std::string_view script;
    bool shown;
  };
  const Case cases[] = {
      {"a short copy", "printf 'xxxx' > f", false},
      {"a long copy", "for i in 1 2 3 4 5 6; do printf x >> f; sleep 0.25; done", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempFolder root;
    root.MakeDirectory("work");
    int directory = open((root.Path() / "work").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(directory, 0);
    shown_lines.clear();
    shown_at.clear();
    erased = 0;
    sigset_t mask;
    sigemptyset(&mask);
    const double start = Now();
    {
      CopyProgress progress(4, start,
                            {[](std::string_view line) {
                               shown_lines.emplace_back(line);
                               shown_at.push_back(Now());
                             },
                             [] { ++erased; }});
      ProgramEnd end = RunProgram("/bin/sh", {"sh", "-c", std::string(c.script)}, directory, 0,
                                  mask, "f", progress);
      EXPECT_TRUE(end.succeeded);
    }
    close(directory);
    if (!c.shown) {
      EXPECT_TRUE(shown_lines.empty());
      EXPECT_EQ(erased, 0);
      continue;
    }
    // About 1.5 s: shown from half a second on, at most four times a second.
    ASSERT_GE(shown_at.size(), 2u);
    EXPECT_GE(shown_at.front() - start, 0.5);
    for (std::size_t i = 1; i < shown_at.size(); ++i) {
      EXPECT_GE(shown_at[i] - shown_at[i - 1], 0.24);
    }
    EXPECT_EQ(erased, 1);
    // The copy's half of the work only: nothing is written out yet.
    EXPECT_EQ(shown_lines.back().substr(0, 4), "50% ");
  }
}

// The output of `command` run by the shell, without its last line end; empty when it fails.
std::string Output(const std::string& command) {
  std::string output;
  if (FILE* pipe = popen((command + " 2>/dev/null").c_str(), "r"); pipe != nullptr) {
    char buffer[256];
    while (fgets(buffer, sizeof buffer, pipe) != nullptr) output += buffer;
    if (pclose(pipe) != 0) output.clear();
  }
  if (!output.empty() && output.back() == '\n') output.pop_back();
  return output;
}

// An exFAT image on a loop device, mounted through FUSE for all as a desktop mounts a stick:
// every file the user 1000's, every mode open to all.
class SharedStick {
 public:
  explicit SharedStick(const TempFolder& root) : mount_point_(root.Path() / "stick") {
    fs::create_directory(mount_point_);
    std::string image = (root.Path() / "stick.img").string();
    if (geteuid() != 0 ||
        std::system(("truncate -s 16M " + image + " && mkfs.exfat " + image + " >/dev/null 2>&1")
                        .c_str()) != 0) {
      return;
    }
    device_ = Output("losetup -f --show " + image);
    if (device_.empty()) return;
    mounted_ = std::system(("mount.exfat-fuse -o uid=1000,umask=000 " + device_ + " " +
                            mount_point_.string() + " >/dev/null 2>&1")
                               .c_str()) == 0;
  }
  ~SharedStick() {
    if (mounted_) std::system(("umount " + mount_point_.string()).c_str());
    if (!device_.empty()) std::system(("losetup -d " + device_).c_str());
  }
  SharedStick(const SharedStick&) = delete;
  SharedStick& operator=(const SharedStick&) = delete;

  bool Mounted() const { return mounted_; }
  const fs::path& Folder() const { return mount_point_; }

 private:
  fs::path mount_point_;
  std::string device_;
  bool mounted_ = false;
};

// Another user copies onto a stick mounted for all: the file system won't let them set a
// file's times, but the copy is what counts. It takes its name, says that the times were not
// kept, and a name taken there is still never replaced, though the file system can neither
// move without replacing nor link.
TEST_F(PosixCopyTest, AnotherUserCopiesOntoAStickSharedByAll) {
  TempFolder root;
  SharedStick stick(root);
  if (!stick.Mounted()) GTEST_SKIP() << "needs root, a loop device, mkfs.exfat and exfat-fuse";
  fs::permissions(root.Path(), fs::perms::owner_all | fs::perms::group_exec |
                                   fs::perms::others_read | fs::perms::others_exec);
  root.WriteFile("src/p.jpg", "photo");
  fs::permissions(root.Path() / "src/p.jpg", fs::perms::owner_read | fs::perms::others_read);
  root.WriteFile("src/q.jpg", "other");
  fs::permissions(root.Path() / "src/q.jpg", fs::perms::owner_read | fs::perms::others_read);
  fs::permissions(root.Path() / "src",
                  fs::perms::owner_all | fs::perms::others_read | fs::perms::others_exec);
  Field destination;
  destination.Assign(stick.Folder().string() + "/");
  int status = AsAnotherUser([&] {
    if (!HoldDestination(destination).exists) return 10;
    BeginCopyRun();
    CopyOutcome made = CopyIn(root, "src/p.jpg", "p.jpg");
    CopyOutcome taken = CopyIn(root, "src/q.jpg", "p.jpg");
    LeftBehind left = EndCopyRun();
    if (made.result != CopyResult::kCopied) return 11;
    if (made.times_kept) return 12;
    if (taken.result != CopyResult::kFailed || taken.check != CopyCheck::kNameTaken) return 13;
    return left.Empty() && left.unflushed == 0 ? 0 : 14;
  });
  EXPECT_EQ(status, 0);
  std::map<std::string, std::string> entries;
  for (const fs::directory_entry& entry : fs::directory_iterator(stick.Folder())) {
    entries[entry.path().filename().string()] = test::ReadFile(entry.path());
  }
  EXPECT_EQ(entries, (std::map<std::string, std::string>{{"p.jpg", "photo"}}));
}

}  // namespace
}  // namespace veltram
