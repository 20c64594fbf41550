// The Windows program, run under Wine in a pseudo-terminal through every case of the table that
// Windows can show, in every way that its answers can arrive and its output can leave. Wine's
// console draws the screen its own way, so the output is compared byte for byte, CR LF line
// ends and all, where it goes to a file.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "tests/harness/e2e_runner.h"
#include "tests/harness/pty_session.h"
#include "tests/harness/temp_folder.h"

namespace veltram::test {
namespace {

namespace fs = std::filesystem;

class EndToEndWineTest : public testing::TestWithParam<CaseParam> {};

TEST_P(EndToEndWineTest, Runs) {
  const EndToEndCase& c = EndToEndCases()[std::get<0>(GetParam())];
  Mode mode = std::get<1>(GetParam());
  if (c.posix_only) GTEST_SKIP() << "names, keys or faults that only a POSIX system can show";
  if (c.file_input_only && Typed(mode)) GTEST_SKIP() << "answers that can't be typed";
  if (c.answers.size() < 3 && Typed(mode)) {
    // Ctrl+Z and Enter give an empty line there, and take the lines typed ahead along.
    GTEST_SKIP() << "Wine's console knows no end of input typed at the keyboard";
  }
  if (std::string missing = MissingWin32Build(); !missing.empty()) GTEST_FAIL() << missing;
  RunCase(c, mode, WineTarget());
}

INSTANTIATE_TEST_SUITE_P(Cases, EndToEndWineTest, CaseParams(EndToEndCases),
                         CaseTestNames(EndToEndCases));

// Runs that need no key, in every mode and with no terminal at all: Wine then gives the program
// no console, and its answers come straight from the file.
class UnattendedWineTest : public testing::TestWithParam<CaseParam> {};

TEST_P(UnattendedWineTest, Runs) {
  const EndToEndCase& c = UnattendedCases()[std::get<0>(GetParam())];
  if (c.posix_only) GTEST_SKIP() << "faults that only a POSIX system can show";
  if (std::string missing = MissingWin32Build(); !missing.empty()) GTEST_FAIL() << missing;
  RunCase(c, std::get<1>(GetParam()), WineTarget());
}

INSTANTIATE_TEST_SUITE_P(Cases, UnattendedWineTest, CaseParams(UnattendedCases, kUnattendedModes),
                         CaseTestNames(UnattendedCases));

class CommandLineWineTest : public testing::TestWithParam<CommandLineParam> {};

TEST_P(CommandLineWineTest, Runs) {
  const CommandLineCase& c = CommandLineCases()[std::get<0>(GetParam())];
  if (c.posix_only) GTEST_SKIP() << "an argument that only POSIX passes over";
  if (std::string missing = MissingWin32Build(); !missing.empty()) GTEST_FAIL() << missing;
  RunCommandLine(c, WineTarget(), std::get<1>(GetParam()));
}

INSTANTIATE_TEST_SUITE_P(Cases, CommandLineWineTest, AllCommandLineParams(), CommandLineTestName);

// The program without its manifest, as on Windows before UTF-8 could be the program's code page:
// under Wine its code page is 1252, and its output in a file is bytes of that code page.
fs::path WineLegacyProgram() { return Win32Build() / "tests" / "win32" / "veltram_legacy.exe"; }

Target LegacyTarget() {
  return WineTarget([](Launch& launch) {
    for (std::string& part : launch.command) {
      if (part == WineProgram().string()) part = WineLegacyProgram().string();
    }
  });
}

// `cases`, and the shared cases of how answers from a file are read, which hold in any code page.
std::vector<EndToEndCase> WithAnswerFileCases(std::vector<EndToEndCase> cases) {
  for (const EndToEndCase& c : EndToEndCases()) {
    if (c.name == "SkipsAByteOrderMarkBeforeTheAnswers" || c.name == "RefusesAnswersInUtf16")
      cases.push_back(c);
  }
  return cases;
}

const std::vector<EndToEndCase>& LegacyCases() {
  static const std::string kOutside = " >>> SKIPPED: name outside the system's code page!\n";
  static const std::vector<EndToEndCase> cases = WithAnswerFileCases({
      {.name = "SkipsANameOutsideTheCodePage",
       .before = {{"src/café.jpg", "cafe"}, {"src/写真.jpg", "shashin"}, {"dst/", ""}},
       .answers = {"src", "dst", ""},
       .keys = {"\r"},
       .output = Dialogue("src{SEP}*.*", "dst{SEP}") + kStart +
                 Copied("caf\xe9.jpg", "dst{SEP}caf\xe9.jpg") + "??.jpg" + kOutside,
       .status = 2,
       .added = {{"dst/café.jpg", "cafe"}}},
      // The system would give the full-width letter as "a": a.txt copied twice, ａ.txt never.
      {.name = "NeverTakesALookAlikeForAName",
       .before = {{"src/a.txt", "a"}, {"src/ａ.txt", "full-width"}, {"dst/", ""}},
       .answers = {"src", "dst", ""},
       .keys = {"\r"},
       .output = Dialogue("src{SEP}*.*", "dst{SEP}") + kStart + Copied("a.txt", "dst{SEP}a.txt") +
                 "?.txt" + kOutside,
       .status = 2,
       .added = {{"dst/a.txt", "a"}}},
      // Typed, a character that the code page lacks is refused with its line, never fitted onto
      // another folder's name.
      {.name = "RefusesATypedCharacterOutsideTheCodePage",
       .before = {{"写真/a.txt", "a"}, {"dst/", ""}},
       .answers = {"写真", "dst", ""},
       .output = kBanner + kAskSource +
                 "\nERROR: Source path contains a character outside the system's code page, "
                 "aborting...\n",
       .status = 1,
       .typed_only = true},
  });
  return cases;
}

class EndToEndWineLegacyTest : public testing::TestWithParam<CaseParam> {};

TEST_P(EndToEndWineLegacyTest, Runs) {
  const EndToEndCase& c = LegacyCases()[std::get<0>(GetParam())];
  Mode mode = std::get<1>(GetParam());
  if (c.typed_only && !Typed(mode)) GTEST_SKIP() << "what only the console's characters can show";
  if (c.file_input_only && Typed(mode)) GTEST_SKIP() << "answers that can't be typed";
  if (std::string missing = MissingWin32Build(); !missing.empty()) GTEST_FAIL() << missing;
  RunCase(c, mode, LegacyTarget());
}

INSTANTIATE_TEST_SUITE_P(Cases, EndToEndWineLegacyTest, CaseParams(LegacyCases),
                         CaseTestNames(LegacyCases));

// The program without its manifest in a Japanese system's code page, 932, where the second byte
// of a character can be a backslash: Wine takes its code page from the locale, which is made in
// the build tree where the machine has none, with a Wine prefix of its own.
constexpr std::string_view kJapaneseLocale = "ja_JP.UTF-8";

// The locale's settings for Wine, after the build's own; none when the locale can't be made.
std::vector<std::string> JapaneseEnvironment() {
  static const std::vector<std::string> settings = []() -> std::vector<std::string> {
    fs::path locales = fs::absolute(Win32Build() / "locale");
    fs::path prefix = fs::absolute(Win32Build() / "wineprefix-ja");
    std::vector<std::string> pairs = {"WINEPREFIX=" + prefix.string(),
                                      "LOCPATH=" + locales.string(),
                                      "LANG=" + std::string(kJapaneseLocale), "LC_ALL="};
    std::string environment;
    for (const std::string& pair : WineEnvironment()) environment += "'" + pair + "' ";
    for (const std::string& pair : pairs) environment += "'" + pair + "' ";
    bool ready =
        (fs::exists(locales / kJapaneseLocale) ||
         std::system(("mkdir -p '" + locales.string() + "' && localedef -i ja_JP -f UTF-8 '" +
                      (locales / kJapaneseLocale).string() + "' >/dev/null 2>&1")
                         .c_str()) == 0) &&
        (fs::exists(prefix / "system.reg") ||
         std::system(("env " + environment + "wineboot -i >/dev/null 2>&1").c_str()) == 0);
    if (!ready) return {};
    return pairs;
  }();
  return settings;
}

Target JapaneseTarget() {
  return WineTarget([](Launch& launch) {
    for (std::string& part : launch.command) {
      if (part == WineProgram().string()) part = WineLegacyProgram().string();
    }
    for (const std::string& pair : JapaneseEnvironment()) launch.environment.push_back(pair);
  });
}

// 表 is the bytes 0x95 0x5C in code page 932: a folder or a name that ends in it ends in a byte
// that is a backslash, and is still no separator.
const std::vector<EndToEndCase>& JapaneseCases() {
  static const std::string kHyo = "\x95\x5c";
  static const std::vector<EndToEndCase> cases = {
      {.name = "SplitsPathsAtWholeCharactersOnly",
       .before = {{"src表/a.txt", "a"},
                  {"src表/表", "hyo"},
                  {"src表/a表", "a hyo"},
                  {"dst表/表", "taken"}},
       .answers = {"src" + kHyo, "dst" + kHyo, ""},
       .keys = {"\r"},
       .output = Dialogue("src" + kHyo + "{SEP}*.*", "dst" + kHyo + "{SEP}") + kStart +
                 Copied("a.txt", "dst" + kHyo + "{SEP}a.txt") +
                 Copied(kHyo, "dst" + kHyo + "{SEP}" + kHyo + "0") +
                 Copied("a" + kHyo, "dst" + kHyo + "{SEP}a" + kHyo),
       .added = {{"dst表/a.txt", "a"}, {"dst表/表0", "hyo"}, {"dst表/a表", "a hyo"}}},
      // An extension is refused for a separator of its own, never for such a byte.
      {.name = "TakesAnExtensionWhoseSecondByteIsABackslash",
       .before = {{"src/a.表", "a"}, {"src/b.txt", "b"}, {"dst/", ""}},
       .answers = {"src", "dst", kHyo},
       .keys = {"\r"},
       .output = Dialogue("src{SEP}*." + kHyo, "dst{SEP}") + kStart +
                 Copied("a." + kHyo, "dst{SEP}a." + kHyo),
       .added = {{"dst/a.表", "a"}}},
      // An answer that ends in half a character is refused before a separator is added to it,
      // which would make the half whole and lead every copy into the folder above.
      {.name = "RefusesADestinationThatEndsInHalfACharacter",
       .before = {{"src/a.txt", "a"}, {"dst/", ""}},
       .answers = {"src", "dst\x95", ""},
       .output = kBanner + kAskSource + kAskDestination +
                 "\nERROR: Destination path contains a character outside the system's code "
                 "page, aborting...!\n",
       .status = 1},
      {.name = "RefusesAnExtensionThatEndsInHalfACharacter",
       .before = {{"src/a.txt", "a"}, {"dst/", ""}},
       .answers = {"src", "dst", "\x95"},
       .output = kBanner + kAskSource + kAskDestination + kAskExtension +
                 "\nERROR: Extension contains a character outside the system's code page, "
                 "aborting...\n",
       .status = 1},
  };
  return cases;
}

// The answers come from a file: typed, they would be the terminal's UTF-8.
constexpr Mode kAnswersFromAFile[] = {Mode::kFileToFile};

class EndToEndWineJapaneseTest : public testing::TestWithParam<CaseParam> {};

TEST_P(EndToEndWineJapaneseTest, Runs) {
  const EndToEndCase& c = JapaneseCases()[std::get<0>(GetParam())];
  if (std::string missing = MissingWin32Build(); !missing.empty()) GTEST_FAIL() << missing;
  if (JapaneseEnvironment().empty()) GTEST_SKIP() << "no ja_JP locale (Debian's locales)";
  RunCase(c, std::get<1>(GetParam()), JapaneseTarget());
}

INSTANTIATE_TEST_SUITE_P(Cases, EndToEndWineJapaneseTest,
                         CaseParams(JapaneseCases, kAnswersFromAFile),
                         CaseTestNames(JapaneseCases));

// Wine's console draws the screen its own way, so the names are looked for on it: each shows as
// the same UTF-8 text as on a Linux terminal. Wine shows a character beyond U+FFFF as two U+FFFD.
TEST(EndToEndWineScreenTest, ShowsEachNameAsItIs) {
  if (std::string missing = MissingWin32Build(); !missing.empty()) GTEST_FAIL() << missing;
  TempFolder work;
  StreamFiles streams;
  const std::string destination = "Zielördner 写真\\";
  const std::vector<std::string> names = {"café.jpg",    "写真.jpg",   "Документы.jpg",
                                          "naïve ü.jpg", "Ärger€.jpg", "emoji😀.jpg"};
  for (const std::string& name : names) work.WriteFile("Fotos café/" + name, name);
  work.MakeDirectory("Zielördner 写真");
  PtySession session;
  ASSERT_TRUE(session.Start(ForTarget(
      WineTarget(), {.directory = work.Path().string(),
                     .input_file = streams.Input({"Fotos café", "Zielördner 写真", "jpg"})})));
  ASSERT_TRUE(session.WaitForRawMode());
  session.Type("\r");
  EXPECT_EQ(session.Wait(), 0);
  std::string screen = session.Screen();
  EXPECT_NE(screen.find("SOURCE-PATH & EXT: Fotos café\\*.jpg"), std::string::npos) << screen;
  for (std::string name : names) {
    if (std::size_t at = name.find("😀"); at != std::string::npos)
      name.replace(at, 4, "\uFFFD\uFFFD");
    std::string line = name + " >>> " + destination + name;
    EXPECT_NE(screen.find(line), std::string::npos) << line << "\n" << screen;
  }
}

// What the console shows of the progress lines after `target` copies a file of each of `names`
// from "src" into "dst".
std::string ScreenAfterCopying(const Target& target, const std::vector<std::string>& names) {
  TempFolder work;
  StreamFiles streams;
  for (const std::string& name : names) work.WriteFile("src/" + name, name);
  work.MakeDirectory("dst");
  PtySession session;
  EXPECT_TRUE(session.Start(ForTarget(target, {.directory = work.Path().string(),
                                               .input_file = streams.Input({"src", "dst", ""})})));
  EXPECT_TRUE(session.WaitForRawMode());
  session.Type("\r");
  EXPECT_EQ(session.Wait(), 0);
  for (const std::string& name : names) EXPECT_TRUE(fs::exists(work.Path() / "dst" / name)) << name;
  return session.Screen();
}

struct ShownName {
  std::string name;   // On the disk, in UTF-8.
  std::string shown;  // On the console.
};

void ExpectShown(const Target& target, const std::vector<ShownName>& names) {
  std::vector<std::string> on_disk;
  for (const ShownName& n : names) on_disk.push_back(n.name);
  std::string screen = ScreenAfterCopying(target, on_disk);
  for (const ShownName& n : names) {
    std::string line = n.shown + " >>> dst\\" + n.shown;
    EXPECT_NE(screen.find(line), std::string::npos) << line << "\n" << screen;
  }
}

// The bidirectional controls and C1 are shown as '?', though a file of the output has them.
TEST(EndToEndWineScreenTest, ShowsControlCharactersOfANameAsQuestionMarks) {
  if (std::string missing = MissingWin32Build(); !missing.empty()) GTEST_FAIL() << missing;
  ExpectShown(WineTarget(), {{"photo\u202egpj.exe", "photo?gpj.exe"},
                             {"ctl\u0081.txt", "ctl?.txt"},
                             {"\u00c2\u20acx.txt", "\u00c2\u20acx.txt"}});
}

// In code page 1252, "Â€" and "Â™" are the bytes C2 80 and C2 99, which in UTF-8 would be C1:
// the console shows the letters that they are there, and only C1 itself as '?'.
TEST(EndToEndWineLegacyScreenTest, ShowsTheLettersOfTheCodePageAsTheyAre) {
  if (std::string missing = MissingWin32Build(); !missing.empty()) GTEST_FAIL() << missing;
  ExpectShown(LegacyTarget(), {{"\u00c2\u20acx.txt", "\u00c2\u20acx.txt"},
                               {"\u00c2\u2122.txt", "\u00c2\u2122.txt"},
                               {"ctl\u0081.txt", "ctl?.txt"}});
}

// With the output in a file, the console still shows the summary and the question that the key
// answers, whether the answers come from a file or are typed. Wine draws its console on the
// terminal only while standard error is there, so it stays there.
TEST(EndToEndWineScreenTest, ShowsTheSummaryOnTheConsoleWhenTheOutputGoesToAFile) {
  if (std::string missing = MissingWin32Build(); !missing.empty()) GTEST_FAIL() << missing;
  const std::vector<std::string> answers = {"Fotos café", "dst", "jpg"};
  const std::string dialogue = WithEcho(Dialogue("Fotos café\\*.jpg", "dst\\"), {}, false);
  const std::string summary = dialogue.substr(dialogue.find("\n\nATTENTION"));
  for (bool typed : {false, true}) {
    SCOPED_TRACE(typed ? "answers typed" : "answers from a file");
    TempFolder work;
    StreamFiles streams;
    work.WriteFile("Fotos café/a.jpg", "a");
    work.MakeDirectory("dst");
    Launch launch = {.directory = work.Path().string(), .output_file = streams.Output()};
    if (!typed) launch.input_file = streams.Input(answers);
    PtySession session;
    ASSERT_TRUE(session.Start(ForTarget(WineTarget(), std::move(launch))));
    ASSERT_TRUE(session.WaitForRawMode());
    if (typed) {
      for (const std::string& answer : answers) session.Type(answer + "\r");
    }
    EXPECT_TRUE(session.WaitFor("Press <ENTER> to start copying, or <ESC> to quit:"))
        << session.Screen();
    // The keys typed before the question shows are discarded just after it shows: ENTER is
    // pressed a moment later, as a person would.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    session.Type("\r");
    EXPECT_EQ(session.Wait(), 0);
    ExpectShownInOrder(session.Screen(), summary);
    std::string output;
    for (char c : dialogue + kStart + Copied("a.jpg", "dst\\a.jpg")) {
      if (c == '\n') output += '\r';
      output += c;
    }
    EXPECT_EQ(ReadFile(streams.Output()), output) << "standard output keeps the dialogue";
  }
}

// Without a terminal Wine gives no console, so there is no key to wait for: the program says so
// and copies nothing.
TEST(EndToEndWineNoConsoleTest, RefusesToWaitForAKeyThatCanNeverCome) {
  if (std::string missing = MissingWin32Build(); !missing.empty()) GTEST_FAIL() << missing;
  RunWithoutTerminal({"wine", WineProgram().string()}, WineEnvironment(), '\\', true);
}

}  // namespace
}  // namespace veltram::test
