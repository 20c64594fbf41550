#!/usr/bin/env python3
"""The user's manual has one source, docs/manual.md; this turns it into what each package carries.

    manual.py man   MANUAL VERSION OUT   the manual page, veltram(1), in roff
    manual.py text  MANUAL VERSION OUT   the readme of the Linux packages, plain text
    manual.py crlf  MANUAL VERSION OUT   the readme of the Windows .zip, plain text with CR LF

The manual is written in a small part of Markdown that reads well as it is, which is what the
readmes are: headings (#, ##), paragraphs, lists ("- "), lists of terms ("- `term`: text" or
"- **term**: text"), fenced blocks, and `code`, **bold**, *italics* and [links](to) inside a
line. Its first line is the page's title: "% NAME SECTION". @VERSION@ stands for the version.
"""

import re
import sys

TERM = re.compile(r"^- (`[^`]+`(?:, `[^`]+`)*|\*\*[^*]+\*\*): ?(.*)$")


def escape(text):
    """Text as roff prints it: backslashes and hyphens as themselves."""
    return text.replace("\\", "\\e").replace("-", "\\-")


def inline(text):
    """A line of the manual with its Markdown marks turned into roff fonts."""
    out = []
    pattern = re.compile(r"`([^`]+)`|\*\*([^*]+)\*\*|\*([^*]+)\*|\[([^\]]+)\]\([^)]+\)")
    at = 0
    for match in pattern.finditer(text):
        out.append(escape(text[at : match.start()]))
        code, bold, italic, link = match.groups()
        if code is not None:
            out.append("\\fB" + escape(code) + "\\fR")
        elif bold is not None:
            out.append("\\fB" + escape(bold) + "\\fR")
        elif italic is not None:
            out.append("\\fI" + escape(italic) + "\\fR")
        else:
            out.append(escape(link))
        at = match.end()
    out.append(escape(text[at:]))
    line = "".join(out)
    # A line that starts with a dot or a quote would be read as a request.
    return "\\&" + line if line[:1] in (".", "'") else line


def blocks(lines):
    """The manual's blocks: (kind, lines), kind one of heading1, heading2, code, item, term, para."""
    i = 0
    while i < len(lines):
        line = lines[i]
        if not line.strip():
            i += 1
        elif line.startswith("```"):
            j = i + 1
            while j < len(lines) and not lines[j].startswith("```"):
                j += 1
            yield "code", lines[i + 1 : j]
            i = j + 1
        elif line.startswith("## "):
            yield "heading2", [line[3:]]
            i += 1
        elif line.startswith("# "):
            yield "heading1", [line[2:]]
            i += 1
        elif line.startswith("- "):
            j = i + 1
            while j < len(lines) and lines[j].startswith("  ") and lines[j].strip():
                j += 1
            item = [line] + [part.strip() for part in lines[i + 1 : j]]
            yield ("term" if TERM.match(line) else "item"), item
            i = j
        else:
            j = i + 1
            while (
                j < len(lines)
                and lines[j].strip()
                and not lines[j].startswith(("```", "# ", "## ", "- "))
            ):
                j += 1
            yield "para", lines[i:j]
            i = j


def to_man(source, version):
    lines = source.splitlines()
    title = lines[0][2:].split()
    out = ['.TH %s %s "2026" "VELTRAM %s" "User Commands"' % (title[0], title[1], version)]
    for kind, body in blocks(lines[1:]):
        if kind == "heading1":
            out.append(".SH " + body[0].upper())
        elif kind == "heading2":
            out.append(".SS " + body[0])
        elif kind == "code":
            out += [".PP", ".RS", ".nf"] + [inline_code(line) for line in body] + [".fi", ".RE"]
        elif kind == "term":
            match = TERM.match(body[0])
            out += [".TP", inline(match.group(1))]
            rest = [match.group(2)] if match.group(2) else []
            out.append(inline(" ".join(rest + body[1:])))
        elif kind == "item":
            out += [".IP \\(bu 2", inline(" ".join([body[0][2:]] + body[1:]))]
        else:
            # A mark may open on one line and close on the next: each paragraph is one line.
            out += [".PP", inline(" ".join(body))]
    return "\n".join(out) + "\n"


def inline_code(line):
    line = escape(line)
    return "\\&" + line if line[:1] in (".", "'") else line


def to_text(source, version):
    lines = source.splitlines()
    return "\n".join(lines[1:]).lstrip("\n") + "\n"


def main():
    if len(sys.argv) != 5 or sys.argv[1] not in ("man", "text", "crlf"):
        sys.exit(__doc__)
    form, manual, version, out = sys.argv[1:]
    with open(manual, encoding="utf-8") as f:
        source = f.read().replace("@VERSION@", version)
    text = to_man(source, version) if form == "man" else to_text(source, version)
    newline = "\r\n" if form == "crlf" else "\n"
    with open(out, "w", encoding="utf-8", newline=newline) as f:
        f.write(text)


if __name__ == "__main__":
    main()
