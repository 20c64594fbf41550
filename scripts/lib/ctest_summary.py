#!/usr/bin/env python3
"""Sums up a ctest run from the JUnit file that it wrote (ctest --output-junit FILE).

  ctest_summary.py STAGE FILE

Prints one line with how many tests passed, were skipped and failed, then each reason for a skip
(the test's own GTEST_SKIP message, as its output holds it) with how many tests it kept from
running. Ends with status 1 when no test passed: a stage whose tests all skipped tested nothing.
"""

import collections
import sys
import xml.etree.ElementTree as ElementTree

# The line before a skip's message in a GoogleTest program's output, and the one after it.
SKIPPED_AT = ": Skipped"
SKIPPED_END = "[  SKIPPED ]"


def skip_reason(output):
    """The message of a GTEST_SKIP in `output`, or a word on where to look when it has none."""
    lines = output.splitlines()
    for index, line in enumerate(lines):
        if line.endswith(SKIPPED_AT):
            message = []
            for rest in lines[index + 1:]:
                if rest.startswith(SKIPPED_END):
                    break
                message.append(rest.strip())
            return " ".join(part for part in message if part) or "no reason given"
    return "no reason in its output"


def main():
    stage, junit = sys.argv[1], sys.argv[2]
    passed, skipped, failed = 0, 0, 0
    reasons = collections.OrderedDict()
    for case in ElementTree.parse(junit).getroot().iter("testcase"):
        status = case.get("status")
        skip = case.find("skipped")
        if status == "run":
            passed += 1
        elif status == "notrun" and skip is not None and skip.get("message", "").startswith("SKIP_"):
            skipped += 1
            output = case.findtext("system-out") or ""
            reasons.setdefault(skip_reason(output), []).append(case.get("name"))
        else:
            failed += 1  # Failed, or not run because a test it needs failed.
    print(f"== {stage}: {passed} passed, {skipped} skipped, {failed} failed"
          f" of {passed + skipped + failed} tests")
    for reason, names in reasons.items():
        more = f", and {len(names) - 1} more" if len(names) > 1 else ""
        print(f"   {len(names)} skipped: {reason} ({names[0]}{more})")
    if passed == 0:
        print(f"== {stage}: no test ran, so nothing was tested", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
