#!/usr/bin/env python3
"""The test files of one folder are linked into one program (cmake/QuilloraFolder.cmake).
Two of them that define the same class, or the same inline function or template, outside
an anonymous namespace would be merged by the linker without a word: one file's tests
would run the other's code. This check fails on every such name, and on a test suite that
two files use with fixtures of their own (each file's class, even in an anonymous
namespace, or a fixture in one and plain TEST in the other): GoogleTest fails every test
of such a suite but the first file's.

    check_test_names.py <test_programs.txt>     # lines "program file.cpp file.cpp ..."
    check_test_names.py --self-test

Only the test files themselves are read: a header they share defines its names once.
"""
import re
import sys
from collections import defaultdict

# Comments, string and character literals, and preprocessor lines, blanked out (line
# breaks kept, so nothing joins across them).
_TOKENS = re.compile(
    r'//[^\n]*|/\*.*?\*/|R"([^(\s]*)\(.*?\)\1"|"(?:\\.|[^"\\\n])*"|'
    r"'(?:\\.|[^'\\\n])*'|^[ \t]*#(?:[^\n]*\\\n)*[^\n]*",
    re.S | re.M)

_CLASS = re.compile(
    r'(?:^|[\s;>])(?:class|struct|union|enum(?:\s+class|\s+struct)?)\s+'
    r'(?:\[\[[^\]]*\]\]\s*|alignas\s*\([^)]*\)\s*)*([A-Za-z_]\w*)\s*(?:final\s*)?(?::[^{]*)?$')
_FUNCTION_NAME = re.compile(r'((?:[A-Za-z_]\w*\s*::\s*)*~?[A-Za-z_]\w*|operator\s*[^\s(]+)\s*\($')
_TEST_MACRO = re.compile(r'^\s*(?:TEST|TEST_F|TEST_P|TYPED_TEST|TYPED_TEST_P|INSTANTIATE_\w+)\s*\(')


def _blank(text):
    def keep_lines(match):
        return re.sub(r'[^\n]', ' ', match.group(0))
    return _TOKENS.sub(keep_lines, text)


def definitions(text):
    """Names a file defines that could meet another file's in one program: classes,
    structs, unions and enums, and inline or template functions, at namespace scope
    outside anonymous namespaces, qualified by their named namespaces."""
    code = _blank(text)
    names = set()
    # Each open scope: ("named", name), ("anonymous",), ("open",) for extern "C" and
    # other transparent braces at namespace scope, or ("closed",) for bodies whose
    # contents do not matter (functions, classes, initialisers).
    stack = []
    head_start = 0
    depth_parens = 0
    for i, c in enumerate(code):
        if c == '(':
            depth_parens += 1
        elif c == ')':
            depth_parens -= 1
        elif c == ';' and depth_parens == 0:
            head_start = i + 1
        elif c == '{':
            head = ' '.join(code[head_start:i].split())
            head_start = i + 1
            if depth_parens > 0:
                stack.append(('closed',))
                continue
            at_namespace_scope = all(s[0] in ('named', 'open') for s in stack)
            if not at_namespace_scope:
                stack.append(('closed',))
                continue
            scope = [s[1] for s in stack if s[0] == 'named']
            namespace = re.fullmatch(r'(?:inline\s+)?namespace(?:\s+([\w:]+))?', head)
            if namespace:
                stack.append(('named', namespace.group(1)) if namespace.group(1) else ('anonymous',))
                continue
            if re.fullmatch(r'extern\s*""', head):
                stack.append(('open',))
                continue
            stack.append(('closed',))
            if _TEST_MACRO.match(head):
                continue
            # A class head holds no parenthesis before its name (template arguments may).
            class_head = re.sub(r'^template\s*<.*?>\s*', '', head)
            match = _CLASS.search(class_head)
            if match and '(' not in class_head[:match.start(1)] and '=' not in class_head:
                names.add('::'.join(scope + [match.group(1)]))
                continue
            if '(' in head and ('inline' in head.split() or head.startswith('template')):
                function = _FUNCTION_NAME.search(head[:head.index('(') + 1])
                if function:
                    names.add('::'.join(scope + [re.sub(r'\s+', '', function.group(1))]) + '()')
        elif c == '}':
            head_start = i + 1
            if stack:
                stack.pop()
    return names


_SUITE_USE = re.compile(
    r'^\s*(TEST|TEST_F|TEST_P|TYPED_TEST|TYPED_TEST_P|TYPED_TEST_SUITE|TYPED_TEST_SUITE_P)\s*\(\s*(\w+)\s*,',
    re.M)
_CLASS_NAME = re.compile(r'(?:^|[\s;>])(?:class|struct)\s+(\w+)\b[^;{]*\{', re.M)


def suites(text):
    """{suite: fixture} of the test suites a file uses: None for plain TEST (GoogleTest's
    own base), the file itself when the file defines the fixture class, else the name of a
    fixture it takes from a header."""
    code = _blank(text)
    own = set(_CLASS_NAME.findall(code))
    used = {}
    for macro, suite in _SUITE_USE.findall(code):
        if macro == 'TEST':
            used[suite] = None
        else:
            used.setdefault(suite, 'own' if suite in own else 'shared')
    return used


def suite_clashes(files, texts):
    """(suite, files) for each suite that files use with different fixture classes."""
    found = []
    where = defaultdict(list)
    for path in files:
        for suite, fixture in suites(texts[path]).items():
            where[suite].append((path, fixture))
    for suite, uses in sorted(where.items()):
        if len(uses) < 2:
            continue
        kinds = {fixture for _, fixture in uses}
        # Plain TEST everywhere, or one header's fixture everywhere, is one class.
        if kinds == {None} or kinds == {'shared'}:
            continue
        found.append(('test suite ' + suite, [path for path, _ in uses]))
    return found


def clashes(programs):
    """(program, name, files) for each name that two files of one program define, and for
    each test suite that two of its files use with different fixtures."""
    found = []
    for program, files in programs:
        texts = {}
        for path in files:
            with open(path, encoding='utf-8', errors='replace') as source:
                texts[path] = source.read()
        where = defaultdict(list)
        for path in files:
            for name in definitions(texts[path]):
                where[name].append(path)
        for name, paths in sorted(where.items()):
            if len(paths) > 1:
                found.append((program, name, paths))
        for name, paths in suite_clashes(files, texts):
            found.append((program, name, paths))
    return found


def self_test():
    a = '''
#include "x.h"
// struct Commented { };
namespace {
struct Hidden { int f() { return 1; } };
}
struct Fixture : public ::testing::Test { void SetUp() override { char c = '{'; } };
namespace ns { class Inner final { }; inline int Helper(int x) { return x; } }
static int Local() { return 0; }
TEST_F(Fixture, Works) { struct InBody { }; }
const char* text = "struct NotAClass {";
template <typename T> T Twice(T v) { return v + v; }
enum class Colour { Red };
'''
    got = definitions(a)
    want = {'Fixture', 'ns::Inner', 'ns::Helper()', 'Twice()', 'Colour'}
    if got != want:
        print('self-test: expected %s, read %s' % (sorted(want), sorted(got)))
        return 1
    # Suites: (files' texts, whether they clash).
    plain = 'TEST(Reader, Reads) { }\n'
    own = 'namespace { class Reader : public ::testing::Test { }; }\nTEST_F(Reader, Reads) { }\n'
    shared = '#include "ReaderFixture.h"\nTEST_F(Reader, Reads) { }\n'
    for texts, want_clash in (((plain, plain), False), ((shared, shared), False),
                              ((own, own), True), ((own, plain), True), ((shared, plain), True),
                              ((own, shared), True)):
        files = ['a_test.cpp', 'b_test.cpp']
        got_clash = bool(suite_clashes(files, dict(zip(files, texts))))
        if got_clash != want_clash:
            print('self-test: suite Reader in %r: clash %s, expected %s' % (texts, got_clash, want_clash))
            return 1
    print('self-test passed: the check reads the names and test suites a test file defines')
    return 0


def main(argv):
    if len(argv) == 2 and argv[1] == '--self-test':
        return self_test()
    if len(argv) != 2:
        print(__doc__)
        return 2
    programs = []
    with open(argv[1], encoding='utf-8') as listing:
        for line in listing:
            parts = line.split()
            if len(parts) > 2:
                programs.append((parts[0], parts[1:]))
    found = clashes(programs)
    for program, name, paths in found:
        if name.startswith('test suite '):
            print('%s: %s is used by %s with different fixtures; give each file its own '
                  'suite name' % (program, name, ' and '.join(paths)))
        else:
            print('%s: %s is defined by %s; give it a file of its own (an anonymous namespace) '
                  'or another name' % (program, name, ' and '.join(paths)))
    if not found:
        print('%d test programs: no name defined by two of their files, no test suite with two fixtures' % len(programs))
    return 1 if found else 0


if __name__ == '__main__':
    sys.exit(main(sys.argv))
