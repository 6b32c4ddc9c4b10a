#!/usr/bin/env python3
"""Holds the libraries of src/ to a one-way stack.

Reads the graph CMake writes (build/library-graph.txt: one library a line,
"name|engine-or-ui|folder,...|link;...", then "alias=name" lines) and the
sources, and fails when
  - the declared links form a cycle,
  - a file includes a header of a library its own library does not link
    (directly or through the libraries it links),
  - an engine library links QtWidgets or an engine file includes a
    QtWidgets header.
--self-test runs the check on small made-up trees that break each rule and
fails unless every fault is found.
"""

import os
import re
import sys

INCLUDE = re.compile(r'^[ \t]*#[ \t]*include[ \t]*([<"])([^">]+)[">]', re.M)
WIDGET_HEADERS = re.compile(
    r'^(QtWidgets/.*|QWidget|QApplication|QMainWindow|QDialog|QMessageBox|QLabel|QPushButton|QLayout|'
    r'QBoxLayout|QHBoxLayout|QVBoxLayout|QMenu|QMenuBar|QAction|QScrollArea|QLineEdit|QComboBox)$')
WIDGETS = 'Qt6::Widgets'


def parse_graph(text):
    libs = {}
    aliases = {}
    for line in text.splitlines():
        line = line.strip()
        if not line:
            continue
        if '|' not in line:
            alias, _, name = line.partition('=')
            aliases[alias] = name
            continue
        name, kind, dirs, links = (line.split('|') + ['', '', ''])[:4]
        libs[name] = {
            'kind': kind,
            'dirs': [d for d in dirs.split(',') if d],
            'links': [l for l in links.split(';') if l],
        }
    return libs, aliases


def check(libs, aliases, files):
    """files: {path relative to src: text}. Returns the list of faults."""
    faults = []
    resolve = lambda name: aliases.get(name, name)
    edges = {name: sorted({resolve(l) for l in lib['links'] if resolve(l) in libs}) for name, lib in libs.items()}

    # Cycles, by depth-first search over the declared links.
    state = {}
    stack = []

    def visit(name):
        state[name] = 'open'
        stack.append(name)
        for nxt in edges[name]:
            if state.get(nxt) == 'open':
                cycle = stack[stack.index(nxt):] + [nxt]
                faults.append('cycle: ' + ' -> '.join(cycle))
            elif nxt not in state:
                visit(nxt)
        stack.pop()
        state[name] = 'done'

    for name in sorted(libs):
        if name not in state:
            visit(name)

    # What each library reaches through its links, itself included.
    reach = {}

    def reachable(name, seen=None):
        if name in reach:
            return reach[name]
        seen = seen or set()
        if name in seen:
            return {name}
        seen.add(name)
        result = {name}
        for nxt in edges[name]:
            result |= reachable(nxt, seen)
        reach[name] = result
        return result

    def external(name):
        out = set()
        for lib in reachable(name):
            out |= {resolve(l) for l in libs[lib]['links'] if resolve(l) not in libs}
        return out

    for name, lib in sorted(libs.items()):
        if lib['kind'] == 'engine' and WIDGETS in external(name):
            faults.append(f'{name}: an engine library links {WIDGETS}')

    owner = {}
    for name, lib in libs.items():
        for d in lib['dirs']:
            owner[d] = name

    for path, text in sorted(files.items()):
        own = owner.get(os.path.dirname(path))
        if own is None:
            continue
        for match in INCLUDE.finditer(text):
            quote, header = match.groups()
            line = text.count('\n', 0, match.start()) + 1
            if quote == '<':
                if libs[own]['kind'] == 'engine' and WIDGET_HEADERS.match(header):
                    faults.append(f'{path}:{line}: engine code includes the QtWidgets header <{header}>')
                continue
            target = owner.get(os.path.dirname(header))
            if target is None or header not in files:
                continue
            if target not in reachable(own):
                faults.append(f'{path}:{line}: {own} includes "{header}" of {target}, which it does not link')
    return faults


def read_sources(root):
    files = {}
    for folder, _, names in os.walk(root):
        for n in names:
            if n.endswith(('.h', '.hpp', '.cpp')):
                full = os.path.join(folder, n)
                with open(full, encoding='utf-8', errors='replace') as f:
                    files[os.path.relpath(full, root).replace(os.sep, '/')] = f.read()
    return files


def self_test():
    base = ('plomer2_low|engine|low|\n'
            'plomer2_high|engine|high,extra|plomer2_low\n'
            'plomer2_extra=plomer2_high\n')
    ok_files = {'low/A.h': '#include <vector>\n', 'high/B.cpp': '#include "low/A.h"\n#include "extra/C.h"\n',
                'extra/C.h': '#include "low/A.h"\n'}
    cases = [
        ('a clean stack', base, ok_files, None),
        ('a cycle', base.replace('plomer2_low|engine|low|', 'plomer2_low|engine|low|plomer2_extra'), ok_files,
         'cycle'),
        ('an upward include', base, dict(ok_files, **{'low/D.cpp': '#include "high/B.h"\n', 'high/B.h': ''}),
         'which it does not link'),
        ('an engine library on QtWidgets', base.replace('|plomer2_low\n', '|plomer2_low;Qt6::Widgets\n'), ok_files,
         'links Qt6::Widgets'),
        ('a widget header in engine code', base, dict(ok_files, **{'low/E.cpp': '#include <QWidget>\n'}),
         'QtWidgets header'),
    ]
    failed = False
    for title, graph, files, expected in cases:
        faults = check(*parse_graph(graph), files)
        if expected is None and faults:
            print(f'self-test: {title}: unexpected faults {faults}')
            failed = True
        elif expected is not None and not any(expected in f for f in faults):
            print(f'self-test: {title}: not found (faults: {faults})')
            failed = True
    print('self-test failed' if failed else 'self-test passed')
    return 1 if failed else 0


def main(argv):
    if argv[1:] == ['--self-test']:
        return self_test()
    if len(argv) != 3:
        print('usage: check-library-graph.py <library-graph.txt> <src folder> | --self-test')
        return 2
    with open(argv[1], encoding='utf-8') as f:
        libs, aliases = parse_graph(f.read())
    faults = check(libs, aliases, read_sources(argv[2]))
    for fault in faults:
        print(fault)
    print(f'{len(libs)} libraries, {len(faults)} faults')
    return 1 if faults else 0


if __name__ == '__main__':
    sys.exit(main(sys.argv))
