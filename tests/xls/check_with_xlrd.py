"""Reads workbooks back with xlrd, an independent reader, for the xls tests.

  check_with_xlrd.py cells WORKBOOK EXPECTED.json
      Opens WORKBOOK and compares every sheet name and every non-empty cell
      with EXPECTED.json: {"sheets": [{"name": ..., "cells": [[row, col,
      text or number], ...]}]}. Cells must match both ways.
  check_with_xlrd.py stream FILE NAME EXPECTED_STREAM
      Reads the stream NAME ("/" between storages) out of the compound file
      FILE with xlrd's compound document reader and compares it byte for byte.

Prints "ok ..." and exits 0 on a match; prints the first difference and
exits 1 otherwise. Warnings of the reader count as failures.
"""
import io
import json
import sys

import xlrd
import xlrd.compdoc


def fail(message):
    print(message)
    sys.exit(1)


def check_cells(path, expected_path):
    with open(expected_path, encoding="utf-8") as f:
        expected = json.load(f)
    log = io.StringIO()
    book = xlrd.open_workbook(path, logfile=log, ragged_rows=True)
    if log.getvalue().strip():
        fail("reader complained: " + log.getvalue().strip())
    want_sheets = expected["sheets"]
    names = book.sheet_names()
    if names != [s["name"] for s in want_sheets]:
        fail("sheet names %r, expected %r" % (names, [s["name"] for s in want_sheets]))
    total = 0
    for sheet, want in zip(book.sheets(), want_sheets):
        got = {}
        for r in range(sheet.nrows):
            for c in range(sheet.row_len(r)):
                cell = sheet.cell(r, c)
                if cell.ctype == xlrd.XL_CELL_EMPTY:
                    continue
                if cell.ctype not in (xlrd.XL_CELL_TEXT, xlrd.XL_CELL_NUMBER):
                    fail("%s (%d,%d): unexpected cell type %d" % (sheet.name, r, c, cell.ctype))
                got[(r, c)] = cell.value
        want_cells = {(r, c): v for r, c, v in want["cells"]}
        for key in sorted(set(got) | set(want_cells)):
            if key not in got:
                fail("%s (%d,%d): missing, expected %r" % (sheet.name, key[0], key[1], want_cells[key][:80]))
            if key not in want_cells:
                fail("%s (%d,%d): unexpected %r" % (sheet.name, key[0], key[1], got[key]))
            g, w = got[key], want_cells[key]
            if type(w) is str and type(g) is not str or g != w:
                fail("%s (%d,%d): read %r, expected %r" % (sheet.name, key[0], key[1],
                                                         str(g)[:80], str(w)[:80]))
        total += len(got)
    print("ok %d sheets %d cells" % (len(names), total))


def check_stream(path, name, expected_path):
    with open(path, "rb") as f:
        mem = f.read()
    with open(expected_path, "rb") as f:
        expected = f.read()
    log = io.StringIO()
    doc = xlrd.compdoc.CompDoc(mem, logfile=log)
    stream = doc.get_named_stream(name)
    if log.getvalue().strip():
        fail("reader complained: " + log.getvalue().strip())
    if stream is None:
        fail("no stream " + name)
    if stream == expected:
        print("ok %d bytes" % len(stream))
        return
    if len(stream) != len(expected):
        fail("stream of %d bytes, expected %d" % (len(stream), len(expected)))
    for i, (a, b) in enumerate(zip(stream, expected)):
        if a != b:
            fail("stream differs at offset %d: %02x, expected %02x" % (i, a, b))


def main():
    if len(sys.argv) == 4 and sys.argv[1] == "cells":
        check_cells(sys.argv[2], sys.argv[3])
    elif len(sys.argv) == 5 and sys.argv[1] == "stream":
        check_stream(sys.argv[2], sys.argv[3], sys.argv[4])
    else:
        fail(__doc__)


if __name__ == "__main__":
    main()
