#!/usr/bin/env python3
"""Lists the virtual members a subclass may override, and where the code calls them.

    callout_members.py PATH...
        For each header given (a folder stands for every header under it),
        each class it declares and the virtual members the class declares
        (new ones and overrides), one a line:
            lark/scene/Node.h Node : Ref  void onEnter()
        A const member is marked "query": an override of one answers and
        changes nothing, so the engine calls it without a hold. Every other
        one is a call out when the engine calls it on an object a subclass
        may have made.

    callout_members.py PATH... --calls SOURCES...
        Then each call the sources (files or folders of .h and .cpp) make of
        those members, one a line, "file:line: member: the line": a call
        through a pointer or reference (`x->name(`, `x.name(`), or a plain
        call in a member function of a class of the list (`name(` alone).
        What each call gets (held, walked over a snapshot, or sound as it is)
        is for the reader to say; the list is what to look at.

    callout_members.py PATH... --names [--new] [--no-initialisers]
        Only "Class::member" for each, one a line, sorted, overloads once:
        the list a hostile test's own table of members is checked against.
        --new leaves out overrides (a member the class declares anew only);
        --no-initialisers leaves out the initialisers (init...), which the
        class's create runs once, before anyone else holds the object.

    callout_members.py PATH... --names [--new] [--no-initialisers] --played-in SOURCE
        The drift check of a hostile test that names its members in two
        tables, `const char* const kPlayed[] = {` and `kNotPlayed`, each
        entry a "Class::member" string: fails, naming each, on a member
        listed that neither table names and on a name that no header
        declares.

    callout_members.py PATH... --hostile OUT --classes NAME,...
        Writes to OUT (or "-", standard output) a subclass of each class
        named that overrides every member a subclass may override and that
        is no query, each call reported to hostile::Call before the class's
        own step (tests/support/HostileCalls.h).

    callout_members.py PATH... --covered --classes NAME,... [--exempt FILE]
        The drift check of the hostile-subclass test that those subclasses
        serve: fails, naming each, on a class of the list that declares
        members to override (no query) and is neither one of the classes
        named, nor a base of one, nor named in FILE ("Class: why", one a
        line); and on a class FILE names that declares no virtual member any
        more or that the classes named cover.

Parsing is by pattern, enough for this tree's headers: one declaration a
statement, `virtual` or `override` on it, inline bodies skipped."""
import argparse
import os
import re
import sys

CLASS = re.compile(r"\b(class|struct)\s+(?:alignas\([^)]*\)\s+)?(\w+)\s*(?:final\s*)?(?::\s*([^{;]*))?\{")


def files_of(paths, endings):
    """The files given, and those under the folders given whose names end so, in order."""
    found = []
    for path in paths:
        if os.path.isdir(path):
            for folder, dirs, names in os.walk(path):
                dirs.sort()
                found += [os.path.join(folder, n) for n in sorted(names) if n.endswith(endings)]
        else:
            found.append(path)
    return found


def strip_comments(text):
    text = re.sub(r"/\*.*?\*/", lambda m: "\n" * m.group(0).count("\n"), text, flags=re.S)
    return re.sub(r"//[^\n]*", "", text)


def matching_brace(text, open_at):
    depth = 0
    for i in range(open_at, len(text)):
        if text[i] == "{":
            depth += 1
        elif text[i] == "}":
            depth -= 1
            if depth == 0:
                return i
    return len(text)


def statements(body):
    """The class body's statements at its own depth; inline bodies cut off."""
    out, current, i = [], "", 0
    while i < len(body):
        c = body[i]
        if c == "{":
            end = matching_brace(body, i)
            out.append(current.strip() + " {}")
            current, i = "", end + 1
            # A braced initialiser ends with its own ';'.
            while i < len(body) and body[i] in " \t\n;":
                i += 1
            continue
        if c == ";":
            out.append(current.strip())
            current = ""
        else:
            current += c
        i += 1
    return out


DECL = re.compile(r"(\w+|operator\W+)\s*\((.*)\)\s*((?:const|noexcept|override|final|\s)*)\s*(?:=\s*0|=\s*default|=\s*delete)?\s*(?:\{\})?$",
                  re.S)


class Member(tuple):
    """(class, bases, name, params, query, text, access, pure, final)"""

    def __new__(cls, klass, bases, name, params, const, text, access, pure, final):
        return tuple.__new__(cls, (klass, bases, name, params, const or is_getter(name), text, access, pure,
                                   final))


def is_getter(name):
    """A getter answers with a part of the object (get..., is..., has...)."""
    return bool(re.match(r"(get|is|has)[A-Z]", name)) or name in ("description", "boundingBox")


def members_of(path):
    """[(class, bases, name, params, const, text)] for the header."""
    text = strip_comments(open(path, encoding="utf-8").read())
    found = []
    for m in CLASS.finditer(text):
        kind, name, bases = m.group(1), m.group(2), (m.group(3) or "").strip()
        open_at = m.end() - 1
        body = text[open_at + 1 : matching_brace(text, open_at)]
        # Nested classes are listed on their own; their bodies are skipped here.
        access = "public" if kind == "struct" else "private"
        for statement in statements(body):
            while True:
                a = re.match(r"^\s*(public|protected|private)\s*:(?!:)", statement)
                if not a:
                    break
                access = a.group(1)
                statement = statement[a.end():]
            statement = re.sub(r"\s+", " ", statement).strip()
            if not re.search(r"\bvirtual\b|\boverride\b", statement):
                continue
            if statement.startswith(("class ", "struct ", "friend ", "using ", "enum ")):
                continue
            head = statement[: statement.rfind(" {}")] if statement.endswith(" {}") else statement
            head = re.sub(r"\s*:\s*\w+\([^)]*\)(?:\s*,\s*\w+\([^)]*\))*$", "", head)
            d = DECL.search(head)
            if not d:
                continue
            member, params, quals = d.group(1), d.group(2), d.group(3)
            if member == name or member.startswith("~"):
                continue
            const = "const" in quals.split()
            found.append(Member(name, bases, member, params, const, head, access,
                                bool(re.search(r"=\s*0\s*$", head)), "final" in quals.split()))
    return found


def base_names(bases):
    return [re.sub(r"^(public|protected|private|virtual)\s+", "", b.strip()).split("<")[0].split("::")[-1]
            for b in bases.split(",") if b.strip()]


def list_members(headers):
    """[(header, Member)] in header order."""
    return [(path, m) for path in headers for m in members_of(path)]


CONTAINER_MEMBERS = {"begin", "end", "size", "empty", "clear", "insert", "erase", "find", "count", "at",
                     "remove", "reserve", "swap", "data", "front", "back"}

CALL = r"(?:->|\.)\s*{0}\s*\(|(?<![\w:.>~&*])\b{0}\s*\("


def list_calls(rows, sources):
    """[(file, line number, member, line)]: the calls of the members that are no query."""
    names = sorted({m[2] for _, m in rows if not m[4]})
    patterns = {n: re.compile(CALL.format(re.escape(n))) for n in names}
    calls = []
    for path in sources:
        lines = strip_comments(open(path, encoding="utf-8").read()).split("\n")
        for number, line in enumerate(lines, 1):
            for name, pattern in patterns.items():
                for m in pattern.finditer(line):
                    before = line[: m.start()]
                    through = m.group(0).startswith(("->", "."))
                    # A standard container's own member of the same name.
                    if m.group(0).startswith(".") and name in CONTAINER_MEMBERS:
                        continue
                    # A declaration or a definition is no call.
                    if not through and (re.search(r"\b\w+::$", before) or re.search(
                            r"^\s*(virtual\s+|static\s+|inline\s+)*[\w:<>,*&\s]+[\w>*&]\s+$", before)):
                        continue
                    calls.append((path, number, name, line.strip()))
    return calls


def split_params(params):
    out, depth, current = [], 0, ""
    for c in params:
        if c in "<([{":
            depth += 1
        elif c in ">)]}":
            depth -= 1
        if c == "," and depth == 0:
            out.append(current.strip())
            current = ""
        else:
            current += c
    if current.strip() and current.strip() != "void":
        out.append(current.strip())
    return out


def strip_default(param):
    depth = 0
    for i, c in enumerate(param):
        if c in "<([{":
            depth += 1
        elif c in ">)]}":
            depth -= 1
        elif c == "=" and depth == 0:
            return param[:i].strip()
    return param


def typed_params(params):
    """[(type, name)]; an unnamed parameter gets one."""
    out = []
    for i, param in enumerate(split_params(params)):
        param = strip_default(param)
        m = re.match(r"^(.*[\w>*&\s])\s*\b([a-z_]\w*)$", param)
        if m and m.group(1).strip() and m.group(1).strip() not in ("const", "unsigned", "signed") and \
                not m.group(1).rstrip().endswith("::"):
            out.append((m.group(1).strip(), m.group(2)))
        else:
            out.append((param, f"arg{i}"))
    return out


def signature_key(member):
    types = ",".join(re.sub(r"\s+", "", t) for t, _ in typed_params(member[3]))
    return (member[2], types)


def ancestry(rows, wanted):
    """The classes given and every class of the list they derive from."""
    parents = {}
    for _, m in rows:
        parents.setdefault(m[0], set()).update(base_names(m[1]))
    seen, todo = set(), list(wanted)
    while todo:
        c = todo.pop()
        if c in seen:
            continue
        seen.add(c)
        todo += [p for p in parents.get(c, ()) if p in parents]
    return seen


def chain(rows, cls):
    """The class and its bases of the list, nearest first (depth first, left first)."""
    bases = {}
    for _, m in rows:
        bases.setdefault(m[0], base_names(m[1]))
    order, todo = [], [cls]
    while todo:
        c = todo.pop(0)
        if c in order or c not in bases:
            continue
        order.append(c)
        todo = bases[c] + todo
    return order


def overridable(rows, cls):
    """The members a subclass of `cls` may override and that are no query:
    [(Member nearest declared, declaring class)]; one that the nearest
    declaration makes private or final is left out."""
    by_class = {}
    for _, m in rows:
        by_class.setdefault(m[0], []).append(m)
    seen, out = set(), []
    for c in chain(rows, cls):
        for m in by_class.get(c, ()):
            key = signature_key(m) + (m[4],)
            if key in seen:
                continue
            seen.add(key)
            if m[4] or m[6] == "private" or m[8]:
                continue
            out.append((m, c))
    return out


def return_type(member):
    head = member[5]
    name_at = head.find(member[2] + "(")
    if name_at < 0:
        name_at = re.search(r"\b" + re.escape(member[2]) + r"\s*\(", head).start()
    ret = re.sub(r"\b(virtual|inline|static|explicit)\b", "", head[:name_at]).strip()
    return ret


def emit_hostile(rows, classes, out):
    lines = ["// Made by tests/scripts/callout_members.py from the engine's headers: for",
             "// each class named, a subclass that overrides every member a subclass may",
             "// override and that is no query, each call reported to hostile::Call",
             "// before the class's own step.",
             "#pragma once", ""]
    headers = {}
    for path, m in rows:
        headers.setdefault(m[0], path)
    for cls in classes:
        include = re.sub(r"^.*?\blark/", "", headers[cls])
        lines.append(f'#include "{include}"')
    lines += ['#include "support/HostileCalls.h"', "", "#include <utility>", "", "namespace hostile {", "",
              "using namespace lark;", ""]
    for cls in classes:
        members = overridable(rows, cls)
        if not members:
            raise SystemExit(f"{cls}: nothing to override")
        lines.append(f"class Hostile{cls} : public lark::{cls} {{")
        lines.append("public:")
        lines.append(f"    template <class... A> explicit Hostile{cls}(A&&... a) : lark::{cls}(std::forward<A>(a)...) {{")
        lines.append("        born(this);")
        lines.append("    }")
        lines.append(f"    ~Hostile{cls}() override {{ died(this); }}")
        for m, declaring in members:
            params = typed_params(m[3])
            ret = return_type(m)
            if not ret:
                raise SystemExit(f"{cls}: no return type in '{m[5]}'")
            decl = ", ".join(f"{t} {n}" for t, n in params)
            args = ", ".join(f"std::forward<{t}>({n})" if t.endswith("&&") else n for t, n in params)
            label = f"{declaring}::{m[2]}"
            body = f"const Call call(this, \"{label}\"); "
            pure = m[7] and all(not (x[0] == c and signature_key(x) == signature_key(m) and not x[7])
                                for _, x in rows for c in chain(rows, cls))
            if pure:
                body += "return;" if ret == "void" else f"return {{}};"
                if ret.endswith("&"):
                    raise SystemExit(f"{cls}: a pure {label} answers a reference")
            else:
                # The nearest declaration's own: the class's name may hide it.
                body += ("" if ret == "void" else "return ") + f"lark::{declaring}::{m[2]}({args});"
            lines.append(f"    {ret} {m[2]}({decl}) override {{ {body} }}")
        lines.append("};")
        lines.append("")
    lines.append("} // namespace hostile")
    text = "\n".join(lines) + "\n"
    if out == "-":
        sys.stdout.write(text)
    else:
        os.makedirs(os.path.dirname(os.path.abspath(out)), exist_ok=True)
        # Written only when it changes: what includes it is built again only then.
        if not os.path.exists(out) or open(out, encoding="utf-8").read() != text:
            with open(out, "w", encoding="utf-8") as f:
                f.write(text)


def member_names(rows, new_only, no_initialisers):
    """Sorted "Class::member" of the rows, each once."""
    names = set()
    for _, m in rows:
        if new_only and re.search(r"\boverride\b", m[5]):
            continue
        if no_initialisers and m[2].startswith("init"):
            continue
        names.add(f"{m[0]}::{m[2]}")
    return sorted(names)


TABLE = re.compile(r"^const char\* const k(?:Played|NotPlayed)\[\] = \{(.*?)^\};", re.M | re.S)


def check_played(names, paths, source):
    """Fails unless the source's tables of members played and not played name exactly `names`."""
    text = open(source, encoding="utf-8").read()
    named = {n for table in TABLE.findall(text) for n in re.findall(r'"(\w*::\w*)"', table)}
    where = " ".join(paths)
    if not names:
        print(f"FAIL: no virtual member found under {where}")
        return 1
    failures = [f"FAIL: {n} is declared in {where} but {source} neither plays it nor says why not"
                for n in names if n not in named]
    failures += [f"FAIL: {source} names {n}, which no header of {where} declares"
                 for n in sorted(named) if n not in names]
    for f in failures:
        print(f)
    if failures:
        return 1
    print(f"{len(names)} members, each played or set aside with its reason")
    return 0


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("paths", nargs="+")
    parser.add_argument("--calls", nargs="+", metavar="SOURCE")
    parser.add_argument("--hostile", metavar="OUT", help="writes the hostile subclasses of --classes to OUT")
    parser.add_argument("--classes", help="comma-separated classes, for --hostile and --covered")
    parser.add_argument("--exempt", metavar="FILE", help="for --covered: classes left out, with their reasons")
    parser.add_argument("--covered", action="store_true",
                        help="fails on a class with members to override that is neither in --classes nor exempt")
    parser.add_argument("--names", action="store_true", help='only "Class::member", sorted, overloads once')
    parser.add_argument("--new", action="store_true", help="for --names: leaves out overrides")
    parser.add_argument("--no-initialisers", action="store_true",
                        help="for --names: leaves out the initialisers (init...)")
    parser.add_argument("--played-in", metavar="SOURCE",
                        help="for --names: fails unless SOURCE's kPlayed and kNotPlayed tables name exactly those")
    args = parser.parse_args()

    rows = list_members(files_of(args.paths, ".h"))
    if args.names:
        names = member_names(rows, args.new, args.no_initialisers)
        if args.played_in:
            return check_played(names, args.paths, args.played_in)
        for name in names:
            print(name)
        return 0
    classes = [c for c in (args.classes or "").split(",") if c]
    known = {m[0] for _, m in rows}
    for c in classes:
        if c not in known:
            print(f"{c}: no such class with virtual members in the headers given")
            return 1
    if args.hostile:
        emit_hostile(rows, classes, args.hostile)
        return 0
    if args.covered:
        exempt = {}
        if args.exempt:
            for line in open(args.exempt, encoding="utf-8"):
                line = line.split("#", 1)[0].strip()
                if line:
                    name, _, reason = line.partition(":")
                    exempt[name.strip()] = reason.strip()
        covered = ancestry(rows, classes)
        failures = []
        for cls in sorted(known):
            # A class that declares no member to override itself adds nothing
            # to what its covered bases have.
            if cls in covered or not any(m[0] == cls for m, _ in overridable(rows, cls)):
                continue
            if cls not in exempt:
                failures.append(f"{cls} has members to override, and the hostile test neither covers it nor "
                                f"names it in {args.exempt or 'the list of those left out'}")
        for name in sorted(exempt):
            if name not in known:
                failures.append(f"{args.exempt} names {name}, which declares no virtual member any more")
            elif name in covered:
                failures.append(f"{args.exempt} names {name}, which the hostile test covers")
        for f in failures:
            print(f)
        print(f"{len(covered)} classes covered, {len(exempt)} left out, {len(failures)} failures")
        return 1 if failures else 0

    for path, m in rows:
        mark = "query " if m[4] else ""
        print(f"{path} {m[0]}{' : ' + m[1] if m[1] else ''}  {mark}{m[5]}")
    if args.calls:
        for path, number, name, line in list_calls(rows, files_of(args.calls, (".h", ".cpp"))):
            print(f"{path}:{number}: {name}: {line}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
