#!/usr/bin/env python3
"""Counts the tables of function pointers that one layer calls and another fills.

A table is a struct declared in a header of src/ that has at least one
function-pointer member (written `R (*name)(...)` or through a `using` /
`typedef` alias of a function-pointer type) and a global of its type
declared `extern` in a header of src/. For each table's members the script
gathers the right-hand sides assigned to `g_Table.member` in src/, game/ and
extensions/ (tests are not shipped and are left out) and tells how many
distinct ones each has.

Usage: count_tables.py [ROOT] [-v]   (default: the checkout beside this script)
Prints one line per table (name, global, header, entries, entries with one
implementation, with none, with more) and the totals; -v also lists each
entry with its implementations.
"""
import os
import re
import sys

CODE_SUFFIXES = (".h", ".cpp", ".cc", ".hpp")
ALIAS_USING = re.compile(r"\busing\s+(\w+)\s*=\s*[^;]*\(\s*\*\s*\)\s*\(")
ALIAS_TYPEDEF = re.compile(r"\btypedef\s+[^;]*\(\s*\*\s*(\w+)\s*\)\s*\(")
STRUCT = re.compile(r"\bstruct\s+(\w+)\s*(?:final\s*)?(?::[^{;]*)?\{")
POINTER_MEMBER = re.compile(r"\(\s*\*\s*(\w+)\s*\)\s*\(")
EXTERN = re.compile(r"\bextern\s+(?:const\s+)?(\w+)\s+(\w+)\s*;")


def code_files(folder):
    for base, dirs, files in os.walk(folder):
        dirs[:] = sorted(d for d in dirs if not d.startswith("."))
        for name in sorted(files):
            if name.endswith(CODE_SUFFIXES):
                yield os.path.join(base, name)


def strip_comments(text):
    text = re.sub(r"/\*.*?\*/", lambda m: "\n" * m.group(0).count("\n"), text, flags=re.S)
    return re.sub(r"//[^\n]*", "", text)


def body_of(text, start):
    """The text between the brace at `start` and its match."""
    depth = 0
    for i in range(start, len(text)):
        if text[i] == "{":
            depth += 1
        elif text[i] == "}":
            depth -= 1
            if depth == 0:
                return text[start + 1 : i]
    return text[start + 1 :]


def top_level(body):
    """The body without nested braces (member functions, nested structs)."""
    out, depth = [], 0
    for ch in body:
        if ch == "{":
            depth += 1
        elif ch == "}":
            depth -= 1
        elif depth == 0:
            out.append(ch)
    return "".join(out)


def members(body, aliases):
    found = []
    for statement in top_level(body).split(";"):
        statement = statement.strip()
        match = POINTER_MEMBER.search(statement)
        if match and not statement.startswith(("using", "typedef", "static", "friend")):
            found.append(match.group(1))
            continue
        words = re.findall(r"[\w:]+", statement.split("=")[0])
        if len(words) >= 2 and words[-2].split("::")[-1] in aliases:
            found.append(words[-1])
    return found


def rhs_at(text, start):
    """The assigned expression from `start` to its semicolon, lambdas whole."""
    depth, i = 0, start
    while i < len(text):
        ch = text[i]
        if ch in "([{":
            depth += 1
        elif ch in ")]}":
            depth -= 1
        elif ch == ";" and depth <= 0:
            break
        i += 1
    return text[start:i].strip()


def split_items(body):
    """The items of a brace list, split at its top-level commas."""
    items, depth, start = [], 0, 0
    for i, ch in enumerate(body):
        if ch in "([{<":
            depth += 1
        elif ch in ")]}>":
            depth -= 1
        elif ch == "," and depth == 0:
            items.append(body[start:i])
            start = i + 1
    items.append(body[start:])
    return [item.strip() for item in items]


def normalise(rhs, where):
    rhs = " ".join(rhs.split())
    if rhs.startswith("["):
        return f"lambda at {where}"
    return rhs.lstrip("&").strip()


def main():
    args = [a for a in sys.argv[1:] if a != "-v"]
    verbose = "-v" in sys.argv[1:]
    here = os.path.dirname(os.path.abspath(__file__))
    root = os.path.normpath(args[0] if args else os.path.join(here, ".."))
    src = os.path.join(root, "src")

    texts = {path: strip_comments(open(path, encoding="utf-8", errors="replace").read()) for path in code_files(src)}
    headers = {p: t for p, t in texts.items() if p.endswith((".h", ".hpp"))}
    aliases = set()
    for text in texts.values():
        aliases.update(ALIAS_USING.findall(text))
        aliases.update(ALIAS_TYPEDEF.findall(text))

    structs = {}
    for path, text in headers.items():
        for match in STRUCT.finditer(text):
            entries = members(body_of(text, match.end() - 1), aliases)
            if entries:
                structs.setdefault(match.group(1), (os.path.relpath(path, root), entries))
    globals_of = {}
    for text in headers.values():
        for type_name, name in EXTERN.findall(text):
            if type_name in structs:
                globals_of.setdefault(type_name, []).append(name)

    shipped = dict(texts)
    for folder in ("game", "extensions"):
        path = os.path.join(root, folder)
        if os.path.isdir(path):
            for file in code_files(path):
                shipped[file] = strip_comments(open(file, encoding="utf-8", errors="replace").read())

    totals = [0, 0, 0, 0, 0]
    rows = []
    for type_name in sorted(globals_of):
        header, entries = structs[type_name]
        for global_name in globals_of[type_name]:
            impls = {entry: set() for entry in entries}
            # The global itself, a reference to it or a local of its type in
            # the same file (`STable& s = g_Table;`, `STable hooks{};`), whose
            # entries are assigned one by one (`s.entry = ...`, also through
            # a helper `Fill(s.entry, ...)`) or in order (`s = STable{a, b}`).
            local = re.compile(r"\b" + re.escape(type_name) + r"\s*(&?)\s*(\w+)\s*(=\s*" + re.escape(global_name)
                               + r"\s*;|;|\{\s*\})")
            for path, text in shipped.items():
                names = [global_name] + [m.group(2) for m in local.finditer(text)
                                         if (m.group(1) or m.group(3) != "") and m.group(2) != global_name]
                where = os.path.relpath(path, root)
                group = "(?:" + "|".join(map(re.escape, names)) + ")"
                one_by_one = re.compile(r"\b" + group + r"\s*(?:\.|->)\s*(\w+)\s*(?:\[[^\]]*\])?\s*=(?!=)")
                helper = re.compile(r"\bFill\(\s*" + group + r"\s*\.\s*(\w+)\s*,")
                for match in list(one_by_one.finditer(text)) + list(helper.finditer(text)):
                    if match.group(1) not in impls:
                        continue
                    line = text.count("\n", 0, match.start()) + 1
                    rhs = normalise(rhs_at(text, match.end()).rstrip(")"), f"{where}:{line}")
                    if rhs not in ("nullptr", "NULL", "0", "{}"):
                        impls[match.group(1)].add(rhs)
                in_order = re.compile(r"\b" + group + r"\s*=\s*" + re.escape(type_name) + r"\s*\{")
                # The global's definition with its entries in order
                # (`STable g_Table{a, b};`, `STable g_Table = {a, b};`).
                defined = re.compile(r"\b" + re.escape(type_name) + r"\s+" + re.escape(global_name) + r"\s*(?:=\s*)?\{")
                for match in list(in_order.finditer(text)) + list(defined.finditer(text)):
                    items = split_items(body_of(text, match.end() - 1))
                    for entry, item in zip(entries, items):
                        rhs = normalise(item, where)
                        if rhs not in ("nullptr", "NULL", "0", "{}", ""):
                            impls[entry].add(rhs)
            one = sum(1 for v in impls.values() if len(v) == 1)
            none = sum(1 for v in impls.values() if not v)
            more = sum(1 for v in impls.values() if len(v) > 1)
            rows.append((type_name, global_name, header, len(entries), one, none, more, impls))
            for i, n in enumerate((1, len(entries), one, none, more)):
                totals[i] += n

    print(f"{'table':32} {'global':28} {'entries':>7} {'one':>4} {'none':>4} {'more':>4}  header")
    for type_name, global_name, header, count, one, none, more, impls in rows:
        print(f"{type_name:32} {global_name:28} {count:7} {one:4} {none:4} {more:4}  {header}")
        if verbose:
            for entry, found in impls.items():
                print(f"    {entry}: {', '.join(sorted(found)) or '-'}")
    print(f"{totals[0]} tables, {totals[1]} entries: {totals[2]} with one implementation, "
          f"{totals[3]} with none, {totals[4]} with more than one")
    link = [r for r in rows if os.path.basename(r[2]).endswith("_link.h") and r[2].startswith("src/core/")]
    print(f"src/core/*_link.h: {len(link)} tables, {sum(r[3] for r in link)} entries, "
          f"{sum(r[4] for r in link)} with one implementation")


if __name__ == "__main__":
    main()
