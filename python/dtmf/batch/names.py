"""File names in results files: every name written as valid UTF-8 and read back without loss.

Python gives a name's bytes that are not UTF-8 as surrogate escapes (os.fsdecode). In the
results they are written as ``\\xHH``, one per byte, and a backslash of the name itself as
``\\\\``; every other character as it is. ``unescape_name`` gives back the name Python uses,
which ``open`` and ``dtmf.decode`` take.
"""

import re

_SURROGATE_ESCAPE_FIRST = 0xDC80
_SURROGATE_ESCAPE_LAST = 0xDCFF
_ESCAPED = re.compile(r"\\(\\|x[0-9a-fA-F]{2})")


def escape_name(name: str) -> str:
    """`name` as valid UTF-8 text: backslashes doubled, surrogate escapes as \\xHH."""
    out = []
    for char in name:
        code = ord(char)
        if char == "\\":
            out.append("\\\\")
        elif _SURROGATE_ESCAPE_FIRST <= code <= _SURROGATE_ESCAPE_LAST:
            out.append("\\x%02x" % (code - 0xDC00))
        else:
            out.append(char)
    return "".join(out)


def unescape_name(text: str) -> str:
    """The name that escape_name wrote as `text`."""
    def original(match: "re.Match[str]") -> str:
        escape = match.group(1)
        return "\\" if escape == "\\" else chr(0xDC00 + int(escape[1:], 16))
    return _ESCAPED.sub(original, text)


def ascii_name(name: str) -> str:
    """`name` in ASCII, for Dask's task keys, which must encode."""
    return escape_name(name).encode("ascii", "backslashreplace").decode("ascii")
