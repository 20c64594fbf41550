// The native program onto real file systems, as a power cut or a pulled stick would leave them.
//
// Each file system lies in an image file behind a loop device. A copy of that image file, taken
// while the file system is still mounted, holds exactly what has reached the device: after the
// check that a reboot would run, it is what a person would find on the medium. The tests need
// root, loop devices and each file system's tools, and skip without them.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "tests/harness/e2e_runner.h"
#include "tests/harness/temp_folder.h"

extern char** environ;

namespace veltram::test {
namespace {

namespace fs = std::filesystem;
using Tree = std::map<std::string, std::string>;
using Clock = std::chrono::steady_clock;

// The tools are looked for along PATH and where root's tools lie, which a test runner's PATH may
// leave out.
std::string FindTool(std::string_view name) {
  std::string path = std::getenv("PATH") ? std::getenv("PATH") : "";
  std::istringstream directories(path + ":/usr/sbin:/sbin:/usr/bin:/bin");
  for (std::string directory; std::getline(directories, directory, ':');) {
    fs::path candidate = fs::path(directory) / name;
    if (!directory.empty() && access(candidate.c_str(), X_OK) == 0) return candidate.string();
  }
  return {};
}

struct Finished {
  int status = -1;     // The exit status, or -1 when the tool could not be started.
  std::string output;  // Its standard output and error, together.
};

// Runs a tool of the system, never through a shell, and waits for it.
Finished RunTool(std::vector<std::string> command) {
  Finished finished;
  std::string tool = FindTool(command[0]);
  int pipe_ends[2];
  if (tool.empty() || pipe2(pipe_ends, O_CLOEXEC) != 0) return finished;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipe_ends[1], STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, pipe_ends[1], STDERR_FILENO);
  std::vector<char*> arguments;
  for (std::string& argument : command) arguments.push_back(argument.data());
  arguments.push_back(nullptr);
  pid_t child = -1;
  int spawned = posix_spawn(&child, tool.c_str(), &actions, nullptr, arguments.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(pipe_ends[1]);
  char buffer[4096];
  for (ssize_t got; (got = read(pipe_ends[0], buffer, sizeof buffer)) > 0;) {
    finished.output.append(buffer, static_cast<std::size_t>(got));
  }
  close(pipe_ends[0]);
  int status = 0;
  if (spawned == 0 && waitpid(child, &status, 0) == child && WIFEXITED(status)) {
    finished.status = WEXITSTATUS(status);
  }
  return finished;
}

// A file system that the tests make in an image, how it is mounted, and how a reboot checks it.
struct FileSystem {
  std::string name;                // The tests' name for it.
  std::string packages;            // Where its tools come from.
  std::string driver;              // What /proc/filesystems lists where the system can mount it.
  std::vector<std::string> make;   // Makes it in the image named after these.
  std::vector<std::string> mount;  // Mounts it: "-o OPTIONS DEVICE FOLDER" follow.
  std::vector<std::string> check;  // Checks and mends it as a reboot would, the image after these.
  int worst_mended = 0;            // The highest status of the check that means "now clean".
};

// Named by its name in a test's parameter.
void PrintTo(const FileSystem& system, std::ostream* out) { *out << system.name; }

const FileSystem kExt4 = {.name = "ext4",
                          .packages = "e2fsprogs",
                          .driver = "ext4",
                          .make = {"mkfs.ext4", "-q", "-F"},
                          .mount = {"mount", "-t", "ext4"},
                          .check = {"e2fsck", "-fy"},
                          .worst_mended = 3};
const FileSystem kFat = {.name = "vfat",
                         .packages = "dosfstools",
                         .driver = "vfat",
                         .make = {"mkfs.vfat"},
                         .mount = {"mount", "-t", "vfat"},
                         .check = {"fsck.vfat", "-a"},
                         .worst_mended = 1};
// exFAT as Linux mounts it where the kernel has no driver of its own for it: through FUSE, which
// needs a block device.
const FileSystem kExfatThroughFuse = {.name = "exfat_fuse",
                                      .packages = "exfatprogs, exfat-fuse",
                                      .driver = "fuse",
                                      .make = {"mkfs.exfat"},
                                      .mount = {"mount.exfat-fuse"},
                                      .check = {"fsck.exfat", "-y"},
                                      .worst_mended = 3};

// True when the running kernel lists `driver` among the file systems that it can mount.
bool KernelMounts(const std::string& driver) {
  std::ifstream listed("/proc/filesystems");
  for (std::string line; std::getline(listed, line);) {
    if (line.substr(line.rfind('\t') + 1) == driver) return true;
  }
  return false;
}

// Why these tests can't run here for `system`, or nothing when they can.
std::string WhyNot(const FileSystem& system) {
  if (geteuid() != 0) return "needs root, to attach loop devices and mount them";
  if (access("/dev/loop-control", F_OK) != 0) return "this machine has no loop devices";
  if (!KernelMounts(system.driver)) return "this kernel can't mount " + system.driver;
  if (system.driver == "fuse" && access("/dev/fuse", F_OK) != 0) {
    return "this machine has no /dev/fuse";
  }
  for (const std::string& tool : {system.make[0], system.mount[0], system.check[0],
                                  std::string("losetup"), std::string("umount")}) {
    if (FindTool(tool).empty()) {
      return tool + " is not installed (" +
             (tool == "losetup" || tool == "mount" || tool == "umount" ? "mount"
                                                                       : system.packages) +
             ")";
    }
  }
  return {};
}

// Attaches `image` to a free loop device, read-only when `read_only`: the device's path, or
// nothing, with why in `error`.
std::string AttachLoop(const fs::path& image, bool read_only, std::string& error) {
  std::vector<std::string> command = {"losetup", "-f", "--show"};
  if (read_only) command.push_back("-r");
  command.push_back(image.string());
  Finished attached = RunTool(command);
  if (attached.status != 0) {
    error = "losetup: " + attached.output;
    return {};
  }
  return attached.output.substr(0, attached.output.find('\n'));
}

// Mounts `device` on `folder` as `system` with `options`: nothing, or why it failed.
std::string Mount(const FileSystem& system, const std::string& device, const fs::path& folder,
                  const std::string& options) {
  std::vector<std::string> command = system.mount;
  if (!options.empty()) command.insert(command.end(), {"-o", options});
  command.insert(command.end(), {device, folder.string()});
  Finished mounted = RunTool(command);
  if (mounted.status == 0) return {};
  return system.mount[0] + ": " +
         (mounted.output.empty() ? "could not be started" : mounted.output);
}

// A folder for the images: in memory where the machine has that, so that a flush of the loop
// device costs nothing but the device's own work.
class ImageFolder {
 public:
  ImageFolder() {
    fs::path parent = fs::is_directory("/dev/shm") ? "/dev/shm" : fs::temp_directory_path();
    std::string path = (parent / "veltram-images-XXXXXX").string();
    if (mkdtemp(path.data()) != nullptr) path_ = path;
  }
  ~ImageFolder() {
    std::error_code ignored;
    if (!path_.empty()) fs::remove_all(path_, ignored);
  }
  ImageFolder(const ImageFolder&) = delete;
  ImageFolder& operator=(const ImageFolder&) = delete;

  const fs::path& Path() const { return path_; }

 private:
  fs::path path_;
};

std::string ReadWhole(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream content;
  content << in.rdbuf();
  return content.str();
}

// Every entry of `folder` by its name: a file maps to its content, a directory to "<dir>".
Tree Entries(const fs::path& folder) {
  Tree entries;
  std::error_code error;
  for (const fs::directory_entry& entry : fs::directory_iterator(folder, error)) {
    entries[entry.path().filename().string()] =
        entry.is_directory() ? "<dir>" : ReadWhole(entry.path());
  }
  return entries;
}

// A file system made in a fresh image, attached to a loop device and mounted for as long as it
// is in scope.
class MountedImage {
 public:
  static constexpr const char* kImageSize = "64M";

  explicit MountedImage(const FileSystem& system, const std::string& options = "")
      : image_(folder_.Path() / "image"), mounted_on_(folder_.Path() / "medium") {
    fs::create_directory(mounted_on_);
    std::vector<std::string> make = system.make;
    make.push_back(image_.string());
    for (const std::vector<std::string>& step :
         {std::vector<std::string>{"truncate", "-s", kImageSize, image_.string()}, make}) {
      Finished done = RunTool(step);
      if (done.status != 0) {
        error_ = step[0] + ": " + done.output;
        return;
      }
    }
    loop_ = AttachLoop(image_, false, error_);
    if (loop_.empty()) return;
    error_ = Mount(system, loop_, mounted_on_, options);
    mounted_ = error_.empty();
  }
  ~MountedImage() {
    if (mounted_) RunTool({"umount", mounted_on_.string()});
    if (!loop_.empty()) RunTool({"losetup", "-d", loop_});
  }
  MountedImage(const MountedImage&) = delete;
  MountedImage& operator=(const MountedImage&) = delete;

  /// Empty once mounted, else what went wrong.
  const std::string& Error() const { return error_; }
  const fs::path& Folder() const { return mounted_on_; }
  /// The file that backs the loop device: what the device holds.
  const fs::path& Image() const { return image_; }

  /// Puts everything written so far on the medium: what the test prepares is no part of what a
  /// power cut may take.
  void Settle() const {
    int held = open(mounted_on_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(held, 0);
    EXPECT_EQ(syncfs(held), 0);
    close(held);
  }

  /// A copy of the image as the device holds it at this moment. The device may be written while
  /// the image is read, and a copy read across a write could hold a state that no power cut can
  /// leave; so it is read again until two reads in a row agree: no write fell between them, and
  /// the second is the device's state at one moment.
  fs::path CrashImage() {
    fs::path taken = folder_.Path() / ("crash-" + std::to_string(++crashes_));
    std::string last = ReadWhole(image_);
    for (int tries = 0; tries < 100; ++tries) {
      std::string again = ReadWhole(image_);
      if (again == last) {
        std::ofstream(taken, std::ios::binary) << again;
        return taken;
      }
      last = std::move(again);
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ADD_FAILURE() << "the device never stayed still for two reads of its image";
    return {};
  }

 private:
  ImageFolder folder_;
  fs::path image_;
  fs::path mounted_on_;
  std::string loop_;
  bool mounted_ = false;
  int crashes_ = 0;
  std::string error_;
};

// What a person finds in `inside` on a medium left as `image` holds it, once a reboot has checked
// it: the check's complaint when it could not make it clean, else the entries there.
struct Rebooted {
  std::string error;
  Tree entries;
};

Rebooted AfterReboot(const FileSystem& system, const fs::path& image, std::string_view inside) {
  Rebooted rebooted;
  std::vector<std::string> check = system.check;
  check.push_back(image.string());
  Finished checked = RunTool(check);
  if (checked.status < 0 || checked.status > system.worst_mended) {
    rebooted.error =
        system.check[0] + " ended with " + std::to_string(checked.status) + ":\n" + checked.output;
    return rebooted;
  }
  TempFolder place;
  place.MakeDirectory("medium");
  fs::path medium = place.Path() / "medium";
  std::string device = AttachLoop(image, true, rebooted.error);
  if (device.empty()) return rebooted;
  rebooted.error = Mount(system, device, medium, "ro");
  if (!rebooted.error.empty()) {
    RunTool({"losetup", "-d", device});
    return rebooted;
  }
  if (fs::is_directory(medium / inside)) {
    rebooted.entries = Entries(medium / inside);
  } else {
    rebooted.error =
        "the medium holds no " + std::string(inside) + ", which was there before the run";
  }
  RunTool({"umount", medium.string()});
  RunTool({"losetup", "-d", device});
  return rebooted;
}

// How the copies of `sources` stand among the entries of a destination.
struct Tally {
  int whole = 0;
  int missing = 0;
  int empty = 0;
  int other_bytes = 0;                 // Under the name, but not the source's bytes.
  std::vector<std::string> strangers;  // Entries that are no copy and no private directory.
};

// The program's own private directory, which may stay behind on a medium pulled mid-run; it is
// hidden, and holds no copy under a name.
bool PrivateDirectory(const std::string& name, const std::string& content) {
  return name.rfind(".veltram-", 0) == 0 && content == "<dir>";
}

Tally Count(const Tree& sources, const Tree& entries) {
  Tally tally;
  for (const auto& [name, content] : sources) {
    auto found = entries.find(name);
    if (found == entries.end()) {
      ++tally.missing;
    } else if (found->second == content) {
      ++tally.whole;
    } else if (found->second.empty()) {
      ++tally.empty;
    } else {
      ++tally.other_bytes;
    }
  }
  for (const auto& [name, content] : entries) {
    if (!sources.count(name) && !PrivateDirectory(name, content)) tally.strangers.push_back(name);
  }
  return tally;
}

// What each entry is, for a message short enough to read: "whole" when it holds its source's
// bytes, "<dir>" for a directory, else its size.
Tree Shown(const Tree& sources, const Tree& entries) {
  Tree shown;
  for (const auto& [name, content] : entries) {
    auto source = sources.find(name);
    shown[name] = content == "<dir>" ? content
                  : source != sources.end() && source->second == content
                      ? "whole"
                      : std::to_string(content.size()) + " bytes";
  }
  return shown;
}

std::string Describe(const Tally& tally) {
  std::string text = std::to_string(tally.whole) + " whole, " + std::to_string(tally.missing) +
                     " missing, " + std::to_string(tally.empty) + " empty, " +
                     std::to_string(tally.other_bytes) + " with other bytes";
  for (const std::string& name : tally.strangers) text += ", stranger " + name;
  return text;
}

// `count` files of `size` bytes each in `work`'s folder src, each of its own bytes.
Tree WriteSources(const TempFolder& work, int count, std::size_t size) {
  Tree sources;
  std::mt19937 random(20261219);
  for (int number = 0; number < count; ++number) {
    std::string content(size, '\0');
    for (char& byte : content) byte = static_cast<char>(random());
    std::string name = "IMG_" + std::to_string(10000 + number).substr(1) + ".jpg";
    work.WriteFile("src/" + name, content);
    sources[name] = content;
  }
  return sources;
}

// The program started with --yes (no key is read) in its own process group, its answers from a
// file and its standard streams to files.
class ProgramRun {
 public:
  ProgramRun(const TempFolder& work, const std::vector<std::string>& answers,
             std::vector<std::string> options = {}, std::vector<std::string> environment = {}) {
    std::string input = streams_.Input(answers);
    std::vector<std::string> command = {NativeProgram(), "--yes"};
    command.insert(command.end(), options.begin(), options.end());
    child_ = fork();
    if (child_ > 0)
      setpgid(child_, child_);  // Also here, so that a signal to the group at once finds it.
    if (child_ != 0) return;
    setpgid(0, 0);
    if (chdir(work.Path().c_str()) != 0) _exit(126);
    for (std::string& pair : environment) putenv(pair.data());
    int in = open(input.c_str(), O_RDONLY);
    int out = open(streams_.Output().c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    int errors = open(streams_.Errors().c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (in < 0 || out < 0 || errors < 0) _exit(126);
    dup2(in, STDIN_FILENO);
    dup2(out, STDOUT_FILENO);
    dup2(errors, STDERR_FILENO);
    std::vector<char*> arguments;
    for (std::string& argument : command) arguments.push_back(argument.data());
    arguments.push_back(nullptr);
    execvp(arguments[0], arguments.data());
    _exit(127);
  }
  ~ProgramRun() {
    if (child_ > 0 && status_ == kRunning) {
      kill(-child_, SIGKILL);
      waitpid(child_, nullptr, 0);
    }
  }
  ProgramRun(const ProgramRun&) = delete;
  ProgramRun& operator=(const ProgramRun&) = delete;

  bool Running() {
    int status = 0;
    if (status_ == kRunning && child_ > 0 && waitpid(child_, &status, WNOHANG) == child_) {
      status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    return status_ == kRunning && child_ > 0;
  }
  /// Stops the program and the copy command that it runs, where they are, and starts them again.
  void Freeze() const { kill(-child_, SIGSTOP); }
  void Thaw() const { kill(-child_, SIGCONT); }

  /// The exit status, or -1 when the program has not ended within `seconds` (it is then killed).
  int Wait(int seconds = 120) {
    Clock::time_point deadline = Clock::now() + std::chrono::seconds(seconds);
    while (Running()) {
      if (Clock::now() > deadline) {
        kill(-child_, SIGKILL);
        waitpid(child_, nullptr, 0);
        status_ = -1;
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return child_ > 0 ? status_ : -1;
  }
  std::string Output() const { return ReadWhole(streams_.Output()); }
  std::string Errors() const { return ReadWhole(streams_.Errors()); }

 private:
  static constexpr int kRunning = -2;
  StreamFiles streams_;
  pid_t child_ = -1;
  int status_ = kRunning;
};

// The plain files that `folder` names, hidden ones left out: the names that the run has given so
// far, as the program itself sees them.
int NamesGiven(const fs::path& folder) {
  int names = 0;
  std::error_code error;
  for (const fs::directory_entry& entry : fs::directory_iterator(folder, error)) {
    if (entry.path().filename().string()[0] != '.') ++names;
  }
  return names;
}

class CopiesOnTheMedium : public testing::TestWithParam<FileSystem> {};

// The run ends with status 0 and the stick is pulled at that moment: every copy is on it, whole,
// under its name.
TEST_P(CopiesOnTheMedium, EveryCopyIsWholeOnTheMediumTheMomentTheRunEnds) {
  const FileSystem& system = GetParam();
  if (std::string why = WhyNot(system); !why.empty()) GTEST_SKIP() << why;
  MountedImage image(system);
  if (!image.Error().empty()) GTEST_SKIP() << "can't mount a loop image here: " << image.Error();
  TempFolder work;
  const Tree sources = WriteSources(work, 20, 100 * 1024);
  fs::create_directory(image.Folder() / "dst");
  image.Settle();

  ProgramRun run(work, {"src", (image.Folder() / "dst").string(), ""});
  ASSERT_EQ(run.Wait(), 0) << run.Errors();
  ASSERT_EQ(Count(sources, Entries(image.Folder() / "dst")).whole, 20) << "the run itself failed";
  fs::path crash = image.CrashImage();
  ASSERT_FALSE(crash.empty());

  Rebooted after = AfterReboot(system, crash, "dst");
  ASSERT_EQ(after.error, "");
  Tally tally = Count(sources, after.entries);
  EXPECT_EQ(tally.whole, 20) << Describe(tally);
  EXPECT_EQ(tally.strangers, std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(FileSystems, CopiesOnTheMedium,
                         testing::Values(kExt4, kFat, kExfatThroughFuse),
                         [](const testing::TestParamInfo<FileSystem>& info) {
                           return info.param.name;
                         });

// A power cut at any moment of a long run: a name holds nothing or the whole copy, never an
// empty or partial one, which would keep the name: the next run would number the photo past it
// and leave it there. The journal
// commits every second, so that names reach the device while the run goes on. At each moment
// the program and its copy command are stopped while the image is taken, and go on after it.
TEST(CopiesOnTheMediumDuringARun, NoNameEverHoldsAnEmptyOrPartialCopy) {
  if (std::string why = WhyNot(kExt4); !why.empty()) GTEST_SKIP() << why;
  MountedImage image(kExt4, "commit=1");
  if (!image.Error().empty()) GTEST_SKIP() << "can't mount a loop image here: " << image.Error();
  constexpr int kFiles = 1500;
  TempFolder work;
  const Tree sources = WriteSources(work, kFiles, 4096);
  const fs::path destination = image.Folder() / "dst";
  fs::create_directory(destination);
  image.Settle();

  ProgramRun run(work, {"src", destination.string(), ""});
  std::vector<fs::path> crashes;
  for (int moment : {kFiles / 5, kFiles / 2, kFiles * 4 / 5}) {
    while (run.Running() && NamesGiven(destination) < moment) {
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    if (!run.Running()) break;
    run.Freeze();
    crashes.push_back(image.CrashImage());
    run.Thaw();
  }
  ASSERT_EQ(run.Wait(), 0) << run.Errors();
  ASSERT_FALSE(crashes.empty()) << "the run ended before the first moment";

  for (std::size_t moment = 0; moment < crashes.size(); ++moment) {
    SCOPED_TRACE("image " + std::to_string(moment + 1) + " of " + std::to_string(crashes.size()));
    ASSERT_FALSE(crashes[moment].empty());
    Rebooted after = AfterReboot(kExt4, crashes[moment], "dst");
    ASSERT_EQ(after.error, "");
    Tally tally = Count(sources, after.entries);
    EXPECT_EQ(tally.empty, 0) << Describe(tally);
    EXPECT_EQ(tally.other_bytes, 0) << Describe(tally);
    EXPECT_EQ(tally.strangers, std::vector<std::string>{});
  }
}

// The file at `path` as the device holds it: its cached pages are dropped first, which a clean
// page allows, so that the read goes to the device.
std::string ReadPastTheCache(const fs::path& path) {
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return "<missing>";
  fdatasync(fd);
  posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
  std::string content;
  char buffer[65536];
  for (ssize_t got; (got = read(fd, buffer, sizeof buffer)) > 0;) {
    content.append(buffer, static_cast<std::size_t>(got));
  }
  close(fd);
  return content;
}

// A copy that is not its source's bytes, while its size is right, never takes its name under
// --verify: not when the copy command wrote a wrong byte, and not when the medium holds another
// byte than the cache does, which only a read from the medium finds. Without --verify the copy
// spoiled on the medium is taken: the cache still shows it right.
TEST(VerifyOnTheMedium, ACopyThatIsNotItsSourceOnTheMediumNeverTakesItsName) {
  if (std::string why = WhyNot(kExt4); !why.empty()) GTEST_SKIP() << why;
  if (FindTool("cp").empty()) GTEST_SKIP() << "no cp on PATH";
  struct Case {
    std::string what;
    bool on_medium;  // The byte changed on the medium behind the cache, else written wrong.
    bool verify;
  };
  const Case cases[] = {
      {"spoiled on the medium behind the cache", true, true},
      {"a wrong byte written", false, true},
      {"spoiled on the medium, without --verify", true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MountedImage image(kExt4);
    if (!image.Error().empty()) GTEST_SKIP() << "can't mount a loop image here: " << image.Error();
    TempFolder work;
    // Larger than a block of the read-back, and spoiled at its last byte.
    std::string a(200 * 1024 + 17, '\0');
    std::mt19937 random(7);
    for (char& byte : a) byte = static_cast<char>(random());
    const Tree sources = {{"a.txt", a}, {"b.txt", "bb"}};
    for (const auto& [name, content] : sources) work.WriteFile("src/" + name, content);
    const fs::path destination = image.Folder() / "dst";
    fs::create_directory(destination);

    // A cp on PATH that spoils the copy of a.txt once the real cp has written it: the program
    // starts it as `cp OPTION... -- SOURCE COPY`.
    std::string spoil = std::string("'") + VELTRAM_SPOIL_COPY + "' \"$copy\"";
    if (c.on_medium) spoil += " '" + image.Image().string() + "'";
    work.WriteFile("bin/cp", "#!/bin/sh\nfor copy; do :; done\n'" + FindTool("cp") +
                                 "' \"$@\" || exit\n"
                                 "[ \"${copy##*/}\" = a.txt ] || exit 0\nexec " +
                                 spoil + "\n");
    fs::permissions(work.Path() / "bin/cp", fs::perms::owner_all);
    const char* path = std::getenv("PATH");
    std::vector<std::string> options;
    if (c.verify) options.push_back("--verify");
    ProgramRun run(work, {"src", destination.string(), ""}, options,
                   {"PATH=" + (work.Path() / "bin").string() + ":" + (path ? path : "/bin")});
    int status = run.Wait();
    std::string shown = destination.string() + "/";
    if (c.verify) {
      EXPECT_EQ(status, 2) << run.Errors();
      EXPECT_EQ(RunLines(run.Output()),
                Sorted({"a.txt >>> " + shown + "a.txt  ", "ERROR: a.txt was not copied!",
                        "b.txt >>> " + shown + "b.txt  "}));
      EXPECT_EQ(run.Errors().rfind("veltram: a.txt: ", 0), 0u) << run.Errors();
      EXPECT_NE(run.Errors().find("the copy read back from the medium differs from its source"),
                std::string::npos)
          << run.Errors();
      // Nothing under the name, and the private directory cleared.
      EXPECT_EQ(Shown(sources, Entries(destination)), (Tree{{"b.txt", "whole"}}));
    } else {
      EXPECT_EQ(status, 0) << run.Errors();
      EXPECT_EQ(Shown(sources, Entries(destination)),
                (Tree{{"a.txt", "whole"}, {"b.txt", "whole"}}));
      EXPECT_TRUE(ReadPastTheCache(destination / "a.txt") != a)
          << "the medium holds the right bytes";
    }
  }
}

}  // namespace
}  // namespace veltram::test
