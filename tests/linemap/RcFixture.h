/*
 * Writes named fields over a line of 77 blanks; the defaults make a complete ALC/16 line, so a
 * test sets just the field it is about.
 */
#pragma once
// RC lines for the tests, laid out column by column as the exchange dumps them.

#include <QByteArray>

struct RcFields {
    QByteArray pem = "1", lid = "45", card = "07", ext = "2345", group = "1", pos = "14",
               circ = "05", type = "ALC/16", vmi = "   ", nodcos = "03", dspcos = "07";
};

inline QByteArray MakeRcLine(const RcFields &f)
{
    QByteArray line(77, ' ');
    const auto put = [&line](int col, const QByteArray &text) {
        // Columns count from 1, byte positions from 0. Equal lengths are swapped, so later columns
        // stay in place.
        line.replace(col - 1, text.size(), text);
    };
    put(2, f.pem);
    put(5, f.lid);
    put(10, f.card);
    put(17, f.ext);
    put(25, f.group);
    put(29, f.pos);
    put(33, f.circ);
    put(38, f.type);
    put(46, "ST");
    put(60, f.vmi);
    put(65, "C");
    put(70, f.nodcos);
    put(76, f.dspcos);
    return line;
}

inline QByteArray RcLineWith(QByteArray RcFields::*field, const QByteArray &value)
{
    RcFields f;
    f.*field = value;
    return MakeRcLine(f);
}
