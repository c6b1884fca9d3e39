#!/usr/bin/env python3
"""Turns a text file into a C++ source that returns it as a std::string_view.

    embed_text.py <input> <output.cpp> <header to include> <namespace> <function>

The bytes are written as string literals, one per line of the input: quotes,
backslashes and line ends escaped, every other byte outside printable ASCII as
an octal escape, so any content compiles and reads back exactly.
"""

import pathlib
import sys

SHORT_ESCAPES = {0x22: '\\"', 0x5C: "\\\\", 0x0A: "\\n"}


def literal(chunk: bytes) -> str:
    out = []
    for byte in chunk:
        if byte in SHORT_ESCAPES:
            out.append(SHORT_ESCAPES[byte])
        elif byte < 0x20 or byte > 0x7E:
            out.append(f"\\{byte:03o}")  # three digits, so a digit after it cannot join it
        else:
            out.append(chr(byte))
    return '"' + "".join(out) + '"'


def main(argv):
    if len(argv) != 6:
        print(__doc__, file=sys.stderr)
        return 2
    source, output, header, namespace, function = argv[1:]
    data = pathlib.Path(source).read_bytes()
    lines = data.splitlines(keepends=True) or [b""]
    body = "\n".join("    " + literal(line) for line in lines)
    text = (
        f"// Generated from {pathlib.Path(source).name} at build time; edit the source file, not this one.\n"
        f'#include "{header}"\n\n'
        f"namespace {namespace} {{\n"
        "namespace {\n"
        "constexpr char text[] =\n"
        f"{body};\n"
        "}  // namespace\n\n"
        f"std::string_view {function}() {{ return {{text, sizeof text - 1}}; }}\n\n"
        f"}}  // namespace {namespace}\n"
    )
    out = pathlib.Path(output)
    out.parent.mkdir(parents=True, exist_ok=True)
    if not out.exists() or out.read_text(encoding="utf-8") != text:
        out.write_text(text, encoding="utf-8")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
