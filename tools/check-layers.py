#!/usr/bin/env python3
"""Fails on an #include that goes against the layer table (tools/layers.txt).

usage: check-layers.py [--root DIR] [--table FILE]
       check-layers.py --self-test      plants a wrong-way include in a copy of
                                        a small tree and checks it is found
"""
import argparse
import os
import re
import shutil
import sys
import tempfile

SOURCE_SUFFIXES = ('.h', '.hpp', '.cpp', '.cc')
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"')
SKIPPED_FOLDERS = {'.git', 'build', '.cache'}


class Table:
    def __init__(self, path):
        self.layers = []          # (path prefix, layer)
        self.allowed = {}         # layer -> set of layers
        self.allowed_files = {}   # layer -> set of file paths
        self.errors = []
        with open(path, encoding='utf-8') as lines:
            for number, line in enumerate(lines, 1):
                words = line.split('#', 1)[0].split()
                if not words:
                    continue
                where = '%s:%d' % (path, number)
                if words[0] == 'layer' and len(words) >= 3:
                    self.layers += [(prefix, words[1]) for prefix in words[2:]]
                    self.allowed.setdefault(words[1], set())
                elif words[0] == 'allow' and len(words) >= 2:
                    self.allowed.setdefault(words[1], set()).update(words[2:])
                elif words[0] == 'allow-file' and len(words) >= 5 and words[3] == '--':
                    self.allowed_files.setdefault(words[1], set()).add(words[2])
                else:
                    self.errors.append('%s: cannot read "%s"' % (where, line.strip()))
        known = set(self.allowed)
        for layer, targets in self.allowed.items():
            for target in targets - known:
                self.errors.append('%s: allows unknown layer "%s"' % (path, target))
        # Longest prefix first.
        self.layers.sort(key=lambda entry: -len(entry[0]))

    def layer_of(self, path):
        for prefix, layer in self.layers:
            if path == prefix or (prefix.endswith('/') and path.startswith(prefix)):
                return layer
        return None

    def permits(self, source_layer, target_path, target_layer):
        return (target_layer == source_layer or target_layer in self.allowed.get(source_layer, ())
                or target_path in self.allowed_files.get(source_layer, ()))


def sources(root):
    for folder, subfolders, files in os.walk(root):
        subfolders[:] = sorted(d for d in subfolders
                               if d not in SKIPPED_FOLDERS and not d.startswith('build'))
        for name in sorted(files):
            if name.endswith(SOURCE_SUFFIXES):
                path = os.path.join(folder, name)
                yield os.path.relpath(path, root).replace(os.sep, '/')


def check(root, table_path):
    table = Table(table_path)
    problems = list(table.errors)
    checked = 0
    for path in sources(root):
        layer = table.layer_of(path)
        if layer is None:
            continue
        with open(os.path.join(root, path), encoding='utf-8', errors='replace') as text:
            for number, line in enumerate(text, 1):
                match = INCLUDE.match(line)
                if not match:
                    continue
                target = match.group(1)
                target_layer = table.layer_of(target)
                if target_layer is None:
                    continue  # a header beside the source, or a generated one
                checked += 1
                if not table.permits(layer, target, target_layer):
                    problems.append('%s:%d: %s (%s) includes "%s" (%s): not allowed by %s'
                                    % (path, number, path, layer, target, target_layer,
                                       os.path.relpath(table_path, root)))
    return problems, checked


def self_test(table_path):
    with tempfile.TemporaryDirectory() as root:
        def write(path, text):
            full = os.path.join(root, path)
            os.makedirs(os.path.dirname(full), exist_ok=True)
            with open(full, 'w', encoding='utf-8') as out:
                out.write(text)
        shutil.copy(table_path, os.path.join(root, 'layers.txt'))
        table = os.path.join(root, 'layers.txt')
        write('kiv/Node.h', '#pragma once\n')
        write('kivPlugin/Router.h', '#pragma once\n#include "kiv/Node.h"\n')
        write('kzShell/kzQtGUI/Dispatcher.cpp', '#include "editor/Notification.h"\n')
        write('editor/Notification.h', '#pragma once\n')
        write('engine/root/gdl_DSP.cpp', '#include "kiv/Node.h"\n')
        problems, _ = check(root, table)
        if problems:
            print('self-test: a clean tree was refused:\n  ' + '\n  '.join(problems))
            return 1
        planted = [
            ('engine/root/gdl_DSP.cpp', '#include "kivPlugin/Router.h"\n', 'engine', 'instance'),
            ('editor/Page.cpp', '#include "engine/root/gdl_DSP.h"\n', 'editor', 'engine'),
            ('tools/contentgen/main.cpp', '#include "tests/support/Rig.h"\n', 'tools', 'tests'),
            ('kiv/Logger.cpp', '#include "platform/win/DebugOutput.h"\n', 'kiv', 'platform'),
            ('platform/vst3/Parameter.cpp', '#include "kiv/Text.h"\n', 'platform', 'kiv'),
            ('kzShell/kzQtGUI/Widget.cpp', '#include "editor/Pages.h"\n', 'widgets', 'editor'),
        ]
        for path, line, source, target in planted:
            full = os.path.join(root, path)
            existed = os.path.exists(full)
            before = open(full, encoding='utf-8').read() if existed else None
            write(path, (before or '') + line)
            problems, _ = check(root, table)
            if len(problems) != 1 or '(%s)' % source not in problems[0] or '(%s)' % target not in problems[0]:
                print('self-test: the planted %s -> %s include in %s was not reported alone: %s'
                      % (source, target, path, problems))
                return 1
            if existed:
                write(path, before)
            else:
                os.remove(full)
    print('self-test: every planted wrong-way include was found')
    return 0


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument('--root', default=os.path.dirname(here))
    parser.add_argument('--table', default=os.path.join(here, 'layers.txt'))
    parser.add_argument('--self-test', action='store_true')
    args = parser.parse_args()
    if args.self_test:
        return self_test(args.table)
    problems, checked = check(args.root, args.table)
    for problem in problems:
        print(problem)
    if problems:
        print('check-layers: %d include(s) against the layer table' % len(problems))
        return 1
    print('check-layers: %d includes between layers, all allowed' % checked)
    return 0


if __name__ == '__main__':
    sys.exit(main())
