// What a times record holds against its capture file: lines, lines with a
// time, the record's size, and lines whose time is earlier than the line
// before (a clock correction, or a fault).
//   line_times_check CAPTURE RECORD
#include "common/core/LineBreaks.h"
#include "common/core/LineTimes.h"

#include <QFile>
#include <cstdio>

int main(int argc, char **argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: line_times_check CAPTURE RECORD\n");
        return 2;
    }
    QFile cap(QString::fromLocal8Bit(argv[1])), rec(QString::fromLocal8Bit(argv[2]));
    if (!cap.open(QIODevice::ReadOnly) || !rec.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "cannot read the files\n");
        return 1;
    }
    const QByteArray c = cap.readAll(), r = rec.readAll();
    const qint64 lines = CountLineBreaks(c.constData(), c.size());
    const LineTimesTable t = LineTimesTable::fromBytes(r, lines);
    qint64 timed = 0, back = 0;
    qint32 prev = -1;
    for (qint64 i = 0; i < lines; ++i) {
        const qint32 ms = t.at(i);
        if (ms < 0)
            continue;
        ++timed;
        if (ms < prev)
            ++back;
        prev = ms;
    }
    std::printf("lines %lld, with times %lld, record %lld bytes (%.3f a line), times that step "
                "back %lld, first %s, last %s\n",
                lines, timed, qint64(r.size()), lines ? double(r.size()) / double(lines) : 0.0,
                back, qPrintable(LineTimes::text(t.at(0))),
                qPrintable(LineTimes::text(t.at(lines - 1))));
    return timed == lines ? 0 : 3;
}
