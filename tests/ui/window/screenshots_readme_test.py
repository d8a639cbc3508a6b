#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""voltrix-screenshots writes every picture of the window that the README
shows, under the name the README gives it, so that `voltrix-screenshots docs`
remakes them all.

Usage: screenshots_readme_test.py VOLTRIX_SCREENSHOTS README
"""

import os
import re
import subprocess
import sys
import tempfile


def main():
    tool, readme = sys.argv[1:3]
    text = open(readme, encoding="utf-8").read()
    section = text[text.index("## The window"):]
    section = section[:section.index("\n## ", 1)]
    shown = sorted(set(re.findall(r"\(docs/([A-Za-z0-9_]+\.png)\)", section)))
    if not shown:
        print("FAIL: the README's window section shows no pictures")
        return 1
    with tempfile.TemporaryDirectory() as target:
        subprocess.run([tool, target], check=True, timeout=100)
        written = set(os.listdir(target))
        missing = [name for name in shown if name not in written]
        if missing:
            print(f"FAIL: the README shows {missing}, which voltrix-screenshots does not write;"
                  f" it wrote {sorted(written)}")
            return 1
        empty = [name for name in shown
                 if not open(os.path.join(target, name), "rb").read(8).startswith(b"\x89PNG")]
        if empty:
            print(f"FAIL: {empty} are no PNG pictures")
            return 1
    print(f"PASS: voltrix-screenshots writes all of {shown}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
