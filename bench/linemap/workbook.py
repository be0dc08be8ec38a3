#!/usr/bin/python3
"""The workbook export written with python3-xlsxwriter, for timing only.

  workbook.py RCFILE OUT.xlsx
"""
import sys

import xlsxwriter

WIDTHS = [5.57, 5, 5, 5, 6.86, 5, 5, 5.57, 5.71, 7.57, 8.93, 8.29, 7.57]
HEADER = ["EXT.", "SID", "LID", "PEM", "GROUP", "POS.", "CIRC.", "CARD", "CLIP", "AdrCOS",
          "NODCOS", "DSPCOS", "AdrSTAT"]


def hexval(text):
    v = 0
    for ch in text:
        if "0" <= ch <= "9" or "A" <= ch <= "F":
            v = v * 16 + int(ch, 16)
    return v


def main():
    rows = []
    with open(sys.argv[1], encoding="cp1251", newline="") as f:
        for line in f.read().splitlines():
            if len(line) < 77 or line[37:43] != "ALC/16":
                continue
            sid = (ord(line[1]) - ord("0")) * 256 + hexval(line[4:6])
            rows.append([line[16:20], str(sid), line[4:6], line[1], line[24], line[28:30],
                         line[32:34], line[9:11], "CLIP" if line[59:62] == "VMI" else "",
                         "%04X" % (sid + 0x2200), line[69:71], line[75:77],
                         "%04X" % (sid + 0xCF29)])
    rows.sort(key=lambda r: "\t".join(r).upper())

    wb = xlsxwriter.Workbook(sys.argv[2], {"constant_memory": True})
    ws = wb.add_worksheet()
    col = wb.add_format({"align": "center"})
    for c, w in enumerate(WIDTHS):
        ws.set_column(c, c, w, col)
    ws.set_row(0, 37.5, wb.add_format({"valign": "vcenter"}))
    ws.set_portrait()
    ws.repeat_rows(0)
    ws.set_margins(0.75, 0.25, 0.5, 0.5)
    ws.set_header("", {"margin": 0.25})
    ws.set_footer("", {"margin": 0.25})
    ws.hide_gridlines(0)
    ws.freeze_panes(1, 0)
    ws.autofilter(0, 0, len(rows), 12)
    base = {"border": 1, "font_name": "Fixsys", "font_size": 10, "font_color": "#000000",
            "num_format": "@", "align": "center"}
    data = wb.add_format(base)
    head = wb.add_format(dict(base, valign="vcenter"))
    ws.write_row(0, 0, HEADER, head)
    for r, row in enumerate(rows, 1):
        for c, text in enumerate(row):
            ws.write_string(r, c, text, data)
    wb.close()


if __name__ == "__main__":
    main()
