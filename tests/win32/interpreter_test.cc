// The copy command with a stand-in for the command interpreter, named by COMSPEC, or with none
// that can start: what reaches the interpreter, and what the program does with what it did.

#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>

#include "platform/platform.h"
#include "tests/harness/temp_folder.h"
#include "tests/harness/test_paths.h"

namespace veltram {
namespace {

using test::PathIn;
using test::TempFolder;

// The stand-in, in the build tree: a path that the Unix side names.
const std::string kFake = test::WindowsPath(VELTRAM_FAKE_INTERPRETER);

// Sets an environment variable of this process, which the interpreter inherits, for one test.
class Variable {
 public:
  Variable(const char* name, const char* value) : name_(name) {
    char saved[32768];
    DWORD length = GetEnvironmentVariableA(name, saved, sizeof saved);
    had_ = length > 0 && length < sizeof saved;
    if (had_) saved_.assign(saved, length);
    SetEnvironmentVariableA(name, value);
  }
  ~Variable() { SetEnvironmentVariableA(name_, had_ ? saved_.c_str() : nullptr); }
  Variable(const Variable&) = delete;
  Variable& operator=(const Variable&) = delete;

 private:
  const char* name_;
  bool had_ = false;
  std::string saved_;
};

const std::map<std::string, std::string> kUntouched = {
    {"src", "<dir>"}, {"src/photo.jpg", "0123456789"}, {"dst", "<dir>"}};

// The stand-in in place of the interpreter, writing what reached it to a log of its own.
struct Recorded {
  TempFolder logs;
  std::string log = logs.Prefix() + "line";
  Variable comspec{"COMSPEC", kFake.c_str()};
  Variable fake{"VELTRAM_FAKE", "record"};
  Variable log_path{"VELTRAM_FAKE_LOG", log.c_str()};
};

class InterpreterTest : public testing::Test {
 protected:
  InterpreterTest() {
    root_.WriteFile("src/photo.jpg", "0123456789");
    root_.MakeDirectory("dst");
  }
  bool Copy() {
    return RunCopyCommand(PathIn(root_, "src\\photo.jpg"), PathIn(root_, "dst\\photo.jpg"))
               .result == CopyResult::kCopied;
  }
  std::map<std::string, std::string> Copied() const {
    std::map<std::string, std::string> tree = kUntouched;
    tree["dst/photo.jpg"] = "0123456789";
    return tree;
  }

  TempFolder root_;
};

TEST_F(InterpreterTest, ThePathsNeverEnterTheCommandLineAndNoSwitchesComeFromTheEnvironment) {
  root_.WriteFile("src/a&b %x% !y! (z).jpg", "special");
  Recorded recorded;
  Variable switches("COPYCMD", "/-Y /A");
  EXPECT_EQ(RunCopyCommand(PathIn(root_, "src\\a&b %x% !y! (z).jpg"),
                           PathIn(root_, "dst\\a&b %x% !y! (z).jpg"))
                .result,
            CopyResult::kCopied);
  std::string log_text = test::ReadFile(recorded.log);
  std::size_t line_end = log_text.find('\n');
  ASSERT_NE(line_end, std::string::npos) << log_text;
  std::string line = log_text.substr(0, line_end);
  EXPECT_EQ(line.find(root_.Path().filename().string()), std::string::npos) << line;
  EXPECT_EQ(line.find("a&b"), std::string::npos) << line;
  EXPECT_NE(line.find(" /d "), std::string::npos) << line;  // No AutoRun commands.
  EXPECT_NE(line.find(" /b "), std::string::npos) << line;  // A binary copy.
  EXPECT_EQ(log_text.substr(line_end), "\nCOPYCMD=");
  EXPECT_EQ(root_.Tree()["dst/a&b %x% !y! (z).jpg"], "special");
}

TEST_F(InterpreterTest, ACopyThatFailsOrFallsShortIsNotPlaced) {
  Variable comspec("COMSPEC", kFake.c_str());
  for (const char* what : {"fail", "partial"}) {
    Variable fake("VELTRAM_FAKE", what);
    EXPECT_FALSE(Copy()) << what;
    EXPECT_EQ(root_.Tree(), kUntouched) << what;
  }
}

// Each failure names the step that failed and why: the program's own check, or the system's
// error of the call that failed.
TEST_F(InterpreterTest, EachFailureSaysWhichStepFailedAndWhy) {
  root_.MakeDirectory("src\\folder.jpg");
  struct Failure {
    const char* comspec;  // The interpreter, the stand-in where none is named.
    const char* fake;     // What the stand-in does.
    const char* source;
    const char* target;
    CopyOutcome outcome;
    const char* theirs = nullptr;  // What another program left at dst\photo.jpg.
  };
  const Failure cases[] = {
      {nullptr,
       "fail",
       "src\\photo.jpg",
       "dst\\photo.jpg",
       {CopyResult::kFailed, CopyStep::kRunCopyProgram, CopyCheck::kCommandFailed}},
      {nullptr,
       "partial",
       "src\\photo.jpg",
       "dst\\photo.jpg",
       {CopyResult::kFailed, CopyStep::kRunCopyProgram, CopyCheck::kCopyIncomplete}},
      {nullptr,
       "take",
       "src\\photo.jpg",
       "dst\\photo.jpg",
       {CopyResult::kFailed, CopyStep::kMoveToName, CopyCheck::kNameTaken},
       "theirs"},
      {"C:\\no such folder\\cmd.exe",
       "copy",
       "src\\photo.jpg",
       "dst\\photo.jpg",
       {CopyResult::kFailed, CopyStep::kRunCopyProgram, CopyCheck::kSystemError,
        ERROR_PATH_NOT_FOUND}},
      {nullptr,
       "copy",
       "src\\missing.jpg",
       "dst\\photo.jpg",
       {CopyResult::kFailed, CopyStep::kOpenSource, CopyCheck::kSystemError, ERROR_FILE_NOT_FOUND}},
      {nullptr,
       "copy",
       "src\\folder.jpg",
       "dst\\photo.jpg",
       {CopyResult::kFailed, CopyStep::kOpenSource, CopyCheck::kNotPlainFile}},
      {nullptr,
       "copy",
       "src\\photo.jpg",
       "gone\\photo.jpg",
       {CopyResult::kFailed, CopyStep::kHoldDestination, CopyCheck::kSystemError,
        ERROR_FILE_NOT_FOUND}},
      {nullptr,
       "copy",
       "src\\photo.*",
       "dst\\photo.jpg",
       {CopyResult::kFailed, CopyStep::kReachSource, CopyCheck::kNameChanged}},
      {nullptr,
       "copy",
       "src\\photo.jpg",
       "dst\\photo?.jpg",
       {CopyResult::kFailed, CopyStep::kReachPaths, CopyCheck::kNameChanged}},
      {nullptr,
       "copy",
       "src\\photo.jpg.",
       "dst\\photo.jpg",
       {CopyResult::kUnreachable, CopyStep::kReachSource, CopyCheck::kNameChanged}},
      {nullptr,
       "copy",
       "src\\photo.jpg",
       "dst\\aux.jpg",
       {CopyResult::kUnreachable, CopyStep::kReachPaths, CopyCheck::kNameChanged}},
  };
  for (const Failure& c : cases) {
    SCOPED_TRACE(std::string(c.fake) + " " + c.source + " to " + c.target);
    Variable comspec("COMSPEC", c.comspec ? c.comspec : kFake.c_str());
    Variable fake("VELTRAM_FAKE", c.fake);
    CopyOutcome outcome = RunCopyCommand(PathIn(root_, c.source), PathIn(root_, c.target));
    EXPECT_EQ(outcome.result, c.outcome.result);
    EXPECT_EQ(outcome.step, c.outcome.step);
    EXPECT_EQ(outcome.check, c.outcome.check);
    EXPECT_EQ(outcome.error, c.outcome.error);
    std::map<std::string, std::string> expected = kUntouched;
    expected["src/folder.jpg"] = "<dir>";
    if (c.theirs) expected["dst/photo.jpg"] = c.theirs;
    EXPECT_EQ(root_.Tree(), expected);
    DeleteFileA(PathIn(root_, "dst\\photo.jpg").CStr());
  }
}

TEST_F(InterpreterTest, AnInterpreterThatCannotStartCopiesNothing) {
  Variable comspec("COMSPEC", "C:\\no such folder\\cmd.exe");
  EXPECT_FALSE(Copy());
  EXPECT_EQ(root_.Tree(), kUntouched);
}

TEST_F(InterpreterTest, AnInterpreterPlantedInTheCurrentDirectoryNeverRuns) {
  TempFolder planted;
  std::string log = planted.Prefix() + "ran";
  ASSERT_TRUE(CopyFileA(kFake.c_str(), (planted.Prefix() + "cmd.exe").c_str(), FALSE));
  char saved[MAX_PATH];
  GetCurrentDirectoryA(sizeof saved, saved);
  ASSERT_TRUE(SetCurrentDirectoryA(planted.Prefix().c_str()));
  Variable fake("VELTRAM_FAKE", "record");
  Variable log_path("VELTRAM_FAKE_LOG", log.c_str());
  // Neither without COMSPEC nor with one that names it without an absolute path.
  for (const char* comspec_value : {static_cast<const char*>(nullptr), "cmd.exe"}) {
    Variable comspec("COMSPEC", comspec_value);
    EXPECT_TRUE(Copy());
    EXPECT_EQ(root_.Tree(), Copied());
    EXPECT_TRUE(DeleteFileA(PathIn(root_, "dst\\photo.jpg").CStr()));
  }
  SetCurrentDirectoryA(saved);
  EXPECT_EQ(test::ReadFile(log), "<missing>");
}

TEST_F(InterpreterTest, AWildcardNeverReachesTheCopyCommand) {
  Recorded recorded;
  EXPECT_EQ(RunCopyCommand(PathIn(root_, "src\\photo.*"), PathIn(root_, "dst\\photo.jpg")).result,
            CopyResult::kFailed);
  EXPECT_EQ(
      RunCopyCommand(PathIn(root_, "src\\photo.jpg"), PathIn(root_, "dst\\photo?.jpg")).result,
      CopyResult::kFailed);
  EXPECT_EQ(test::ReadFile(recorded.log), "<missing>");
  EXPECT_EQ(root_.Tree(), kUntouched);
}

// Neither the destination nor the private directory that the copy goes into can be renamed or
// removed, which is the first step to putting a junction in its place, while the copy runs.
TEST_F(InterpreterTest, TheDestinationAndThePrivateDirectoryStayInPlaceWhileACopyIsMade) {
  Variable comspec("COMSPEC", kFake.c_str());
  for (const char* what : {"rename", "rename-private", "remove-private"}) {
    Variable fake("VELTRAM_FAKE", what);
    EXPECT_TRUE(Copy()) << what;
    EXPECT_EQ(root_.Tree(), Copied()) << what;
    DeleteFileA(PathIn(root_, "dst\\photo.jpg").CStr());
  }
}

// A copy given its name is whole there: a private directory that can't be removed after it
// (something else was left in it) leaves the copy counted as made, and the directory in place.
TEST_F(InterpreterTest, APrivateDirectoryLeftBehindLeavesTheCopyMade) {
  Variable comspec("COMSPEC", kFake.c_str());
  Variable fake("VELTRAM_FAKE", "litter");
  EXPECT_EQ(RunCopyCommand(PathIn(root_, "src\\photo.jpg"), PathIn(root_, "dst\\photo.jpg")).result,
            CopyResult::kCopied);
  std::map<std::string, std::string> tree = root_.Tree();
  std::map<std::string, std::string> left;
  for (const auto& [path, content] : tree) {
    if (path.rfind("dst/", 0) == 0 && path != "dst/photo.jpg") left[path] = content;
  }
  for (const auto& [path, content] : left) tree.erase(path);
  EXPECT_EQ(tree, Copied());
  ASSERT_EQ(left.size(), 2u) << "the private directory and what was left in it";
  EXPECT_EQ(left.rbegin()->second, "stray");
}

// A name that the system's paths make into another (without its final dots or blanks, or a
// device) is neither copied from nor copied to: the copy would read or write another file.
TEST_F(InterpreterTest, ANameThatThePathsChangeIsNeverCopiedFromOrTo) {
  Recorded recorded;
  struct Names {
    const char* source;
    const char* target;
  };
  const Names cases[] = {
      {"src\\photo.jpg.", "dst\\photo.jpg"},   {"src\\photo.jpg ", "dst\\photo.jpg"},
      {"src\\photo.jpg. .", "dst\\photo.jpg"}, {"src\\photo.jpg", "dst\\photo.jpg."},
      {"src\\photo.jpg", "dst\\photo.jpg  "},  {"src\\photo.jpg", "dst\\nul"},
      {"src\\photo.jpg", "dst\\com1"},         {"src\\photo.jpg", "dst\\con.jpg"},
  };
  for (const auto& [source, target] : cases) {
    EXPECT_EQ(RunCopyCommand(PathIn(root_, source), PathIn(root_, target)).result,
              CopyResult::kUnreachable)
        << source << " to " << target;
  }
  EXPECT_EQ(test::ReadFile(recorded.log), "<missing>");
  EXPECT_EQ(root_.Tree(), kUntouched);
}

// The copy goes through a private directory with a one-character name, and its own name there
// has one character too: a copy within the system's path limit through it is made; beyond the
// limit, whether of the target or of the way to it, nothing is tried.
TEST_F(InterpreterTest, ATargetIsCopiedUpToTheSystemsPathLimitAndNotTriedBeyond) {
  Variable comspec("COMSPEC", kFake.c_str());
  Variable fake("VELTRAM_FAKE", "copy");
  // Folders below the root whose absolute paths, with a final separator, are 256 and 257 long.
  auto folder_of = [&](std::size_t length) {
    std::string prefix = root_.Prefix() + "deep\\";
    std::string folder =
        std::string(length - prefix.size() - 2 - 100, 'd') + "\\" + std::string(100, 'e');
    root_.MakeDirectory("deep\\" + folder);
    return prefix + folder + "\\";
  };
  const std::string at256 = folder_of(256);
  const std::string at257 = folder_of(257);
  ASSERT_EQ(at256.size(), 256u);
  ASSERT_EQ(at257.size(), 257u);
  const std::map<std::string, std::string> before = root_.Tree();
  char saved[MAX_PATH];
  GetCurrentDirectoryA(sizeof saved, saved);
  struct Limit {
    const std::string* folder;  // The current directory.
    const char* source;         // A path that starts with ".\\" is below the current
    const char* target;         // directory, any other below the root.
    CopyResult result;
  };
  const Limit cases[] = {
      // 257 for the target, 259 for the copy inside the private directory.
      {&at256, "src\\photo.jpg", ".\\a", CopyResult::kCopied},
      // 258 and 260: the system reaches the target, but not through a private directory.
      {&at257, "src\\photo.jpg", ".\\a", CopyResult::kBeyondLimit},
      // A target of 260, and a source of 260.
      {&at257, "src\\photo.jpg", ".\\abc", CopyResult::kBeyondLimit},
      {&at257, ".\\abc", "dst\\photo.jpg", CopyResult::kBeyondLimit},
  };
  auto where = [&](std::string_view path) {
    Field field;
    if (path.rfind(".\\", 0) == 0) {
      field.Assign({path});
    } else {
      field.Assign({root_.Prefix(), path});
    }
    return field;
  };
  for (const Limit& c : cases) {
    SCOPED_TRACE(std::to_string(c.folder->size()) + " " + c.source + " " + c.target);
    ASSERT_TRUE(SetCurrentDirectoryA(c.folder->c_str()));
    EXPECT_EQ(RunCopyCommand(where(c.source), where(c.target)).result, c.result);
    SetCurrentDirectoryA(saved);
    std::map<std::string, std::string> expected = before;
    if (c.result == CopyResult::kCopied) {
      expected[(std::filesystem::path(*c.folder) / "a")
                   .lexically_relative(root_.Path())
                   .generic_string()] = "0123456789";
    }
    EXPECT_EQ(root_.Tree(), expected);
    DeleteFileA((*c.folder + "a").c_str());
  }
}

}  // namespace
}  // namespace veltram
