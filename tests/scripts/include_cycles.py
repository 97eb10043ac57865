#!/usr/bin/env python3
"""Fails when a tree's includes run in a circle or against its folder order.

    include_cycles.py ROOT
        The application's check: no two classes depend on each other in a
        circle, and no folder includes a folder that includes it back (by
        any path). A class is its header and source pair; it depends on every
        class of the same tree whose header either file includes.

    include_cycles.py ROOT --order a,b,c --allowed FILE
        The engine's check: the folders are listed in their order, each
        using the ones before it. An include of a folder listed later (a
        reach back) must be named in FILE, one "file -> included header" a
        line; a reach back that is not named fails, and so does a line of
        FILE that names no include of the tree any more.

Includes are written relative to ROOT ("toolkit/XLayer.h"). Prints each
circle or reach found."""
import argparse
import os
import re
import sys

include = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)


def read_includes(root):
    """{file relative to ROOT: [included paths of the tree]}"""
    files = {}
    for folder, _, names in os.walk(root):
        for name in names:
            if os.path.splitext(name)[1] not in (".h", ".cpp"):
                continue
            path = os.path.join(folder, name)
            with open(path, encoding="utf-8") as f:
                files[os.path.relpath(path, root)] = include.findall(f.read())
    known = set(files)
    return {k: [t for t in targets if t in known] for k, targets in files.items()}


def find_circles(graph):
    """Every circle met by a depth-first walk, as a list of nodes."""
    circles, state, stack = [], {}, []

    def visit(node):
        state[node] = 1
        stack.append(node)
        for dep in sorted(graph[node]):
            if state.get(dep) == 1:
                circles.append(stack[stack.index(dep):] + [dep])
            elif dep not in state:
                visit(dep)
        stack.pop()
        state[node] = 2

    for node in sorted(graph):
        if node not in state:
            visit(node)
    return circles


def folder_of(path):
    return path.split("/", 1)[0] if "/" in path else ""


def check_classes_and_folders(includes):
    units = {}
    for path, targets in includes.items():
        key = os.path.splitext(path)[0]
        deps = units.setdefault(key, set())
        deps.update(os.path.splitext(t)[0] for t in targets if os.path.splitext(t)[0] != key)
    failed = False
    for circle in find_circles(units):
        print("circle: " + " -> ".join(circle))
        failed = True

    # Folder edges, each with one include that makes it, for the report.
    folders, example = {}, {}
    for path, targets in includes.items():
        src = folder_of(path)
        folders.setdefault(src, set())
        for target in targets:
            dst = folder_of(target)
            if dst != src:
                folders[src].add(dst)
                example.setdefault((src, dst), f"{path} includes {target}")
    for dst in {d for deps in folders.values() for d in deps}:
        folders.setdefault(dst, set())
    folder_circles = find_circles(folders)
    for circle in folder_circles:
        print("folder circle: " + " -> ".join(circle))
        for src, dst in zip(circle, circle[1:]):
            print(f"  {example[(src, dst)]}")
        failed = True
    print(f"{len(units)} classes in {len(folders)} folders, "
          f"{len(find_circles(units))} circles, {len(folder_circles)} folder circles")
    return failed


def check_order(includes, order, allowed_file):
    rank = {name: i for i, name in enumerate(order)}
    with open(allowed_file, encoding="utf-8") as f:
        allowed = {line.strip() for line in f if line.strip() and not line.lstrip().startswith("#")}
    found = set()
    failed = False
    for path, targets in sorted(includes.items()):
        src = folder_of(path)
        if src not in rank:
            print(f"not in the folder order: {path}")
            failed = True
            continue
        for target in targets:
            dst = folder_of(target)
            if dst in rank and rank[dst] > rank[src]:
                reach = f"{path} -> {target}"
                found.add(reach)
                if reach not in allowed:
                    print(f"reach back not in {os.path.basename(allowed_file)}: {reach}")
                    failed = True
    for reach in sorted(allowed - found):
        print(f"listed but no longer in the tree (remove it from the list): {reach}")
        failed = True
    print(f"{len(includes)} files, {len(found)} reaches back, all listed" if not failed
          else f"{len(includes)} files, {len(found)} reaches back")
    return failed


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("root")
    parser.add_argument("--order", help="the folders in their order, comma-separated")
    parser.add_argument("--allowed", help="the reaches back that stand, one a line")
    args = parser.parse_args()
    includes = read_includes(args.root)
    if args.order:
        if not args.allowed:
            parser.error("--order needs --allowed")
        failed = check_order(includes, args.order.split(","), args.allowed)
    else:
        failed = check_classes_and_folders(includes)
    sys.exit(1 if failed else 0)


if __name__ == "__main__":
    main()
