#!/usr/bin/env python3
"""Fails when a screen uses an interface text that does not pass through the
application's text conversion: every string literal holding non-ASCII text
in the given folder must be the argument of text(...) or convert(...).
Prints each literal that does not."""
import os
import re
import sys

literal = re.compile(r'"(?:[^"\\\n]|\\.)*"')
wrapped = re.compile(r'\b(?:text|convert)\(\s*$')

bare = 0
for folder, _, files in os.walk(sys.argv[1]):
    for name in sorted(files):
        if not name.endswith(".cpp"):
            continue
        path = os.path.join(folder, name)
        with open(path, encoding="utf-8") as f:
            source = f.read()
        for match in literal.finditer(source):
            if match.group().isascii():
                continue
            line_start = source.rfind("\n", 0, match.start()) + 1
            if source[line_start:match.start()].lstrip().startswith("//"):
                continue
            if not wrapped.search(source[line_start:match.start()]):
                line = source.count("\n", 0, match.start()) + 1
                print(f"{path}:{line}: {match.group()} does not pass through Iconv::convert")
                bare += 1
print(f"{bare} bare interface texts")
sys.exit(1 if bare else 0)
