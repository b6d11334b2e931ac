"""python3 -m dtmf.plot FILE -o OUT: a picture of where the keys of a recording are."""

import argparse
import json
import os
import sys
from typing import List, Optional

from ._plotting import plot


def _span(text: str):
    try:
        start, end = (float(part) for part in text.split(":"))
    except ValueError:
        raise argparse.ArgumentTypeError("%r is not START:END in seconds" % text) from None
    if not 0 <= start <= end:
        raise argparse.ArgumentTypeError("%r: a span runs from a start to a later end" % text)
    return start, end


def _report_spans(report_path: str, file: str) -> list:
    """The spans dtmf2 redact --format json reported for `file` (by its input or output name), or
    those of the report's one file."""
    with open(report_path, encoding="utf-8") as report:
        files = json.load(report)["files"]
    named = [f for f in files if file in (f.get("file"), f.get("output"))]
    if not named and len(files) == 1:
        named = files
    if not named:
        raise ValueError("%s reports no file named %s" % (report_path, file))
    return named[0].get("spans", [])


def main(argv: Optional[List[str]] = None) -> int:
    parser = argparse.ArgumentParser(prog="python3 -m dtmf.plot", description=(
        "Draw a recording's waveform and spectrogram per channel, with its detected keys and any redacted "
        "spans, time in seconds. The format follows OUT's extension (png, svg, pdf, ...)."))
    parser.add_argument("file", metavar="FILE", help="a recording in any format libsndfile reads")
    parser.add_argument("-o", "--out", required=True, metavar="OUT", help="the picture to write")
    parser.add_argument("--channel", type=int, metavar="N", help="draw channel N alone (from 1)")
    parser.add_argument("--literal", action="store_true", help="the component's reports, as dtmf2 decode --literal")
    parser.add_argument("--span", type=_span, action="append", default=[], metavar="START:END",
                        help="draw a redacted span (seconds); may be repeated")
    parser.add_argument("--redactions", metavar="REPORT", help="draw the spans of dtmf2 redact --format json's "
                        "report for FILE")
    args = parser.parse_args(argv)
    try:
        spans = list(args.span)
        if args.redactions:
            spans += _report_spans(args.redactions, args.file)
        options = {"literal": True} if args.literal else {}
        figure = plot(args.file, channel=args.channel, redactions=spans, **options)
        figure.savefig(args.out, dpi=100)
    except (OSError, ValueError, KeyError) as error:
        sys.stderr.write("dtmf.plot: %s\n" % error)
        return 1
    sys.stderr.write("dtmf.plot: wrote %s\n" % os.fsdecode(args.out))
    return 0


if __name__ == "__main__":
    sys.exit(main())
