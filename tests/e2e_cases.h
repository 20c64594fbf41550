#pragma once

// The end-to-end cases: what a person types, what the program shows and what the folders hold
// afterwards. The same table drives every build of the program.
//
// In paths, answers and output, {SEP} stands for the platform's path separator. In the output,
// {ECHO} marks where the terminal echoes the next answer typed there.

#include <optional>
#include <source_location>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tests/usage_golden.h"

namespace veltram::test {

/// An entry below the working directory: a path ending in '/' is a folder; a content starting
/// with "-> " makes a symbolic link to the rest.
struct Entry {
  std::string path;
  std::string content;
};

/// A case's name, which remembers where it was made, so that a failure of the case can name its
/// table and its line there, and not only the runner's. The place comes with the name as a
/// default argument, so no case spells it out; in a long table the compiler may place it at the
/// table's end, and the runner then finds the line by the name.
struct CaseName : std::string {
  CaseName(const char* text, std::source_location where = std::source_location::current())
      : std::string(text), file(where.file_name()), line(static_cast<int>(where.line())) {}
  CaseName(std::string text, std::source_location where = std::source_location::current())
      : std::string(std::move(text)),
        file(where.file_name()),
        line(static_cast<int>(where.line())) {}
  const char* file;
  int line;
};

struct EndToEndCase {
  CaseName name;
  std::vector<std::string> arguments;  ///< The program's command-line arguments.
  std::vector<Entry> before;           ///< The folders and files before the run.
  std::vector<std::string> answers;    ///< The lines typed; after fewer than three, input ends.
  /// The key presses at the confirmation, each typed once the program waits for a key anew. A
  /// key that the program passes over without a code ends no wait: it goes with the next one.
  std::vector<std::string> keys;
  std::string output;  ///< Standard output, with '\n' line ends.
  /// What a terminal shows of the output where that differs: each control character of a name or
  /// a typed path as '?'.
  std::string terminal_output;
  /// Standard error, with '\n' line ends, where the case gives it: as the POSIX build writes it,
  /// and as the Windows build does where the system words its reasons otherwise.
  std::optional<std::string> errors;
  std::optional<std::string> windows_errors;
  int status = 0;
  std::vector<Entry> added;      ///< What the run adds; everything else must stay as it was.
  bool posix_only = false;       ///< Names, keys or faults that only a POSIX system can show.
  bool file_input_only = false;  ///< Answers that can't be typed at a terminal.
  bool typed_only = false;       ///< What only the console's own characters can show.
  std::vector<std::string> environment;  ///< NAME=value pairs for the program.
  long file_size_limit = -1;             ///< A limit on the size of the files it writes.
};

inline const std::string kBanner =
    "\n<<< VELTRAM  Ver.0.2.1 >>>\n"
    "\nCopies files from source-path to destination-path\n"
    "and automatically renames existing ones.\n\n"
    "Written by the VELTRAM developers.\n\n";
inline const std::string kAskSource = "\nInput source path <drive:directory> :\n\n{ECHO}";
inline const std::string kAskDestination = "\nInput destination path <drive:directory> :\n\n{ECHO}";
inline const std::string kAskExtension =
    "\nInput extension (e.g. JPG, TXT, DOC, or press <ENTER> for all) :\n\n{ECHO}";
inline const std::string kStart = "Start copying...\n";
inline const std::string kBye = "Bye!\n\n";
inline const std::string kSourceMissing =
    "\nERROR: Source directory not exists or permission denied, aborting...\n";
inline const std::string kDestinationMissing =
    "\nERROR: Destination directory not exists or permission denied, aborting...!\n";

/// Everything up to the confirmation, for a job with this mask and destination.
inline std::string Dialogue(std::string_view mask, std::string_view destination) {
  return kBanner + kAskSource + kAskDestination + kAskExtension +
         "\n\nATTENTION: Before start copying, check again paths and filemask:\n\n" +
         "SOURCE-PATH & EXT: " + std::string(mask) + "\n" +
         "DESTINATION-PATH : " + std::string(destination) + "\n\n" + "Is everything correct?\n" +
         "Press <ENTER> to start copying, or <ESC> to quit:\n\n";
}

/// Everything up to the confirmation of a job with --subfolders: the summary says so.
inline std::string SubfoldersDialogue(std::string_view mask, std::string_view destination) {
  std::string dialogue = Dialogue(mask, destination);
  dialogue.insert(dialogue.find("DESTINATION-PATH"), "SUBFOLDERS       : included\n");
  return dialogue;
}

inline const std::string kDryRun = "Dry run: nothing is copied...\n";

/// The progress line of one copy.
inline std::string Copied(std::string_view name, std::string_view destination) {
  return std::string(name) + " >>> " + std::string(destination) + "  \n";
}

/// The line of a match that needs no copy: `destination` holds the same bytes already.
inline std::string AlreadyThere(std::string_view name, std::string_view destination) {
  return std::string(name) + " is already there as " + std::string(destination) + "\n";
}

inline std::string Repeat(char c, std::size_t count) { return std::string(count, c); }

/// A file name with control characters, and how a terminal shows it.
struct HostileName {
  std::string name;
  std::string shown;
};

/// Names that a terminal would obey, and one valid multi-byte name that stays as it is.
inline const HostileName kHostileNames[] = {
    {"\x1b]0;PWNED\atitle.txt", "?]0;PWNED?title.txt"},
    {"\x1b[2Jclear.txt", "?[2Jclear.txt"},
    {"new\nline.txt", "new?line.txt"},
    {"cr\rret.txt", "cr?ret.txt"},
    {"bell\a.txt", "bell?.txt"},
    {"del\x7f.txt", "del?.txt"},
    {"csi\u009b31m.txt", "csi?31m.txt"},
    {"caf\u00e9.txt", "caf\u00e9.txt"},
};

/// A file for each hostile name in `folder`, its content its index; then `also`.
inline std::vector<Entry> HostileFiles(const std::string& folder, std::vector<Entry> also = {}) {
  std::vector<Entry> files;
  for (const HostileName& n : kHostileNames) {
    files.push_back({folder + n.name, std::to_string(files.size())});
  }
  files.insert(files.end(), also.begin(), also.end());
  return files;
}

/// The progress lines of the hostile names copied into "dst", as written or as shown.
inline std::string CopiedAll(bool shown) {
  std::string lines;
  for (const HostileName& n : kHostileNames) {
    const std::string& name = shown ? n.shown : n.name;
    lines += Copied(name, "dst{SEP}" + name);
  }
  return lines;
}

inline const std::vector<EndToEndCase>& EndToEndCases() {
  static const std::string kAllBytes = [] {
    std::string bytes;
    for (int round = 0; round < 4; ++round) {
      for (int b = 0; b < 256; ++b) bytes.push_back(static_cast<char>(b));
    }
    return bytes;
  }();
  // Files of several blocks of the comparison, the same size, the last byte apart.
  static const std::string kLargeFile = [] {
    std::string bytes;
    for (int i = 0; i < 300000; ++i) bytes.push_back(static_cast<char>(i * 7 % 251));
    return bytes;
  }();
  static const std::string kChangedLargeFile = [] {
    std::string bytes = kLargeFile;
    bytes.back() = static_cast<char>(bytes.back() + 1);
    return bytes;
  }();
  // A name that just fits the destination "dst{SEP}" and has no room left for a number.
  static const std::string kFullName = Repeat('n', 247) + ".txt";
  // A name that a file system of 255-byte names still holds, but not the path "dst{SEP}" to it.
  static const std::string kWideName = [] {
    std::string name;
    for (int i = 0; i < 83; ++i) name += "写";
    return name + ".jpg";
  }();

  static const std::vector<EndToEndCase> cases = {
      {.name = "CopiesEveryFileIntoAnEmptyFolder",
       .before = {{"src/a.txt", "alpha"}, {"src/b.jpg", "beta"}, {"dst/", ""}},
       .answers = {"src", "dst", ""},
       .keys = {"\r"},
       .output = Dialogue("src{SEP}*.*", "dst{SEP}") + kStart + Copied("a.txt", "dst{SEP}a.txt") +
                 Copied("b.jpg", "dst{SEP}b.jpg"),
       .added = {{"dst/a.txt", "alpha"}, {"dst/b.jpg", "beta"}}},

      {.name = "GivesATakenNameTheFirstFreeNumber",
       .before = {{"src/photo.jpg", "new"},
                  {"src/notes", "n"},
                  {"src/archive.tar.gz", "gz"},
                  {"src/photo0.txt", "p0"},
                  {"dst/photo.jpg", "old"},
                  {"dst/photo0.jpg", "old0"},
                  {"dst/notes/", ""},
                  {"dst/archive.tar.gz", "oldgz"},
                  {"dst/photo0.txt", "oldp0"}},
       .answers = {"src", "dst", ""},
       .keys = {"\r"},
       .output = Dialogue("src{SEP}*.*", "dst{SEP}") + kStart +
                 Copied("photo.jpg", "dst{SEP}photo1.jpg") + Copied("notes", "dst{SEP}notes0") +
                 Copied("archive.tar.gz", "dst{SEP}archive.tar0.gz") +
                 Copied("photo0.txt", "dst{SEP}photo00.txt"),
       .added = {{"dst/photo1.jpg", "new"},
                 {"dst/notes0", "n"},
                 {"dst/archive.tar0.gz", "gz"},
                 {"dst/photo00.txt", "p0"}}},

      {.name = "SelectsPlainFilesByExtensionInEitherCase",
       .before = {{"src/a.jpg", "a"},
                  {"src/B.JPG", "b"},
                  {"src/c.txt", "c"},
                  {"src/d.jpeg", "d"},
                  {"src/folder.jpg/inner.jpg", "inner"},
                  {"dst/", ""}},
       .answers = {"src", "dst", "*.JPG"},
       .keys = {"\r"},
       .output = Dialogue("src{SEP}*.JPG", "dst{SEP}") + kStart + Copied("a.jpg", "dst{SEP}a.jpg") +
                 Copied("B.JPG", "dst{SEP}B.JPG"),
       .added = {{"dst/a.jpg", "a"}, {"dst/B.JPG", "b"}}},

      {.name = "CleansTheExtensionAsTyped",
       .before = {{"src/a.jpg", "a"}, {"src/b.txt", "b"}, {"dst/", ""}},
       .answers = {"src", "dst", "*..jpg"},
       .keys = {"\r"},
       .output = Dialogue("src{SEP}*.jpg", "dst{SEP}") + kStart + Copied("a.jpg", "dst{SEP}a.jpg"),
       .added = {{"dst/a.jpg", "a"}}},

      {.name = "PassesOverHiddenEntriesAndFollowsLinksToFiles",
       .before = {{"src/.hidden", "h"},
                  {"src/a.txt", "a"},
                  {"src/link.txt", "-> a.txt"},
                  {"src/dangling.txt", "-> nowhere"},
                  {"src/folderlink", "-> ."},
                  {"dst/", ""}},
       .answers = {"src", "dst", ""},
       .keys = {"\r"},
       .output = Dialogue("src{SEP}*.*", "dst{SEP}") + kStart + Copied("a.txt", "dst{SEP}a.txt") +
                 Copied("link.txt", "dst{SEP}link.txt"),
       .added = {{"dst/a.txt", "a"}, {"dst/link.txt", "a"}},
       .posix_only = true},

      {.name = "CopiesNamesWithBlanksAndShellCharactersExactly",
       .before = {{"src/my photo.jpg", "blank"},
                  {"src/a&b^c(f)g;h,i=j+k'l.txt", "special"},
                  {"src/-n.txt", "dash"},
                  {"src/--help", "dashes"},
                  {"dst/my photo.jpg", "old"}},
       .answers = {"src", "dst", ""},
       .keys = {"\r"},
       .output = Dialogue("src{SEP}*.*", "dst{SEP}") + kStart +
                 Copied("my photo.jpg", "dst{SEP}my photo0.jpg") +
                 Copied("a&b^c(f)g;h,i=j+k'l.txt", "dst{SEP}a&b^c(f)g;h,i=j+k'l.txt") +
                 Copied("-n.txt", "dst{SEP}-n.txt") + Copied("--help", "dst{SEP}--help"),
       .added = {{"dst/my photo0.jpg", "blank"},
                 {"dst/a&b^c(f)g;h,i=j+k'l.txt", "special"},
                 {"dst/-n.txt", "dash"},
                 {"dst/--help", "dashes"}}},

      {.name = "CopiesNamesThatOnlyPosixAllows",
       .before = {{"src/a*b?c.txt", "glob"},
                  {"src/quote\"s|pipe.txt", "quote"},
                  {"src/back\\slash.txt", "back"},
                  {"src/$(touch x)`id`.txt", "subst"},
                  {"src/<in>.txt", "angle"},
                  {"dst/", ""}},
       .answers = {"src", "dst", "txt"},
       .keys = {"\r"},
       .output = Dialogue("src{SEP}*.txt", "dst{SEP}") + kStart +
                 Copied("a*b?c.txt", "dst{SEP}a*b?c.txt") +
                 Copied("quote\"s|pipe.txt", "dst{SEP}quote\"s|pipe.txt") +
                 Copied("back\\slash.txt", "dst{SEP}back\\slash.txt") +
                 Copied("$(touch x)`id`.txt", "dst{SEP}$(touch x)`id`.txt") +
                 Copied("<in>.txt", "dst{SEP}<in>.txt"),
       .added = {{"dst/a*b?c.txt", "glob"},
                 {"dst/quote\"s|pipe.txt", "quote"},
                 {"dst/back\\slash.txt", "back"},
                 {"dst/$(touch x)`id`.txt", "subst"},
                 {"dst/<in>.txt", "angle"}},
       .posix_only = true},

      {.name = "CopiesNamesOfEveryScriptUnderTheirOwnNames",
       .before = {{"Fotos café/café.jpg", "cafe"},
                  {"Fotos café/写真.jpg", "shashin"},
                  {"Fotos café/Документы.jpg", "dokumenty"},
                  {"Fotos café/naïve ü.jpg", "naive"},
                  {"Fotos café/Ärger€.jpg", "aerger"},
                  {"Fotos café/emoji😀.jpg", "emoji"},
                  {"Fotos café/ａ.txt", "full-width"},
                  {"Zielördner 写真/写真.jpg", "taken"}},
       .answers = {"Fotos café", "Zielördner 写真", "jpg"},
       .keys = {"\r"},
       .output = Dialogue("Fotos café{SEP}*.jpg", "Zielördner 写真{SEP}") + kStart +
                 Copied("café.jpg", "Zielördner 写真{SEP}café.jpg") +
                 Copied("写真.jpg", "Zielördner 写真{SEP}写真0.jpg") +
                 Copied("Документы.jpg", "Zielördner 写真{SEP}Документы.jpg") +
                 Copied("naïve ü.jpg", "Zielördner 写真{SEP}naïve ü.jpg") +
                 Copied("Ärger€.jpg", "Zielördner 写真{SEP}Ärger€.jpg") +
                 Copied("emoji😀.jpg", "Zielördner 写真{SEP}emoji😀.jpg"),
       .added = {{"Zielördner 写真/café.jpg", "cafe"},
                 {"Zielördner 写真/写真0.jpg", "shashin"},
                 {"Zielördner 写真/Документы.jpg", "dokumenty"},
                 {"Zielördner 写真/naïve ü.jpg", "naive"},
                 {"Zielördner 写真/Ärger€.jpg", "aerger"},
                 {"Zielördner 写真/emoji😀.jpg", "emoji"}}},

      // The limits of a field are bytes: 83 characters of three bytes each make this name 253.
      {.name = "SkipsANameWhosePathOutgrowsAFieldInBytes",
       .before = {{"src/" + kWideName, "wide"}, {"src/b.jpg", "b"}, {"dst/", ""}},
       .answers = {"src", "dst", "jpg"},
       .keys = {"\r"},
       .output = Dialogue("src{SEP}*.jpg", "dst{SEP}") + kStart + kWideName +
                 " >>> SKIPPED: path longer than 255 characters!\n" +
                 Copied("b.jpg", "dst{SEP}b.jpg"),
       .status = 2,
       .added = {{"dst/b.jpg", "b"}}},

      // The system also matches the short names, such as PAGE2~1.HTM.
      {.name = "TheExtensionSelectsTheWholeExtensionOnly",
       .before = {{"src/page.htm", "p"},
                  {"src/PAGE3.HTM", "p3"},
                  {"src/page2.html", "p2"},
                  {"src/verylongname.htmlx", "v"},
                  {"dst/", ""}},
       .answers = {"src", "dst", "htm"},
       .keys = {"\r"},
       .output = Dialogue("src{SEP}*.htm", "dst{SEP}") + kStart +
                 Copied("page.htm", "dst{SEP}page.htm") + Copied("PAGE3.HTM", "dst{SEP}PAGE3.HTM"),
       .added = {{"dst/page.htm", "p"}, {"dst/PAGE3.HTM", "p3"}}},

      {.name = "CopiesABinaryFileByteForByte",
       .before = {{"src/data.bin", kAllBytes}, {"dst/", ""}},
       .answers = {"src", "dst", "bin"},
       .keys = {"\r"},
       .output =
           Dialogue("src{SEP}*.bin", "dst{SEP}") + kStart + Copied("data.bin", "dst{SEP}data.bin"),
       .added = {{"dst/data.bin", kAllBytes}}},

      {.name = "EscQuitsWithoutTouchingAFile",
       .before = {{"src/a.txt", "a"}, {"dst/", ""}},
       .answers = {"src", "dst", ""},
       .keys = {"\x1b"},
       .output = Dialogue("src{SEP}*.*", "dst{SEP}") + kBye},

      {.name = "OtherKeysArePassedOver",
       .before = {{"src/a.txt", "a"}, {"dst/", ""}},
       .answers = {"src", "dst", ""},
       .keys = {"x", " ", "\x1b[A", "\x1b[15~", "\r"},
       .output = Dialogue("src{SEP}*.*", "dst{SEP}") + kStart + Copied("a.txt", "dst{SEP}a.txt"),
       .added = {{"dst/a.txt", "a"}}},

      {.name = "CtrlCAndCtrlEnterArePassedOverAndAltBracketQuits",
       .before = {{"src/a.txt", "a"}, {"dst/", ""}},
       .answers = {"src", "dst", ""},
       .keys = {"\x03", "\n", "\x1b[1;5A\x1b]"},
       .output = Dialogue("src{SEP}*.*", "dst{SEP}") + kBye,
       .posix_only = true},

      // The same without Ctrl+C, which Wine's console can't pass on as a key.
      {.name = "CtrlEnterIsPassedOverAndAltBracketQuits",
       .before = {{"src/a.txt", "a"}, {"dst/", ""}},
       .answers = {"src", "dst", ""},
       .keys = {"\n", "\x1b[1;5A\x1b]"},
       .output = Dialogue("src{SEP}*.*", "dst{SEP}") + kBye},

      {.name = "NoMatchCopiesNothing",
       .before = {{"src/a.txt", "a"}, {"dst/", ""}},
       .answers = {"src", "dst", "png"},
       .keys = {"\r"},
       .output = Dialogue("src{SEP}*.png", "dst{SEP}") + kStart},

      {.name = "ASourceThatIsAFileFindsNothing",
       .before = {{"src/a.txt", "a"}, {"dst/", ""}},
       .answers = {"src{SEP}a.txt", "dst", ""},
       .keys = {"\r"},
       .output = Dialogue("src{SEP}a.txt{SEP}*.*", "dst{SEP}") + kStart},

      {.name = "KeepsTrailingSeparatorsAsTyped",
       .before = {{"src/a.txt", "a"}, {"dst/", ""}},
       .answers = {"src{SEP}", "dst{SEP}", ""},
       .keys = {"\r"},
       .output =
           Dialogue("src{SEP}{SEP}*.*", "dst{SEP}") + kStart + Copied("a.txt", "dst{SEP}a.txt"),
       .added = {{"dst/a.txt", "a"}}},

      // Only an empty line selects every file: answers that lost their last line are refused.
      {.name = "RefusesTheExtensionWhenInputEnds",
       .before = {{"src/a.txt", "a"}, {"dst/", ""}},
       .answers = {"src", "dst"},
       .output = kBanner + kAskSource + kAskDestination + kAskExtension +
                 "\nERROR: Extension not given, the answers ended before it, aborting...\n",
       .errors = "veltram: the answers ended before the extension\n",
       .status = 1},

      {.name = "EndsWhenTheDestinationIsTheSource",
       .before = {{"src/a.txt", "a"}, {"src/b.txt", "b"}},
       .answers = {"src", "src", ""},
       .keys = {"\r"},
       .output = Dialogue("src{SEP}*.*", "src{SEP}") + kStart + Copied("a.txt", "src{SEP}a0.txt") +
                 Copied("b.txt", "src{SEP}b0.txt"),
       .added = {{"src/a0.txt", "a"}, {"src/b0.txt", "b"}}},

      {.name = "EndsWhenTheDestinationIsTheSourceSpelledOtherwise",
       .before = {{"src/a.txt", "a"}, {"src/a0.txt", "a0"}},
       .answers = {"src", "src{SEP}..{SEP}src{SEP}.", ""},
       .keys = {"\r"},
       .output = Dialogue("src{SEP}*.*", "src{SEP}..{SEP}src{SEP}.{SEP}") + kStart +
                 Copied("a.txt", "src{SEP}..{SEP}src{SEP}.{SEP}a1.txt") +
                 Copied("a0.txt", "src{SEP}..{SEP}src{SEP}.{SEP}a00.txt"),
       .added = {{"src/a1.txt", "a"}, {"src/a00.txt", "a0"}}},

      {.name = "RefusesAMissingSource",
       .before = {{"dst/", ""}},
       .answers = {"nosuch", "dst", ""},
       .output = kBanner + kAskSource + kSourceMissing,
       .status = 1},

      {.name = "RefusesAnEmptySource",
       .before = {{"dst/", ""}},
       .answers = {""},
       .output = kBanner + kAskSource + kSourceMissing,
       .status = 1},

      {.name = "RefusesASourceWhenInputEnds",
       .before = {{"dst/", ""}},
       .answers = {},
       .output = kBanner + kAskSource + kSourceMissing,
       .status = 1},

      {.name = "RefusesAMissingDestination",
       .before = {{"src/a.txt", "a"}},
       .answers = {"src", "nosuch", ""},
       .output = kBanner + kAskSource + kAskDestination + kDestinationMissing,
       .status = 1},

      {.name = "RefusesAnEmptyDestination",
       .before = {{"src/a.txt", "a"}},
       .answers = {"src", ""},
       .output = kBanner + kAskSource + kAskDestination + kDestinationMissing,
       .status = 1},

      {.name = "RefusesADestinationWhenInputEnds",
       .before = {{"src/a.txt", "a"}},
       .answers = {"src"},
       .output = kBanner + kAskSource + kAskDestination + kDestinationMissing,
       .status = 1},

      {.name = "RefusesADestinationThatIsAFile",
       .before = {{"src/a.txt", "a"}},
       .answers = {"src", "src{SEP}a.txt", ""},
       .output = kBanner + kAskSource + kAskDestination + kDestinationMissing,
       .status = 1},

      {.name = "RefusesASourceLineLongerThanAField",
       .before = {{"dst/", ""}},
       .answers = {Repeat('s', 256), "dst", ""},
       .output =
           kBanner + kAskSource + "\nERROR: Source path longer than 255 characters, aborting...\n",
       .status = 1},

      {.name = "RefusesADestinationThatOutgrowsAField",
       .before = {{"src/a.txt", "a"}},
       .answers = {"src", Repeat('d', 255), ""},
       .output = kBanner + kAskSource + kAskDestination +
                 "\nERROR: Destination path longer than 255 characters, aborting...!\n",
       .status = 1},

      {.name = "RefusesAMaskThatOutgrowsAField",
       .before = {{"src/a.txt", "a"}, {"dst/", ""}},
       .answers = {"src", "dst", Repeat('e', 250)},
       .output = kBanner + kAskSource + kAskDestination + kAskExtension +
                 "\nERROR: Source path and extension longer than 255 characters, aborting...\n",
       .status = 1},

      {.name = "RefusesALineHoldingANulByte",
       .before = {{"dst/", ""}},
       .answers = {std::string("sr\0c", 4), "dst", ""},
       .output =
           kBanner + kAskSource + "\nERROR: Source path contains a NUL character, aborting...\n",
       .status = 1,
       .file_input_only = true},

      // A refused answer says why on standard error, the path quoted so that a blank shows.
      {.name = "ARefusedSourceIsNamedWithItsBlanks",
       .before = {{"dst/", ""}},
       .answers = {"no such ", "dst", ""},
       .output = kBanner + kAskSource + kSourceMissing,
       .errors = "veltram: 'no such ': No such file or directory\n",
       .windows_errors = "veltram: 'no such ': File not found.\n",
       .status = 1},

      {.name = "AnEmptySourceIsSaidToBeEmpty",
       .before = {{"dst/", ""}},
       .answers = {""},
       .output = kBanner + kAskSource + kSourceMissing,
       .errors = "veltram: the source path is empty\n",
       .status = 1},

      // The destination is tested, and named, with the separator that it is given.
      {.name = "ARefusedDestinationIsNamedAsTested",
       .before = {{"src/a.txt", "a"}},
       .answers = {"src", "no such", ""},
       .output = kBanner + kAskSource + kAskDestination + kDestinationMissing,
       .errors = "veltram: 'no such{SEP}': No such file or directory\n",
       .windows_errors = "veltram: 'no such{SEP}': File not found.\n",
       .status = 1},

      {.name = "ADestinationThatIsAFileIsSaidToBeNoDirectory",
       .before = {{"src/a.txt", "a"}},
       .answers = {"src", "src{SEP}a.txt", ""},
       .output = kBanner + kAskSource + kAskDestination + kDestinationMissing,
       .errors = "veltram: 'src{SEP}a.txt{SEP}': Not a directory\n",
       .windows_errors = "veltram: 'src{SEP}a.txt{SEP}': Directory name invalid.\n",
       .status = 1},

      {.name = "AnEmptyDestinationIsSaidToBeEmpty",
       .before = {{"src/a.txt", "a"}},
       .answers = {"src", ""},
       .output = kBanner + kAskSource + kAskDestination + kDestinationMissing,
       .errors = "veltram: the destination path is empty\n",
       .status = 1},

      // An extension that leads out of the source: the search would list the folder "other".
      {.name = "RefusesAnExtensionHoldingTheSystemsSeparator",
       .before = {{"src/a.txt", "a"}, {"other/b.txt", "b"}, {"dst/", ""}},
       .answers = {"src", "dst", "x{SEP}..{SEP}..{SEP}other{SEP}*"},
       .output = kBanner + kAskSource + kAskDestination + kAskExtension +
                 "\nERROR: Extension contains a path separator, aborting...\n",
       .errors = "",
       .status = 1},

      {.name = "SkipsAMatchWhosePathWouldOutgrowAField",
       .before = {{"src/" + kFullName, "long"}, {"src/b.txt", "b"}, {"dst/" + kFullName, "old"}},
       .answers = {"src", "dst", ""},
       .keys = {"\r"},
       .output = Dialogue("src{SEP}*.*", "dst{SEP}") + kStart + kFullName +
                 " >>> SKIPPED: path longer than 255 characters!\n" +
                 Copied("b.txt", "dst{SEP}b.txt"),
       .status = 2,
       .added = {{"dst/b.txt", "b"}},
       .posix_only = true},

      // Two matches: whichever comes first, the run goes on after it.
      {.name = "ReportsACopyCommandThatCannotStart",
       .before = {{"src/a.txt", "a"}, {"src/b.txt", "b"}, {"dst/", ""}},
       .answers = {"src", "dst", ""},
       .keys = {"\r"},
       .output = Dialogue("src{SEP}*.*", "dst{SEP}") + kStart + Copied("a.txt", "dst{SEP}a.txt") +
                 "ERROR: a.txt was not copied!\n" + Copied("b.txt", "dst{SEP}b.txt") +
                 "ERROR: b.txt was not copied!\n",
       .status = 2,
       .posix_only = true,
       .environment = {"PATH=/nonexistent"}},

      // Two copies that fail: whichever comes first, a match follows it.
      {.name = "ReportsACopyThatFailsMidwayAndGoesOn",
       .before = {{"src/big.bin", Repeat('b', 9000)},
                  {"src/big2.bin", Repeat('c', 9000)},
                  {"src/small.txt", "s"},
                  {"dst/", ""}},
       .answers = {"src", "dst", ""},
       .keys = {"\r"},
       .output = Dialogue("src{SEP}*.*", "dst{SEP}") + kStart +
                 Copied("big.bin", "dst{SEP}big.bin") + "ERROR: big.bin was not copied!\n" +
                 Copied("big2.bin", "dst{SEP}big2.bin") + "ERROR: big2.bin was not copied!\n" +
                 Copied("small.txt", "dst{SEP}small.txt"),
       .status = 2,
       .added = {{"dst/small.txt", "s"}},
       .posix_only = true,
       .file_size_limit = 4096},

      // Names that carry control characters: a terminal would obey them (retitle its window,
      // clear its screen, break or overwrite a line), so it shows each as '?'. The copies keep
      // the real names, and a file gets the exact bytes.
      {.name = "ShowsControlCharactersOfNamesAsQuestionMarks",
       .before = HostileFiles("src/", {{"dst/", ""}}),
       .answers = {"src", "dst", "txt"},
       .keys = {"\r"},
       .output = Dialogue("src{SEP}*.txt", "dst{SEP}") + kStart + CopiedAll(false),
       .terminal_output = Dialogue("src{SEP}*.txt", "dst{SEP}") + kStart + CopiedAll(true),
       .added = HostileFiles("dst/"),
       .posix_only = true},

      // The typed paths, in the summary and in the progress lines.
      {.name = "ShowsControlCharactersOfTypedPathsAsQuestionMarks",
       .before = {{"s\trc/a.txt", "a"}, {"d\x1b[2Jst/", ""}},
       .answers = {"s\trc", "d\x1b[2Jst", ""},
       .keys = {"\r"},
       .output = Dialogue("s\trc{SEP}*.*", "d\x1b[2Jst{SEP}") + kStart +
                 Copied("a.txt", "d\x1b[2Jst{SEP}a.txt"),
       .terminal_output =
           Dialogue("s?rc{SEP}*.*", "d?[2Jst{SEP}") + kStart + Copied("a.txt", "d?[2Jst{SEP}a.txt"),
       .added = {{"d\x1b[2Jst/a.txt", "a"}},
       .posix_only = true,
       .file_input_only = true},

      {.name = "ShowsControlCharactersInAnErrorLineAsQuestionMarks",
       .before = {{"src/e\x1b[2Jrr.txt", "e"}, {"dst/", ""}},
       .answers = {"src", "dst", ""},
       .keys = {"\r"},
       .output = Dialogue("src{SEP}*.*", "dst{SEP}") + kStart +
                 Copied("e\x1b[2Jrr.txt", "dst{SEP}e\x1b[2Jrr.txt") +
                 "ERROR: e\x1b[2Jrr.txt was not copied!\n",
       .terminal_output = Dialogue("src{SEP}*.*", "dst{SEP}") + kStart +
                          Copied("e?[2Jrr.txt", "dst{SEP}e?[2Jrr.txt") +
                          "ERROR: e?[2Jrr.txt was not copied!\n",
       .status = 2,
       .posix_only = true,
       .environment = {"PATH=/nonexistent"}},

      // A lone byte 0x9B is CSI to a terminal that reads single bytes ("\x9bJ" clears the screen
      // below the cursor), though no UTF-8; it shows as '?', and so does a 0x85 (NEL, a line break
      // there) among Latin-1 letters.
      {.name = "ShowsALoneC1ByteOfANameAsAQuestionMark",
       .before = {{"src/clear\x9bJ.txt", "c"}, {"src/caf\xe9\x85.txt", "n"}, {"dst/", ""}},
       .answers = {"src", "dst", ""},
       .keys = {"\r"},
       .output = Dialogue("src{SEP}*.*", "dst{SEP}") + kStart +
                 Copied("clear\x9bJ.txt", "dst{SEP}clear\x9bJ.txt") +
                 Copied("caf\xe9\x85.txt", "dst{SEP}caf\xe9\x85.txt"),
       .terminal_output = Dialogue("src{SEP}*.*", "dst{SEP}") + kStart +
                          Copied("clear?J.txt", "dst{SEP}clear?J.txt") +
                          Copied("caf\xe9?.txt", "dst{SEP}caf\xe9?.txt"),
       .added = {{"dst/clear\x9bJ.txt", "c"}, {"dst/caf\xe9\x85.txt", "n"}},
       .posix_only = true},

      // Shown as it is, "photo<U+202E>gpj.exe" would read as "photoexe.jpg"; the copy keeps the
      // real name, and so does a file of the output.
      {.name = "ShowsBidirectionalControlsOfANameAsQuestionMarks",
       .before = {{"src/photo\u202egpj.exe", "x"}, {"src/\u2067rtl\u2069.txt", "i"}, {"dst/", ""}},
       .answers = {"src", "dst", ""},
       .keys = {"\r"},
       .output = Dialogue("src{SEP}*.*", "dst{SEP}") + kStart +
                 Copied("photo\u202egpj.exe", "dst{SEP}photo\u202egpj.exe") +
                 Copied("\u2067rtl\u2069.txt", "dst{SEP}\u2067rtl\u2069.txt"),
       .terminal_output = Dialogue("src{SEP}*.*", "dst{SEP}") + kStart +
                          Copied("photo?gpj.exe", "dst{SEP}photo?gpj.exe") +
                          Copied("?rtl?.txt", "dst{SEP}?rtl?.txt"),
       .added = {{"dst/photo\u202egpj.exe", "x"}, {"dst/\u2067rtl\u2069.txt", "i"}}},

      // Answers saved by an editor that starts its files with a UTF-8 byte-order mark.
      {.name = "SkipsAByteOrderMarkBeforeTheAnswers",
       .before = {{"src/a.txt", "a"}, {"dst/", ""}},
       .answers = {"\xef\xbb\xbfsrc", "dst", ""},
       .keys = {"\r"},
       .output = Dialogue("src{SEP}*.*", "dst{SEP}") + kStart + Copied("a.txt", "dst{SEP}a.txt"),
       .added = {{"dst/a.txt", "a"}},
       .file_input_only = true},

      // Answers saved as UTF-16, as a shell may write them: refused as such, not for the NUL
      // bytes that each ASCII character brings there.
      {.name = "RefusesAnswersInUtf16",
       .before = {{"src/a.txt", "a"}, {"dst/", ""}},
       .answers = {std::string("\xff\xfes\0r\0c\0\r\0", 10), std::string("\0d\0s\0t\0\r\0", 10)},
       .output = kBanner + kAskSource +
                 "\nERROR: Answers are in UTF-16; save them as UTF-8, aborting...\n",
       .status = 1,
       .file_input_only = true},

      // Without --skip-identical the same bytes get a numbered copy, as ever.
      {.name = "WithoutSkipIdenticalTheSameBytesAreCopiedAgain",
       .before = {{"src/photo.jpg", "same"}, {"dst/photo.jpg", "same"}},
       .answers = {"src", "dst", ""},
       .keys = {"\r"},
       .output =
           Dialogue("src{SEP}*.*", "dst{SEP}") + kStart + Copied("photo.jpg", "dst{SEP}photo0.jpg"),
       .added = {{"dst/photo0.jpg", "same"}}},

      {.name = "SkipIdenticalFindsTheSameBytesUnderThePlainName",
       .arguments = {"--skip-identical"},
       .before = {{"src/photo.jpg", kLargeFile},
                  {"src/new.jpg", "new"},
                  {"dst/photo.jpg", kLargeFile}},
       .answers = {"src", "dst", ""},
       .keys = {"\r"},
       .output = Dialogue("src{SEP}*.*", "dst{SEP}") + kStart +
                 AlreadyThere("photo.jpg", "dst{SEP}photo.jpg") +
                 Copied("new.jpg", "dst{SEP}new.jpg"),
       .added = {{"dst/new.jpg", "new"}}},

      // Another size under the plain name, a folder and a file of the same size but other bytes
      // under the first numbers: the search goes on to the copy.
      {.name = "SkipIdenticalFindsTheSameBytesUnderANumberedName",
       .arguments = {"--skip-identical"},
       .before = {{"src/photo.jpg", "new photo"},
                  {"dst/photo.jpg", "old"},
                  {"dst/photo0.jpg/", ""},
                  {"dst/photo1.jpg", "new phot0"},
                  {"dst/photo2.jpg", "new photo"}},
       .answers = {"src", "dst", ""},
       .keys = {"\r"},
       .output = Dialogue("src{SEP}*.*", "dst{SEP}") + kStart +
                 AlreadyThere("photo.jpg", "dst{SEP}photo2.jpg")},

      // The same size, and a difference only in the last byte, past the first blocks read.
      {.name = "SkipIdenticalCopiesAChangedFileOfTheSameSize",
       .arguments = {"--skip-identical"},
       .before = {{"src/photo.jpg", kLargeFile}, {"dst/photo.jpg", kChangedLargeFile}},
       .answers = {"src", "dst", ""},
       .keys = {"\r"},
       .output =
           Dialogue("src{SEP}*.*", "dst{SEP}") + kStart + Copied("photo.jpg", "dst{SEP}photo0.jpg"),
       .added = {{"dst/photo0.jpg", kLargeFile}}},

      // The card copied again into the backup that its first run filled, where an older
      // IMG_0001.jpg already stood: every file is there, nothing is added, and all is well.
      {.name = "SkipIdenticalAddsNothingOnASecondRunOfAFolder",
       .arguments = {"--skip-identical"},
       .before = {{"card/IMG_0001.jpg", "first"},
                  {"card/IMG_0002.jpg", "second"},
                  {"card/empty.txt", ""},
                  {"backup/IMG_0001.jpg", "older"},
                  {"backup/IMG_00010.jpg", "first"},
                  {"backup/IMG_0002.jpg", "second"},
                  {"backup/empty.txt", ""}},
       .answers = {"card", "backup", ""},
       .keys = {"\r"},
       .output = Dialogue("card{SEP}*.*", "backup{SEP}") + kStart +
                 AlreadyThere("IMG_0001.jpg", "backup{SEP}IMG_00010.jpg") +
                 AlreadyThere("IMG_0002.jpg", "backup{SEP}IMG_0002.jpg") +
                 AlreadyThere("empty.txt", "backup{SEP}empty.txt")},

      // Every file of the source is there already: as itself.
      {.name = "SkipIdenticalIntoTheSourceFolderCopiesNothing",
       .arguments = {"--skip-identical"},
       .before = {{"src/a.txt", "a"}, {"src/b.txt", "b"}},
       .answers = {"src", "src", ""},
       .keys = {"\r"},
       .output = Dialogue("src{SEP}*.*", "src{SEP}") + kStart +
                 AlreadyThere("a.txt", "src{SEP}a.txt") + AlreadyThere("b.txt", "src{SEP}b.txt")},

      // A link there is never followed, even to the very file: the match gets its copy.
      {.name = "SkipIdenticalNeverFollowsALink",
       .arguments = {"--skip-identical"},
       .before = {{"src/photo.jpg", "same"}, {"dst/photo.jpg", "-> ../src/photo.jpg"}},
       .answers = {"src", "dst", ""},
       .keys = {"\r"},
       .output =
           Dialogue("src{SEP}*.*", "dst{SEP}") + kStart + Copied("photo.jpg", "dst{SEP}photo0.jpg"),
       .added = {{"dst/photo0.jpg", "same"}},
       .posix_only = true},

      // ---- The copy run: subfolders, the dry run, numbered names past a gap, and the tally ----
      // A run's lines are compared sorted, so the order of the folders shows in the names that
      // the copies take: the camera's first folder keeps IMG_0001.JPG, the next one numbers it.
      {.name = "SubfoldersGatherACardIntoOneFolderInTheOrderOfTheFolders",
       .arguments = {"--subfolders"},
       .before = {{"card/DCIM/101CANON/IMG_0001.JPG", "101-1"},
                  {"card/DCIM/100CANON/IMG_0001.JPG", "100-1"},
                  {"card/DCIM/100CANON/IMG_0002.JPG", "100-2"},
                  {"card/DCIM/102CANON/IMG_0001.JPG", "102-1"},
                  {"dst/", ""}},
       .answers = {"card", "dst", "jpg"},
       .keys = {"\r"},
       .output = SubfoldersDialogue("card{SEP}*.jpg", "dst{SEP}") + kStart +
                 Copied("DCIM{SEP}100CANON{SEP}IMG_0001.JPG", "dst{SEP}IMG_0001.JPG") +
                 Copied("DCIM{SEP}100CANON{SEP}IMG_0002.JPG", "dst{SEP}IMG_0002.JPG") +
                 Copied("DCIM{SEP}101CANON{SEP}IMG_0001.JPG", "dst{SEP}IMG_00010.JPG") +
                 Copied("DCIM{SEP}102CANON{SEP}IMG_0001.JPG", "dst{SEP}IMG_00011.JPG"),
       .errors = "veltram: 4 copied, 0 already there, 0 not copied\n",
       .added = {{"dst/IMG_0001.JPG", "100-1"},
                 {"dst/IMG_0002.JPG", "100-2"},
                 {"dst/IMG_00010.JPG", "101-1"},
                 {"dst/IMG_00011.JPG", "102-1"}}},

      {.name = "SubfoldersPassOverHiddenFolders",
       .arguments = {"--subfolders"},
       .before = {{"src/a.txt", "a"}, {"src/.thumbs/a.txt", "thumb"}, {"dst/", ""}},
       .answers = {"src", "dst", ""},
       .keys = {"\r"},
       .output = SubfoldersDialogue("src{SEP}*.*", "dst{SEP}") + kStart +
                 Copied("a.txt", "dst{SEP}a.txt"),
       .errors = "veltram: 1 copied, 0 already there, 0 not copied\n",
       .added = {{"dst/a.txt", "a"}}},

      // A link to a folder, even to one under the source or to the source itself, is never
      // followed: nothing is copied twice and the walk ends.
      {.name = "SubfoldersNeverFollowALinkToAFolder",
       .arguments = {"--subfolders"},
       .before = {{"src/a.txt", "a"},
                  {"src/again", "-> ."},
                  {"src/elsewhere", "-> ../other"},
                  {"other/o.txt", "o"},
                  {"dst/", ""}},
       .answers = {"src", "dst", ""},
       .keys = {"\r"},
       .output = SubfoldersDialogue("src{SEP}*.*", "dst{SEP}") + kStart +
                 Copied("a.txt", "dst{SEP}a.txt"),
       .errors = "veltram: 1 copied, 0 already there, 0 not copied\n",
       .added = {{"dst/a.txt", "a"}},
       .posix_only = true},

      // The destination inside the source is left alone: what the run writes there, and what
      // was there before, is never copied again.
      {.name = "SubfoldersLeaveADestinationInsideTheSourceAlone",
       .arguments = {"--subfolders"},
       .before = {{"src/a.txt", "a"}, {"src/sub/b.txt", "b"}, {"src/backup/old.txt", "old"}},
       .answers = {"src", "src{SEP}backup", ""},
       .keys = {"\r"},
       .output = SubfoldersDialogue("src{SEP}*.*", "src{SEP}backup{SEP}") + kStart +
                 Copied("a.txt", "src{SEP}backup{SEP}a.txt") +
                 Copied("sub{SEP}b.txt", "src{SEP}backup{SEP}b.txt"),
       .errors = "veltram: 2 copied, 0 already there, 0 not copied\n",
       .added = {{"src/backup/a.txt", "a"}, {"src/backup/b.txt", "b"}}},

      // The dry run and the run after it, on the same folders: the same lines, the same status;
      // the dry run writes nothing. One match a folder, so that the order of the lines is the
      // walk's own. The second a.jpg holds the first one's bytes: the dry run finds it already
      // there as the run would, under the name the first would have taken.
      {.name = "DryRunWritesTheRunsLinesAndNothingElse",
       .arguments = {"--dry-run", "--subfolders", "--skip-identical"},
       .before = {{"src/a.jpg", "A"},
                  {"src/sub/a.jpg", "A"},
                  {"src/x/b.jpg", "B"},
                  {"dst/b.jpg", "other"}},
       .answers = {"src", "dst", ""},
       .keys = {"\r"},
       .output = SubfoldersDialogue("src{SEP}*.*", "dst{SEP}") + kDryRun +
                 Copied("a.jpg", "dst{SEP}a.jpg") + AlreadyThere("sub{SEP}a.jpg", "dst{SEP}a.jpg") +
                 Copied("x{SEP}b.jpg", "dst{SEP}b0.jpg"),
       .errors = "veltram: dry run, nothing copied: 2 would be copied, 1 already there, 0 would "
                 "not be copied\n"},
      {.name = "TheRunAfterADryRunWritesItsLines",
       .arguments = {"--subfolders", "--skip-identical"},
       .before = {{"src/a.jpg", "A"},
                  {"src/sub/a.jpg", "A"},
                  {"src/x/b.jpg", "B"},
                  {"dst/b.jpg", "other"}},
       .answers = {"src", "dst", ""},
       .keys = {"\r"},
       .output = SubfoldersDialogue("src{SEP}*.*", "dst{SEP}") + kStart +
                 Copied("a.jpg", "dst{SEP}a.jpg") + AlreadyThere("sub{SEP}a.jpg", "dst{SEP}a.jpg") +
                 Copied("x{SEP}b.jpg", "dst{SEP}b0.jpg"),
       .errors = "veltram: 2 copied, 1 already there, 0 not copied\n",
       .added = {{"dst/a.jpg", "A"}, {"dst/b0.jpg", "B"}}},

      // photo0.jpg was deleted since photo1.jpg took the same bytes: no duplicate fills the gap.
      {.name = "SkipIdenticalFindsTheSameBytesPastAGap",
       .arguments = {"--skip-identical"},
       .before = {{"src/photo.jpg", "same"},
                  {"dst/photo.jpg", "another photo"},
                  {"dst/photo1.jpg", "same"}},
       .answers = {"src", "dst", ""},
       .keys = {"\r"},
       .output = Dialogue("src{SEP}*.*", "dst{SEP}") + kStart +
                 AlreadyThere("photo.jpg", "dst{SEP}photo1.jpg"),
       .errors = "veltram: 0 copied, 1 already there, 0 not copied\n"},

      // The tally counts each match once: copied, already there, or not copied with its line.
      {.name = "TheTallySaysWhatTheRunDid",
       .arguments = {"--skip-identical"},
       .before = {{"src/a.txt", "a"},
                  {"src/b.txt", "same"},
                  {"src/" + Repeat('n', 252), "long"},
                  {"dst/b.txt", "same"}},
       .answers = {"src", "dst", ""},
       .keys = {"\r"},
       .output = Dialogue("src{SEP}*.*", "dst{SEP}") + kStart + Copied("a.txt", "dst{SEP}a.txt") +
                 AlreadyThere("b.txt", "dst{SEP}b.txt") + Repeat('n', 252) +
                 " >>> SKIPPED: path longer than 255 characters!\n",
       .errors = "veltram: " + Repeat('n', 252) +
                 ": its path in the source is longer than 255 characters\n"
                 "veltram: 1 copied, 1 already there, 1 not copied\n",
       .status = 2,
       .added = {{"dst/a.txt", "a"}}},

      // ---- Answers that are links ----
      // A source that is a link leading nowhere is no folder: refused at its answer, as a
      // missing one is, with the system's reason.
      {.name = "RefusesASourceThatIsALinkLeadingNowhere",
       .before = {{"src", "-> nowhere"}, {"dst/", ""}},
       .answers = {"src", "dst", ""},
       .output = kBanner + kAskSource + kSourceMissing,
       .errors = "veltram: 'src': No such file or directory\n",
       .status = 1,
       .posix_only = true},

      // A leading "~" is the home folder, as a shell takes it; "./~" and "~name" are folders of
      // those names.
      {.name = "TakesALeadingTildeAsTheHomeFolder",
       .before = {{"home/photos/a.txt", "a"}},
       .answers = {"~/photos", "~", ""},
       .keys = {"\r"},
       .output = Dialogue("home/photos/*.*", "home/") + kStart + Copied("a.txt", "home/a.txt"),
       .added = {{"home/a.txt", "a"}},
       .posix_only = true,
       .environment = {"HOME=home"}},
      {.name = "ReachesAFolderNamedTildeThroughItsPath",
       .before = {{"~/a.txt", "a"}, {"~x/", ""}},
       .answers = {"./~", "~x", ""},
       .keys = {"\r"},
       .output = Dialogue("./~/*.*", "~x/") + kStart + Copied("a.txt", "~x/a.txt"),
       .added = {{"~x/a.txt", "a"}},
       .posix_only = true,
       .environment = {"HOME=home"}},

      // The summary names what the options of the run change; a dry run says that it copies
      // nothing.
      {.name = "TheSummarySaysWhenSubfoldersAreIncluded",
       .arguments = {"--subfolders"},
       .before = {{"src/", ""}, {"dst/", ""}},
       .answers = {"src", "dst", "jpg"},
       .keys = {"\r"},
       .output = [] { return SubfoldersDialogue("src{SEP}*.jpg", "dst{SEP}") + kStart; }()},
      {.name = "ADryRunSaysThatItCopiesNothing",
       .arguments = {"-n"},
       .before = {{"src/", ""}, {"dst/", ""}},
       .answers = {"src", "dst", "jpg"},
       .keys = {"\r"},
       .output = Dialogue("src{SEP}*.jpg", "dst{SEP}") + kDryRun},

      // Wine's command interpreter would read '!' and '%' in a name as a variable, so there such
      // a name never reaches it; everywhere else it is copied as it is.
      {.name = "CopiesNamesWithExclamationMarksAndPercentSignsExactly",
       .before = {{"src/a!b%c%d!e.txt", "marks"}, {"dst/", ""}},
       .answers = {"src", "dst", ""},
       .keys = {"\r"},
       .output = Dialogue("src{SEP}*.*", "dst{SEP}") + kStart +
                 Copied("a!b%c%d!e.txt", "dst{SEP}a!b%c%d!e.txt"),
       .added = {{"dst/a!b%c%d!e.txt", "marks"}},
       .posix_only = true},
  };
  return cases;
}

/// Runs that need no key: the same in every mode, and with no terminal at all.
inline const std::vector<EndToEndCase>& UnattendedCases() {
  static const std::vector<EndToEndCase> cases = {
      {.name = "YesCopiesWithoutAKey",
       .arguments = {"--yes"},
       .before = {{"src/a.txt", "alpha"}, {"src/b.jpg", "beta"}, {"dst/", ""}},
       .answers = {"src", "dst", ""},
       .output = Dialogue("src{SEP}*.*", "dst{SEP}") + kStart + Copied("a.txt", "dst{SEP}a.txt") +
                 Copied("b.jpg", "dst{SEP}b.jpg"),
       .added = {{"dst/a.txt", "alpha"}, {"dst/b.jpg", "beta"}}},

      {.name = "YesStillRefusesAMissingSource",
       .arguments = {"-y"},
       .before = {{"dst/", ""}},
       .answers = {"nosuch", "dst", ""},
       .output = kBanner + kAskSource + kSourceMissing,
       .status = 1},

      {.name = "YesKeepsTheStatusOfAFileNotCopied",
       .arguments = {"-y"},
       .before = {{"src/a.txt", "a"}, {"dst/", ""}},
       .answers = {"src", "dst", ""},
       .output = Dialogue("src{SEP}*.*", "dst{SEP}") + kStart + Copied("a.txt", "dst{SEP}a.txt") +
                 "ERROR: a.txt was not copied!\n",
       .status = 2,
       .posix_only = true,
       .environment = {"PATH=/nonexistent"}},

      // The card copied twice, unattended: the first run copied IMG_0001.jpg, the second finds it.
      {.name = "SkipIdenticalAndYesTogether",
       .arguments = {"--skip-identical", "--yes"},
       .before = {{"card/IMG_0001.jpg", "photo"},
                  {"card/IMG_0002.jpg", "new"},
                  {"backup/IMG_0001.jpg", "photo"}},
       .answers = {"card", "backup", "jpg"},
       .output = Dialogue("card{SEP}*.jpg", "backup{SEP}") + kStart +
                 AlreadyThere("IMG_0001.jpg", "backup{SEP}IMG_0001.jpg") +
                 Copied("IMG_0002.jpg", "backup{SEP}IMG_0002.jpg"),
       .added = {{"backup/IMG_0002.jpg", "new"}}},

      {.name = "YesAndSkipIdenticalInTheOtherOrder",
       .arguments = {"-y", "--skip-identical"},
       .before = {{"card/IMG_0001.jpg", "photo"}, {"backup/IMG_0001.jpg", "photo"}},
       .answers = {"card", "backup", "jpg"},
       .output = Dialogue("card{SEP}*.jpg", "backup{SEP}") + kStart +
                 AlreadyThere("IMG_0001.jpg", "backup{SEP}IMG_0001.jpg")},
  };
  return cases;
}

/// A start of the program with arguments: an option that it answers and ends, or a stray
/// argument that it passes over on its way to the dialogue.
struct CommandLineCase {
  CaseName name;
  std::vector<std::string> arguments;
  std::string output;  ///< Standard output, with '\n' line ends.
  /// What the Windows program writes instead, where it speaks of Windows.
  std::optional<std::string> windows_output;
  int status = 0;
  /// The dialogue starts: "nosuch" is typed as the source, which ends it.
  bool dialogue = false;
  bool windows_only = false;  ///< The system's own help switch.
  bool posix_only = false;
};

inline const std::vector<CommandLineCase>& CommandLineCases() {
  // The usage as each system's users see it, from its golden file.
  static const std::string kUsage = GoldenUsage(false);
  static const std::string kWindowsUsage = GoldenUsage(true);
  static const std::string kVersionText =
      "veltram 0.2.1\n"
      "Written by the VELTRAM developers; MIT licence, without any warranty.\n";
  static const std::string kRefusedDialogue = kBanner + kAskSource + kSourceMissing;

  static const std::vector<CommandLineCase> cases = {
      {.name = "HelpShowsTheUsage",
       .arguments = {"--help"},
       .output = kUsage,
       .windows_output = kWindowsUsage},
      {.name = "HShowsTheUsage",
       .arguments = {"-h"},
       .output = kUsage,
       .windows_output = kWindowsUsage},
      {.name = "SlashQuestionMarkShowsTheUsage",
       .arguments = {"/?"},
       .output = kWindowsUsage,
       .windows_only = true},
      {.name = "HelpAfterTheOptionsOfTheRunShowsTheUsage",
       .arguments = {"--yes", "--skip-identical", "--help"},
       .output = kUsage,
       .windows_output = kWindowsUsage},
      {.name = "VersionShowsTheVersion", .arguments = {"--version"}, .output = kVersionText},
      {.name = "AStrayArgumentStartsTheDialogue",
       .arguments = {"stray"},
       .output = kRefusedDialogue,
       .status = 1,
       .dialogue = true},
      {.name = "SlashQuestionMarkIsAStrayArgument",
       .arguments = {"/?"},
       .output = kRefusedDialogue,
       .status = 1,
       .dialogue = true,
       .posix_only = true},
      // Windows' own /Y means overwriting without a question elsewhere: here it is refused.
      {.name = "SlashYIsRefused", .arguments = {"/Y"}, .output = "", .status = 1},
      // A mistyped option is refused before anything is read or written.
      {.name = "AMistypedOptionIsRefused",
       .arguments = {"--yes", "--skip-identicial"},
       .output = "",
       .status = 1},
      {.name = "AMistypedSlashSwitchIsRefused",
       .arguments = {"/s"},
       .output = "",
       .status = 1,
       .windows_only = true},
      {.name = "TheNewOptionsOfTheRunStartTheDialogue",
       .arguments = {"--subfolders", "--dry-run", "-n", "--verify"},
       .output = kRefusedDialogue,
       .status = 1,
       .dialogue = true},
  };
  return cases;
}

}  // namespace veltram::test
