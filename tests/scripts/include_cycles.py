#!/usr/bin/env python3
"""Fails when the application's classes depend on each other in a circle.

A class is its header and source pair; it depends on every class of the same
tree whose header either file includes. Prints each circle found."""
import os
import re
import sys

root = sys.argv[1]
include = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)

units = {}
for folder, _, files in os.walk(root):
    for name in files:
        stem, ext = os.path.splitext(name)
        if ext not in (".h", ".cpp"):
            continue
        key = os.path.relpath(os.path.join(folder, stem), root)
        units.setdefault(key, set())
        with open(os.path.join(folder, name), encoding="utf-8") as f:
            for target in include.findall(f.read()):
                dep = os.path.splitext(target)[0]
                if dep != key:
                    units[key].add(dep)

graph = {k: {d for d in deps if d in units} for k, deps in units.items()}
cycles, state, stack = [], {}, []


def visit(node):
    state[node] = 1
    stack.append(node)
    for dep in sorted(graph[node]):
        if state.get(dep) == 1:
            cycles.append(stack[stack.index(dep):] + [dep])
        elif dep not in state:
            visit(dep)
    stack.pop()
    state[node] = 2


for unit in sorted(graph):
    if unit not in state:
        visit(unit)
for cycle in cycles:
    print("circle: " + " -> ".join(cycle))
print(f"{len(graph)} classes, {len(cycles)} circles")
sys.exit(1 if cycles else 0)
