// A day's archive file as the archive window indexes and searches it. The
// line index must agree with a plain split of the bytes, and a search over
// the bytes must find what a search over the joined text finds.
#include "common/core/Cp1251.h"
#include "viewers/core/ArchiveText.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    const ArchiveText t(bytes);

    // The plain split: CR LF, CR CR LF, LF and a lone CR each end a line.
    QList<QByteArray> lines{QByteArray()};
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const char c = bytes[i];
        if (c == '\r' && bytes.mid(i, 2) == "\r\n")
            ++i;
        else if (c == '\r' && bytes.mid(i, 3) == "\r\r\n")
            i += 2;
        if (c == '\r' || c == '\n')
            lines << QByteArray();
        else
            lines.last() += c;
    }
    if (t.lineCount() != lines.size())
        std::abort();
    QStringList shown;
    qint64 joined = 0;
    for (int i = 0; i < t.lineCount(); ++i) {
        if (t.line(i) != lines[i] || t.joinedStart(i) != joined ||
            !(t.linePosOf(joined) == LinePos{i, 0}))
            std::abort();
        joined += lines[i].size() + 2;
        QString s = DecodeCp1251(lines[i]);
        s.replace(QChar(0), QChar(0x2400));
        shown << s;
    }
    if (t.joinedSize() != joined - 2)
        std::abort();

    // Search for a piece of the text itself, so it is found now and then.
    const QString text = JoinViewLines(shown);
    const QString what = size > 4 ? text.mid(data[0] % text.size(), 1 + data[1] % 4) : QString();
    if (what.contains(QLatin1Char('\r')) || what.contains(QLatin1Char('\n')))
        return 0;
    for (const bool matchCase : {false, true}) {
        int posBytes = 0, posText = 0;
        for (int press = 0; press < 4; ++press) {
            const FindResult a = t.find(what, matchCase, posBytes, SearchEnding::Archive);
            const FindResult b = FindInText(text, what, matchCase, posText, SearchEnding::Archive);
            if (a.found != b.found || a.selStart != b.selStart || a.selLength != b.selLength ||
                a.message != b.message || posBytes != posText)
                std::abort();
        }
    }
    return 0;
}
