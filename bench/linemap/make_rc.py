#!/usr/bin/env python3
"""Writes RC files in the exchange's fixed-column layout.

  make_rc.py sample  > data/sample.rc       the demo file (fixed seed)
  make_rc.py bench N > big.rc               N extension lines, all ALC/16

Columns (1-based): 2 PEM, 5-6 LID, 10-11 CARD, 17-20 EXT., 25 GROUP,
29-30 POS., 33-34 CIRC., 38-43 card type, 60-62 VMI, 70-71 NODCOS,
76-77 DSPCOS. Lines end in CR LF, as the exchange's dumps do.
"""
import random
import sys


def rc_line(pem, lid, card, ext, group, pos, circ, ctype, vmi, nodcos, dspcos, tail=""):
    cells = [" "] * 77
    def put(col, text):
        for i, ch in enumerate(text):
            cells[col - 1 + i] = ch
    put(2, pem)
    put(5, lid)
    put(10, card)
    put(17, ext)
    put(25, group)
    put(29, pos)
    put(33, circ)
    put(38, ctype)
    put(46, "ST")
    put(60, "VMI" if vmi else "   ")
    put(65, "C")
    put(70, nodcos)
    put(76, dspcos)
    return "".join(cells) + tail


HEADING = [
    "",
    "RC  EXTENSION CONFIGURATION",
    "",
    " P  LI   CD     EXT.    G   PO  CI   TYPE    ST            CLI  C    ND    DS",
    " -  --   --     ----    -   --  --   ------  --            ---  -    --    --",
]


def sample():
    rnd = random.Random(1251)
    out = list(HEADING)
    types = ["ALC/16", "ALC/16", "DLC/16", "ALC/16", "ANC/24", "ALC/16"]
    used = set()
    for pem in range(4):
        out.append("")
        out.append(" PEM %d" % pem)
        lid = 0x50  # the low LIDs are left to the special lines below
        for card in range(6):
            ctype = types[(pem + card) % len(types)]
            circuits = 24 if ctype == "ANC/24" else 16
            for circ in range(circuits):
                while True:
                    ext = rnd.choice([rnd.randint(100, 999), rnd.randint(1000, 7999)])
                    if ext not in used:
                        used.add(ext)
                        break
                text = "%4d" % ext          # three-digit extensions keep a leading blank
                if circ == 15 and card == 5:
                    text = "    "           # a circuit without an extension
                line = rc_line(str(pem), "%02X" % lid, "%02d" % card, text,
                               str(1 + circ % 4), "%02d" % (card * 2), "%02d" % circ, ctype,
                               rnd.random() < 0.3, "%02d" % rnd.randint(1, 15),
                               "%02d" % rnd.randint(1, 15),
                               tail="   R" if circ % 7 == 3 else "")
                out.append(line)
                lid = (lid + 1) % 256
    # The awkward ones.
    out.append("")
    out.append(" SPECIAL")
    out.append(rc_line("1", "45", "07", " 345", "1", "14", "05", "ALC/16", True, "03", "07"))
    out.append(rc_line("1", "4f", "07", "8345", "2", "14", "06", "ALC/16", False, "03", "07"))
    out.append(rc_line("A", "10", "08", "8346", "3", "16", "00", "ALC/16", False, "04", "08"))
    out.append(rc_line("2", "E1", "09", " 345", "1", "18", "01", "ALC/16", False, "05", "09"))
    out.append(rc_line("2", "E2", "09", "  45", "4", "18", "02", "ALC/16", True, "05", "09"))
    out.append(rc_line("2", "E3", "09", "345 ", "2", "18", "03", "ALC/16", False, "05", "09"))
    out.append(rc_line("2", "E4", "09", "8347", "2", "18", "04", "alc/16", False, "05", "09"))
    out.append(rc_line("2", "E5", "09", "8348", "2", "18", "05", "ALC/16", False, "05", "09")[:76])
    out.append(rc_line("2", "E6", "09", "8349", "2", "18", "06", "ALC/16", False, "05", "09")[:40])
    out.append("")
    out.append("END OF RC")
    return out


def bench(n):
    rnd = random.Random(16)
    out = list(HEADING)
    for i in range(n):
        out.append(rc_line(str(i // 256 % 10), "%02X" % (i % 256), "%02d" % (i // 16 % 100),
                           "%4d" % rnd.randint(10, 9999), str(1 + i % 4),
                           "%02d" % (i // 16 % 32), "%02d" % (i % 16), "ALC/16",
                           i % 3 == 0, "%02d" % (i % 16), "%02d" % (i % 13)))
    return out


def main():
    lines = sample() if sys.argv[1:2] == ["sample"] else bench(int(sys.argv[2]))
    sys.stdout.buffer.write("".join(l + "\r\n" for l in lines).encode("cp1251"))


if __name__ == "__main__":
    main()
