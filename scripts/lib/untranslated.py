#!/usr/bin/env python3
"""Lists the texts for people in the given C++ files that do not go through
Qt's translation system: string literals of two words or more outside a
QCoreApplication::translate(...) call, on a line without a comment that
begins "untranslated:" and says why (a wire trace, a fault of the program's
own). Exits 1 when it lists any."""
import re
import sys

LITERAL = re.compile(r'R"\((?:.|\n)*?\)"|"(?:\\.|[^"\\\n])*"|\'(?:\\.|[^\'\\\n])\'')
COMMENT = re.compile(r'//[^\n]*|/\*(?:.|\n)*?\*/')
WORDS = re.compile(r"[A-Za-z][A-Za-z'-]* [a-z]")


def spans_of_calls(text):
    """The character ranges of every translate(...) call's arguments."""
    spans = []
    for match in re.finditer(r'\btranslate\s*\(', text):
        depth, at = 1, match.end()
        while depth and at < len(text):
            literal = LITERAL.match(text, at)
            if literal:
                at = literal.end()
                continue
            depth += {'(': 1, ')': -1}.get(text[at], 0)
            at += 1
        spans.append((match.start(), at))
    return spans


def untranslated(path):
    source = open(path, encoding='utf-8').read()
    lines = source.split('\n')
    # Comments blanked out, literals kept: offsets stay those of the file.
    blanked = []
    at = 0
    for match in re.finditer(LITERAL.pattern + '|' + COMMENT.pattern, source):
        blanked.append(source[at:match.start()])
        text = match.group(0)
        blanked.append(text if text[0] in 'R"\'' else re.sub(r'[^\n]', ' ', text))
        at = match.end()
    blanked.append(source[at:])
    code = ''.join(blanked)
    calls = spans_of_calls(code)
    for match in LITERAL.finditer(code):
        if match.group(0).startswith("'") or not WORDS.search(match.group(0)):
            continue
        if any(start <= match.start() < end for start, end in calls):
            continue
        line = code.count('\n', 0, match.start())
        if re.search(r'#\s*(include|error)', lines[line]) or '// untranslated:' in lines[line]:
            continue
        yield f'{path}:{line + 1}: {match.group(0)[:70]}'


found = [entry for path in sys.argv[1:] for entry in untranslated(path)]
for entry in found:
    print(entry)
sys.exit(1 if found else 0)
