// The copy command with a stand-in for the command interpreter, named by COMSPEC, or with none
// that can start: what reaches the interpreter, and what the program does with what it did.

#include <windows.h>
// After windows.h, which it needs.
#include <sddl.h>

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

// What a copy came to, as a failure's line would say it.
std::string Described(const CopyOutcome& outcome) {
  return "result " + std::to_string(static_cast<int>(outcome.result)) + ", step " +
         std::to_string(static_cast<int>(outcome.step)) + ", check " +
         std::to_string(static_cast<int>(outcome.check)) + ", error " +
         std::to_string(outcome.error);
}

class InterpreterTest : public testing::Test {
 protected:
  InterpreterTest() {
    root_.WriteFile("src/photo.jpg", "0123456789");
    root_.MakeDirectory("dst");
  }
  ~InterpreterTest() override { EndCopyRun(); }
  // Copies `source`, below the root, into the destination folder `destination` under `name`,
  // holding the folder first as its answer does.
  CopyOutcome CopyInto(std::string_view source, std::string_view name,
                       std::string_view destination = "dst\\") {
    Field folder;
    if (destination.rfind(".\\", 0) == 0) {
      folder.Assign({destination});
    } else {
      folder.Assign({root_.Prefix(), destination});
    }
    HoldDestination(folder);
    Field from;
    if (source.rfind(".\\", 0) == 0) {
      from.Assign({source});
    } else {
      from = PathIn(root_, source);
    }
    return RunCopyCommand(from, name);
  }
  bool Copy() {
    CopyOutcome outcome = CopyInto("src\\photo.jpg", "photo.jpg");
    EXPECT_TRUE(outcome.left_behind.Empty()) << outcome.left_behind.path;
    return outcome.result == CopyResult::kCopied;
  }
  std::map<std::string, std::string> Copied() const {
    std::map<std::string, std::string> tree = kUntouched;
    tree["dst/photo.jpg"] = "0123456789";
    return tree;
  }

  TempFolder root_;
};

// Under Wine, whose interpreter would expand %NAME% and !NAME! once more inside a path.
bool UnderWine() {
  return GetProcAddress(GetModuleHandleA("ntdll.dll"), "wine_get_version") != nullptr;
}

TEST_F(InterpreterTest, ThePathsNeverEnterTheCommandLineAndNoSwitchesComeFromTheEnvironment) {
  root_.WriteFile("src/a&b ^c (z).jpg", "special");
  Recorded recorded;
  Variable switches("COPYCMD", "/-Y /A");
  CopyOutcome outcome = CopyInto("src\\a&b ^c (z).jpg", "a&b ^c (z).jpg");
  EXPECT_EQ(outcome.result, CopyResult::kCopied) << Described(outcome);
  EXPECT_EQ(outcome.bytes, 7u);
  std::string log_text = test::ReadFile(recorded.log);
  std::size_t line_end = log_text.find('\n');
  ASSERT_NE(line_end, std::string::npos) << log_text;
  std::string line = log_text.substr(0, line_end);
  EXPECT_EQ(line.find(root_.Path().filename().string()), std::string::npos) << line;
  EXPECT_EQ(line.find("a&b"), std::string::npos) << line;
  EXPECT_NE(line.find(" /d "), std::string::npos) << line;  // No AutoRun commands.
  EXPECT_NE(line.find(" /b "), std::string::npos) << line;  // A binary copy.
  EXPECT_EQ(log_text.substr(line_end), "\nCOPYCMD=");
  EXPECT_EQ(root_.Tree()["dst/a&b ^c (z).jpg"], "special");
}

// Wine's interpreter would read '%' and '!' in a path as the start of a variable; Windows' own
// reads the paths' variable once. Under Wine such a path never reaches the interpreter.
TEST_F(InterpreterTest, APathThatTheInterpreterWouldChangeNeverReachesItUnderWine) {
  struct Text {
    const char* text;
    bool changed_under_wine;
  };
  const Text texts[] = {{"photo.jpg", false},         {"100%.jpg", true},     {"%OS%", true},
                        {"!VELTRAM_COPY!.txt", true}, {"a&b (z).jpg", false}, {"", false}};
  for (const Text& t : texts) {
    EXPECT_EQ(InterpreterWouldChange(t.text), t.changed_under_wine && UnderWine()) << t.text;
  }
  if (!UnderWine()) GTEST_SKIP() << "Windows' own interpreter changes no path";
  root_.WriteFile("src/100%.jpg", "percent");
  Recorded recorded;
  struct Copy {
    const char* source;
    const char* name;
    CopyStep step;
  };
  const Copy copies[] = {{"src\\100%.jpg", "a.jpg", CopyStep::kReachSource},
                         {"src\\photo.jpg", "!OS!.jpg", CopyStep::kReachPaths},
                         {"src\\photo.jpg", "%OS%.jpg", CopyStep::kReachPaths}};
  std::map<std::string, std::string> before = root_.Tree();
  for (const Copy& c : copies) {
    CopyOutcome outcome = CopyInto(c.source, c.name);
    EXPECT_EQ(outcome.result, CopyResult::kFailed) << c.source;
    EXPECT_EQ(outcome.step, c.step) << c.source;
    EXPECT_EQ(outcome.check, CopyCheck::kInterpreterChanges) << c.source;
  }
  EXPECT_EQ(test::ReadFile(recorded.log), "<missing>");
  EXPECT_EQ(root_.Tree(), before);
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
    const char* name;
    CopyOutcome outcome;
    const char* theirs = nullptr;  // What another program left at dst\photo.jpg.
    const char* destination = "dst\\";
  };
  const Failure cases[] = {
      {nullptr,
       "fail",
       "src\\photo.jpg",
       "photo.jpg",
       {CopyResult::kFailed, CopyStep::kRunCopyProgram, CopyCheck::kCommandFailed}},
      {nullptr,
       "partial",
       "src\\photo.jpg",
       "photo.jpg",
       {CopyResult::kFailed, CopyStep::kRunCopyProgram, CopyCheck::kCopyIncomplete}},
      {nullptr,
       "take",
       "src\\photo.jpg",
       "photo.jpg",
       {CopyResult::kFailed, CopyStep::kMoveToName, CopyCheck::kNameTaken},
       "theirs"},
      // A second name of the copy's file, which could change the copy once it is placed.
      {nullptr,
       "link",
       "src\\photo.jpg",
       "copy.jpg",
       {CopyResult::kFailed, CopyStep::kRunCopyProgram, CopyCheck::kPlanted},
       "0123456789"},
      {"C:\\no such folder\\cmd.exe",
       "copy",
       "src\\photo.jpg",
       "photo.jpg",
       {CopyResult::kFailed, CopyStep::kRunCopyProgram, CopyCheck::kSystemError,
        ERROR_PATH_NOT_FOUND}},
      {nullptr,
       "copy",
       "src\\missing.jpg",
       "photo.jpg",
       {CopyResult::kFailed, CopyStep::kOpenSource, CopyCheck::kSystemError, ERROR_FILE_NOT_FOUND}},
      {nullptr,
       "copy",
       "src\\folder.jpg",
       "photo.jpg",
       {CopyResult::kFailed, CopyStep::kOpenSource, CopyCheck::kNotPlainFile}},
      // No destination held: its answer was refused.
      {nullptr,
       "copy",
       "src\\photo.jpg",
       "photo.jpg",
       {CopyResult::kFailed, CopyStep::kHoldDestination, CopyCheck::kSystemError,
        ERROR_INVALID_HANDLE},
       nullptr,
       "gone\\"},
      {nullptr,
       "copy",
       "src\\photo.*",
       "photo.jpg",
       {CopyResult::kFailed, CopyStep::kReachSource, CopyCheck::kNameChanged}},
      {nullptr,
       "copy",
       "src\\photo.jpg",
       "photo?.jpg",
       {CopyResult::kFailed, CopyStep::kReachPaths, CopyCheck::kNameChanged}},
      {nullptr,
       "copy",
       "src\\photo.jpg.",
       "photo.jpg",
       {CopyResult::kUnreachable, CopyStep::kReachSource, CopyCheck::kNameChanged}},
      {nullptr,
       "copy",
       "src\\photo.jpg",
       "aux.jpg",
       {CopyResult::kUnreachable, CopyStep::kReachPaths, CopyCheck::kNameChanged}},
  };
  for (const Failure& c : cases) {
    SCOPED_TRACE(std::string(c.fake) + " " + c.source + " to " + c.destination + c.name);
    Variable comspec("COMSPEC", c.comspec ? c.comspec : kFake.c_str());
    Variable fake("VELTRAM_FAKE", c.fake);
    CopyOutcome outcome = CopyInto(c.source, c.name, c.destination);
    EXPECT_EQ(outcome.result, c.outcome.result);
    EXPECT_EQ(outcome.step, c.outcome.step);
    EXPECT_EQ(outcome.check, c.outcome.check);
    EXPECT_EQ(outcome.error, c.outcome.error);
    EXPECT_EQ(outcome.bytes, 0u);
    EXPECT_TRUE(outcome.left_behind.Empty()) << outcome.left_behind.path;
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
  EXPECT_EQ(CopyInto("src\\photo.*", "photo.jpg").result, CopyResult::kFailed);
  EXPECT_EQ(CopyInto("src\\photo.jpg", "photo?.jpg").result, CopyResult::kFailed);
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

// The copy's name is held while the interpreter writes it, which a copy command that shares it
// with no one can't: such a copy is made all the same, the private directory alone keeping
// others out.
TEST_F(InterpreterTest, ACopyCommandThatSharesTheNameWithNoOneStillCopies) {
  Variable comspec("COMSPEC", kFake.c_str());
  Variable fake("VELTRAM_FAKE", "exclusive");
  EXPECT_TRUE(Copy());
  EXPECT_EQ(root_.Tree(), Copied());
}

// The private directory lets in the program's own user alone, whatever the destination lets
// others do, and passes nothing on: nobody else can put an entry there for the copy to write
// through. Wine keeps no access list of its own, only what the file's mode can say, and always
// names the system's account beside the owner.
TEST_F(InterpreterTest, ThePrivateDirectoryLetsInItsOwnerAlone) {
  Recorded recorded;
  Variable fake("VELTRAM_FAKE", "acl");
  ASSERT_TRUE(Copy());
  std::string list = test::ReadFile(recorded.log);
  HANDLE token = INVALID_HANDLE_VALUE;
  ASSERT_TRUE(OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token));
  alignas(8) unsigned char user[256];
  DWORD size = 0;
  ASSERT_TRUE(GetTokenInformation(token, TokenUser, user, sizeof user, &size));
  CloseHandle(token);
  char* sid = nullptr;
  ASSERT_TRUE(ConvertSidToStringSidA(reinterpret_cast<TOKEN_USER*>(user)->User.Sid, &sid));
  std::string own = sid;
  LocalFree(sid);
  ASSERT_EQ(list.rfind("D:", 0), 0u) << list;
  if (!UnderWine()) {
    EXPECT_EQ(list.rfind("D:P(", 0), 0u) << "protected: " << list;
  }
  // Each entry "(A;flags;rights;;;SID)" allows the owner, and nobody else.
  int owners = 0;
  for (std::size_t at = list.find('('); at != std::string::npos; at = list.find('(', at + 1)) {
    std::string entry = list.substr(at + 1, list.find(')', at) - at - 1);
    std::string trustee = entry.substr(entry.rfind(';') + 1);
    EXPECT_EQ(entry.rfind("A;", 0), 0u) << entry;
    if (trustee == own) {
      ++owners;
      if (!UnderWine()) {
        EXPECT_EQ(entry, "A;;FA;;;" + own) << "inherits nothing";
      }
    } else {
      EXPECT_TRUE(UnderWine() && trustee == "SY") << entry;
    }
  }
  EXPECT_EQ(owners, 1) << list;
}

// Windows' own copy command says "1 file(s) copied." on its standard output after each copy:
// that goes to standard error, so that standard output holds the program's own lines alone.
TEST_F(InterpreterTest, TheCopyCommandsOwnLineGoesToStandardError) {
  Variable comspec("COMSPEC", kFake.c_str());
  Variable fake("VELTRAM_FAKE", "chatty");
  TempFolder streams;
  auto open = [&](const char* name) {
    SECURITY_ATTRIBUTES inherited{sizeof inherited, nullptr, TRUE};
    return CreateFileA((streams.Prefix() + name).c_str(), GENERIC_WRITE, FILE_SHARE_READ,
                       &inherited, CREATE_ALWAYS, 0, nullptr);
  };
  HANDLE output = open("out");
  HANDLE error = open("err");
  HANDLE saved_output = GetStdHandle(STD_OUTPUT_HANDLE);
  HANDLE saved_error = GetStdHandle(STD_ERROR_HANDLE);
  SetStdHandle(STD_OUTPUT_HANDLE, output);
  SetStdHandle(STD_ERROR_HANDLE, error);
  bool copied = Copy();
  SetStdHandle(STD_OUTPUT_HANDLE, saved_output);
  SetStdHandle(STD_ERROR_HANDLE, saved_error);
  CloseHandle(output);
  CloseHandle(error);
  EXPECT_TRUE(copied);
  EXPECT_EQ(test::ReadFile(streams.Prefix() + "out"), "");
  EXPECT_EQ(test::ReadFile(streams.Prefix() + "err"), "        1 file(s) copied.\r\n");
}

// A copy is read back from the medium and compared with its source before it takes its name,
// when the run asks for it: one spoiled on its way, though of the right size, never takes it.
TEST_F(InterpreterTest, AVerifiedCopyThatDiffersFromItsSourceNeverTakesItsName) {
  Variable comspec("COMSPEC", kFake.c_str());
  Variable fake("VELTRAM_FAKE", "spoil");
  BeginCopyRun({.verify = true});
  CopyOutcome outcome = CopyInto("src\\photo.jpg", "photo.jpg");
  EXPECT_EQ(outcome.result, CopyResult::kFailed) << Described(outcome);
  EXPECT_EQ(outcome.step, CopyStep::kVerifyCopy);
  EXPECT_EQ(outcome.check, CopyCheck::kCopyDiffers);
  EXPECT_TRUE(outcome.left_behind.Empty()) << outcome.left_behind.path;
  EXPECT_EQ(root_.Tree(), kUntouched);
  EndCopyRun();
  // Without the read-back, only the size is checked, and the spoiled copy would pass.
  std::map<std::string, std::string> spoiled = kUntouched;
  spoiled["dst/photo.jpg"] = "0123456788";
  EXPECT_EQ(CopyInto("src\\photo.jpg", "photo.jpg").result, CopyResult::kCopied);
  EXPECT_EQ(root_.Tree(), spoiled);
  // A whole copy passes the read-back, across more than one block of it.
  DeleteFileA(PathIn(root_, "dst\\photo.jpg").CStr());
  std::string large(200 * 1024 + 17, 'x');
  for (std::size_t i = 0; i < large.size(); ++i) large[i] = static_cast<char>(i * 7 + i / 300);
  root_.WriteFile("src/large.jpg", large);
  Variable whole("VELTRAM_FAKE", "copy");
  BeginCopyRun({.verify = true});
  outcome = CopyInto("src\\large.jpg", "large.jpg");
  EXPECT_EQ(outcome.result, CopyResult::kCopied) << Described(outcome);
  EXPECT_EQ(outcome.bytes, large.size());
  EXPECT_EQ(root_.Tree()["dst/large.jpg"], large);
}

// Ctrl+Break during a copy: the copy is cleared away and the copy comes back as interrupted, for
// the run to say so before the program ends; the next copy of the run is not tried.
TEST_F(InterpreterTest, AnInterruptedCopyIsClearedAwayAndComesBackAsInterrupted) {
  Variable comspec("COMSPEC", kFake.c_str());
  Variable fake("VELTRAM_FAKE", "interrupt");
  // A console of the test's own, which the stand-in shares, where the test has none.
  bool own_console = AllocConsole() != 0;
  CopyOutcome outcome = CopyInto("src\\photo.jpg", "photo.jpg");
  if (outcome.result == CopyResult::kCopied) {
    GTEST_SKIP() << "no Ctrl+Break reaches the processes of a console here (Wine delivers none)";
  }
  EXPECT_EQ(outcome.result, CopyResult::kInterrupted) << Described(outcome);
  EXPECT_EQ(outcome.check, CopyCheck::kInterrupted);
  EXPECT_EQ(root_.Tree(), kUntouched);
  Variable whole("VELTRAM_FAKE", "copy");
  EXPECT_EQ(CopyInto("src\\photo.jpg", "photo.jpg").result, CopyResult::kInterrupted);
  EXPECT_EQ(root_.Tree(), kUntouched);
  if (own_console) FreeConsole();
}

// A copy given its name is whole there: a private directory that can't be removed after it
// (something else was left in it) leaves the copy counted as made, and the directory in place,
// named as left behind.
TEST_F(InterpreterTest, APrivateDirectoryLeftBehindLeavesTheCopyMade) {
  Variable comspec("COMSPEC", kFake.c_str());
  Variable fake("VELTRAM_FAKE", "litter");
  CopyOutcome outcome = CopyInto("src\\photo.jpg", "photo.jpg");
  EXPECT_EQ(outcome.result, CopyResult::kCopied);
  EXPECT_EQ(outcome.left_behind.error, static_cast<SystemError>(ERROR_DIR_NOT_EMPTY));
  std::map<std::string, std::string> tree = root_.Tree();
  std::map<std::string, std::string> left;
  for (const auto& [path, content] : tree) {
    if (path.rfind("dst/", 0) == 0 && path != "dst/photo.jpg") left[path] = content;
  }
  for (const auto& [path, content] : left) tree.erase(path);
  EXPECT_EQ(tree, Copied());
  ASSERT_EQ(left.size(), 2u) << "the private directory and what was left in it";
  EXPECT_EQ(outcome.left_behind.path, root_.Prefix() + "dst\\" + left.begin()->first.substr(4));
  EXPECT_EQ(left.rbegin()->second, "stray");
}

// A name that the system's paths make into another (without its final dots or blanks, or a
// device), or that would lead out of the destination folder, is neither copied from nor copied
// to: the copy would read or write another file.
TEST_F(InterpreterTest, ANameThatThePathsChangeIsNeverCopiedFromOrTo) {
  Recorded recorded;
  root_.MakeDirectory("dst\\sub");
  struct Names {
    const char* source;
    const char* name;
  };
  const Names cases[] = {
      {"src\\photo.jpg.", "photo.jpg"},   {"src\\photo.jpg ", "photo.jpg"},
      {"src\\photo.jpg. .", "photo.jpg"}, {"src\\photo.jpg", "photo.jpg."},
      {"src\\photo.jpg", "photo.jpg  "},  {"src\\photo.jpg", "nul"},
      {"src\\photo.jpg", "com1"},         {"src\\photo.jpg", "con.jpg"},
      {"src\\photo.jpg", "sub\\a.jpg"},   {"src\\photo.jpg", "..\\a.jpg"},
  };
  for (const auto& [source, name] : cases) {
    EXPECT_EQ(CopyInto(source, name).result, CopyResult::kUnreachable) << source << " to " << name;
  }
  EXPECT_EQ(test::ReadFile(recorded.log), "<missing>");
  std::map<std::string, std::string> expected = kUntouched;
  expected["dst/sub"] = "<dir>";
  EXPECT_EQ(root_.Tree(), expected);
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
    const std::string* folder;  // The current directory, and the destination held.
    const char* source;         // A path that starts with ".\\" is below the current
                                // directory, any other below the root.
    const char* name;
    CopyResult result;
  };
  const Limit cases[] = {
      // 257 for the target, 259 for the copy inside the private directory.
      {&at256, "src\\photo.jpg", "a", CopyResult::kCopied},
      // 258 and 260: the system reaches the target, but not through a private directory.
      {&at257, "src\\photo.jpg", "a", CopyResult::kBeyondLimit},
      // A target of 260, and a source of 260.
      {&at257, "src\\photo.jpg", "abc", CopyResult::kBeyondLimit},
      {&at257, ".\\abc", "a", CopyResult::kBeyondLimit},
  };
  for (const Limit& c : cases) {
    SCOPED_TRACE(std::to_string(c.folder->size()) + " " + c.source + " " + c.name);
    ASSERT_TRUE(SetCurrentDirectoryA(c.folder->c_str()));
    CopyOutcome outcome = CopyInto(c.source, c.name, ".\\");
    EXPECT_EQ(outcome.result, c.result) << Described(outcome);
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
