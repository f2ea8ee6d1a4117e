#!/usr/bin/env python3
"""Keeps translations/stepwright_es.ts in step with the code after strings move between classes.

Reads every tr("...") and QT_TRANSLATE_NOOP("Context", "...") in src/, and for each (context, source) the code uses
that the translation file lacks, copies the translation the file has for the same source under another context.
Run it after moving user-visible text from one class to another; it
prints what it copied and what it could not find.
"""
import html
import pathlib
import re
import sys

root = pathlib.Path(__file__).resolve().parent.parent
ts_path = root / "translations" / "stepwright_es.ts"

literal = r'"(?:[^"\\]|\\.)*"'
joined = rf'((?:{literal}\s*)+)'


def decode(chunks):
    parts = re.findall(r'"((?:[^"\\]|\\.)*)"', chunks)
    raw = "".join(parts)
    return re.sub(r'\\(u[0-9A-Fa-f]{4}|.)',
                  lambda m: chr(int(m.group(1)[1:], 16)) if m.group(1).startswith('u') and len(m.group(1)) == 5
                  else {'n': '\n', 't': '\t', '"': '"', '\\': '\\', "'": "'"}.get(m.group(1), m.group(1)), raw)


def used_strings():
    used = set()
    for path in list((root / "src").rglob("*.cpp")) + list((root / "src").rglob("*.h")):
        code = path.read_text()
        classes = re.findall(r'^(\w+)::\1\(', code, re.M)
        for match in re.finditer(rf'QT_TRANSLATE_NOOP\(\s*"(\w+)"\s*,\s*{joined}\)', code):
            used.add((match.group(1), decode(match.group(2))))
        for match in re.finditer(rf'(?:(\w+)::)?\btr\(\s*{joined}', code):
            owner = match.group(1)
            if owner is None:
                # The class whose member function holds the call.
                before = code[: match.start()]
                members = [name for name in re.findall(r'^[\w:<>*& ]*?\b(\w+)::~?\w+\(', before, re.M)
                           if name in classes]
                owner = members[-1] if members else (classes[0] if classes else None)
            if owner:
                used.add((owner if owner.startswith("Q") else "sw::" + owner, decode(match.group(2))))
    return used


def main():
    ts = ts_path.read_text()
    contexts = {}
    for block in re.finditer(r'<context>\s*<name>(.*?)</name>(.*?)</context>', ts, re.S):
        for message in re.finditer(r'<message>\s*<source>(.*?)</source>\s*<translation>(.*?)</translation>\s*</message>',
                                   block.group(2), re.S):
            contexts.setdefault(block.group(1), {})[html.unescape(message.group(1))] = message.group(2)
    by_source = {}
    for messages in contexts.values():
        for source, translation in messages.items():
            by_source.setdefault(source, translation)
    added = {}
    for context, source in sorted(used_strings()):
        if source in contexts.get(context, {}):
            continue
        if source not in by_source:
            print(f"no translation for {context}: {source!r}", file=sys.stderr)
            continue
        print(f"copied to {context}: {source!r}")
        added.setdefault(context, []).append(
            "    <message>\n"
            f"        <source>{html.escape(source, quote=False)}</source>\n"
            f"        <translation>{by_source[source]}</translation>\n"
            "    </message>\n")
    for context, messages in added.items():
        marker = f"<name>{context}</name>\n"
        if marker in ts:
            ts = ts.replace(marker, marker + "".join(messages), 1)
        else:
            ts = ts.replace("</TS>", f"<context>\n    <name>{context}</name>\n" + "".join(messages) + "</context>\n</TS>")
    ts_path.write_text(ts)


if __name__ == "__main__":
    main()
