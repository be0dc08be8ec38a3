#!/usr/bin/env python3
"""Writes data/directory.xls, the small .xls directory workbook the batch
tests read: column B holds a heading, numbers as numeric cells, a text with
a leading zero and a number that is not whole. Needs python3-xlwt (only to
regenerate the file; the tests use the committed copy).

    /usr/bin/python3 data/make_directory_xls.py data/directory.xls
"""
import sys

import xlwt

book = xlwt.Workbook()
sheet = book.add_sheet("List")
rows = [("Name", "Ext"), ("Smith", 1001), ("Jones", 1002), ("Brown", "0345"), ("Green", 1003.5)]
for r, (name, ext) in enumerate(rows):
    sheet.write(r, 0, name)
    sheet.write(r, 1, ext)
other = book.add_sheet("Other")
other.write(0, 1, 2001)
book.save(sys.argv[1] if len(sys.argv) > 1 else "directory.xls")
