#!/usr/bin/env python3
"""Rewrites the hand-written early return of a failed std::expected into the macros of src/core/try.h.

Two shapes are rewritten, and nothing else:
    auto NAME = EXPRESSION;                                    ->  KELVATRO_TRY(NAME, EXPRESSION);
    if (!NAME) return std::unexpected(std::move(NAME.error()));
and
    if (auto NAME = EXPRESSION; !NAME) return std::unexpected(std::move(NAME.error()));
                                                               ->  KELVATRO_TRY_VOID(EXPRESSION);
(the declaration may span lines; the check must be the very next line). A rewrite whose line would
pass 120 characters is left alone and listed. Files that change get `#include "core/try.h"`.

Usage: tools/apply_try_helper.py [--check] FILE...   (--check lists what would change, writes nothing)
"""
import re
import sys

MOST_COLUMNS = 120
INCLUDE = '#include "core/try.h"'

DECLARATION = re.compile(r'^(?P<indent>\s*)auto (?P<name>[a-z_][a-z0-9_]*) = (?P<rest>.*)$')
CHECK = 'if (!{0}) return std::unexpected(std::move({0}.error()));'
SCOPED = re.compile(
    r'^(?P<indent>\s*)if \(auto (?P<name>[a-z_][a-z0-9_]*) = (?P<expr>.*); !(?P=name)\) '
    r'return std::unexpected\(std::move\((?P=name)\.error\(\)\)\);$')


def balanced(text):
    """True when parentheses, brackets and braces outside string literals close within `text`."""
    depth = 0
    in_string = None
    escaped = False
    for c in text:
        if in_string:
            if escaped:
                escaped = False
            elif c == '\\':
                escaped = True
            elif c == in_string:
                in_string = None
            continue
        if c in '"\'':
            in_string = c
        elif c in '([{':
            depth += 1
        elif c in ')]}':
            depth -= 1
    return depth == 0 and in_string is None


def rewrite(lines):
    out = []
    skipped = []
    i = 0
    while i < len(lines):
        line = lines[i]
        scoped = SCOPED.match(line)
        if scoped and not (i + 1 < len(lines) and lines[i + 1].strip().startswith('else')):
            new = f"{scoped['indent']}KELVATRO_TRY_VOID({scoped['expr']});"
            if len(new) <= MOST_COLUMNS:
                out.append(new)
            else:
                out.append(line)
                skipped.append(i + 1)
            i += 1
            continue
        declaration = DECLARATION.match(line)
        if declaration and not line.rstrip().endswith('{'):
            # The statement's lines, up to the one that ends it.
            end = i
            statement = declaration['rest']
            while not (statement.rstrip().endswith(';') and balanced(statement)) and end + 1 < len(lines):
                end += 1
                statement += '\n' + lines[end]
            check = lines[end + 1] if end + 1 < len(lines) else ''
            if statement.rstrip().endswith(';') and balanced(statement) and check.strip() == CHECK.format(declaration['name']):
                expression = statement.rstrip()[:-1]
                new = f"{declaration['indent']}KELVATRO_TRY({declaration['name']}, {expression});"
                if all(len(part) <= MOST_COLUMNS for part in new.split('\n')):
                    out.extend(new.split('\n'))
                    i = end + 2
                    continue
                skipped.append(i + 1)
        out.append(line)
        i += 1
    return out, skipped


def add_include(lines):
    if INCLUDE in lines:
        return lines
    quoted = [i for i, line in enumerate(lines) if line.startswith('#include "')]
    if not quoted:
        includes = [i for i, line in enumerate(lines) if line.startswith('#include')]
        at = includes[-1] + 1 if includes else next(i for i, line in enumerate(lines) if line.startswith('#pragma')) + 1
        return lines[:at] + ['', INCLUDE] + lines[at:]
    # The last run of quoted includes, kept in order; a lone first include is the file's own header.
    last = quoted[-1]
    first = last
    while first - 1 in quoted:
        first -= 1
    if len(quoted) == 1 and quoted[0] == next(i for i, line in enumerate(lines) if line.startswith('#include')):
        # Only the file's own header: a block of its own after the system headers.
        at = [i for i, line in enumerate(lines) if line.startswith('#include')][-1] + 1
        return lines[:at] + ['', INCLUDE] + lines[at:]
    block = lines[first:last + 1]
    at = first + next((k for k, line in enumerate(block) if line > INCLUDE), len(block))
    return lines[:at] + [INCLUDE] + lines[at:]


def main(argv):
    check_only = '--check' in argv
    files = [a for a in argv if a != '--check']
    changed = 0
    for path in files:
        with open(path, encoding='utf-8') as f:
            text = f.read()
        lines = text.split('\n')
        new_lines, skipped = rewrite(lines)
        for line_number in skipped:
            print(f'{path}:{line_number}: left as it is (the rewrite would pass {MOST_COLUMNS} columns)')
        if new_lines == lines:
            continue
        count = sum(1 for line in new_lines if 'KELVATRO_TRY' in line) - sum(1 for line in lines if 'KELVATRO_TRY' in line)
        print(f'{path}: {count} rewritten')
        changed += 1
        if not check_only:
            new_lines = add_include(new_lines)
            with open(path, 'w', encoding='utf-8') as f:
                f.write('\n'.join(new_lines))
    print(f'{changed} file(s) {"would change" if check_only else "changed"}')


if __name__ == '__main__':
    main(sys.argv[1:])
