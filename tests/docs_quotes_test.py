#!/usr/bin/env python3
"""Every quote of the program's dialogue in a document is one of the program's own texts.

The dialogue's texts stand as string constants in the program's sources; a document quotes them
in `code` or in a fenced block. A quoted line that begins as one of the dialogue's lines begins
must be one of them, with any text where the program puts a "%s" and any text where the document
writes " ... "; so a changed text fails here, naming each document and line that still quotes
the old one. Run with the source tree's root as its argument.
"""

import pathlib
import re
import sys

# The sources that hold the dialogue's texts, and the documents that quote them.
SOURCES = ["dialogue/run_job.cc", "dialogue/options.cc", "copy/copy_run.cc"]
DOCUMENTS = [
    "README.md",
    "CONTRIBUTING.md",
    "docs/manual.md",
    "docs/design.md",
    "docs/robustness.md",
    "docs/README-linux.txt.in",
    "docs/README-windows.txt.in",
]
# How the lines of the dialogue begin: a quoted line that begins so is a quote of the dialogue.
MARKS = (
    "<<< VELTRAM",
    "Copies files from",
    "and automatically renames",
    "Input source path",
    "Input destination path",
    "Input extension",
    "ERROR:",
    "SKIPPED",
    "ATTENTION:",
    "SOURCE-PATH & EXT:",
    "DESTINATION-PATH :",
    "Is everything correct?",
    "Press <ENTER>",
    "Start copying",
    "Dry run",
    "Bye!",
)
# The progress line and the already-there line quote a name, so they begin with none of the marks.
NAMED = (" >>> ", " is already there as ")

LITERAL = re.compile(r'"((?:[^"\\\n]|\\.)*)"')
ESCAPES = {"n": "\n", "t": "\t", "\\": "\\", '"': '"', "'": "'", "0": "\0"}


def unescape(text):
    return re.sub(r"\\(.)", lambda m: ESCAPES.get(m.group(1), m.group(1)), text)


def program_lines(root):
    """Every line of every string constant of the sources, adjacent literals joined."""
    lines = set()
    for source in SOURCES:
        text = (root / source).read_text(encoding="utf-8")
        # Adjacent literals ("a" "b", across lines) are one text, as the compiler joins them.
        for run in re.finditer(r'(?:"(?:[^"\\\n]|\\.)*"\s*)+', text):
            joined = "".join(unescape(m.group(1)) for m in LITERAL.finditer(run.group(0)))
            for line in joined.split("\n"):
                if line.strip():
                    lines.add(line)
    return lines


def pattern_of(line):
    """A program's line as a pattern: its %s and its {words} match any text."""
    parts = re.split(r"(%s|\{[a-z-]+\})", line)
    wild = lambda part: part == "%s" or re.fullmatch(r"\{[a-z-]+\}", part)
    return re.compile("".join(".*" if wild(p) else re.escape(p) for p in parts) + r"\Z", re.S)


def quotes(document):
    """The quoted lines of a document: (line number, text), from `code` and from fenced blocks."""
    fenced = False
    for number, line in enumerate(document.splitlines(), 1):
        if line.lstrip().startswith("```"):
            fenced = not fenced
            continue
        if fenced:
            yield number, line, True
        else:
            for span in re.findall(r"`([^`]+)`", line):
                yield number, span, False


def is_dialogue(text, whole_line):
    # A word alone (`SKIPPED`, `Bye!`) names a kind of line and quotes none.
    if not whole_line and " " not in text.strip():
        return False
    if text.lstrip().startswith(MARKS):
        return True
    # In a block that shows a session, the named lines are quotes too, to their last blank.
    return whole_line and any(mark in text for mark in NAMED) and not text.startswith(("$", "veltram"))


def matches(text, lines, patterns, whole_line):
    # The document's " ... " stands for text left out: the pieces around it stand in one line.
    if " ... " in text:
        pieces = [piece.strip() for piece in text.split(" ... ") if piece.strip()]
        return any(all(piece in line for piece in pieces) for line in lines)
    # A quote in running text leaves out the blanks that end the line; a session's block keeps
    # them, as a log does.
    candidates = [text] if whole_line else [text, text + "  "]
    return any(pattern.match(candidate) for candidate in candidates for pattern in patterns)


def main():
    root = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else ".")
    lines = program_lines(root)
    # A line that is little more than "%s" would match any quote: it is no text to quote.
    patterns = [pattern_of(line) for line in lines if len(re.sub(r"%s|\{[a-z-]+\}", "", line)) >= 4]
    failures = []
    for name in DOCUMENTS:
        path = root / name
        if not path.exists():
            continue
        for number, text, whole_line in quotes(path.read_text(encoding="utf-8")):
            if not is_dialogue(text, whole_line):
                continue
            if not matches(text, lines, patterns, whole_line):
                failures.append("%s:%d: quotes a text the program does not write: %r"
                                % (name, number, text))
    for failure in failures:
        print(failure)
    sys.exit(1 if failures else 0)


if __name__ == "__main__":
    main()
