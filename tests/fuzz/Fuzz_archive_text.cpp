// A day's archive file as the archive window indexes and searches it. The
// line index must agree with a plain split of the bytes, a search over the
// bytes must find what a search over the joined text finds, and the search
// over the whole archive must number its lines as the window does, however
// the file is cut into pieces.
#include "common/core/Cp1251.h"
#include "viewers/core/ArchiveSearch.h"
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

    // The lines holding a piece of a line, fed in two pieces cut anywhere.
    if (size > 4) {
        const QByteArray &from = lines[data[2] % lines.size()];
        const QByteArray needle = from.mid(data[3] % (from.size() + 1), 1 + data[1] % 4);
        const qsizetype cut = data[0] % (bytes.size() + 1);
        for (const bool matchCase : {false, true}) {
            QList<QByteArray> expected, got;
            for (int i = 0; i < lines.size(); ++i) {
                QByteArray hay = lines[i], pat = needle;
                if (!matchCase)
                    for (QByteArray *b : {&hay, &pat})
                        for (char &c : *b)
                            c = c >= 'A' && c <= 'Z' ? char(c + 32) : c;
                if (!needle.isEmpty() && hay.contains(pat))
                    expected << QByteArray::number(i) + ':' + lines[i];
            }
            LineMatcher m(needle, matchCase);
            const auto onHit = [&](qint64 line, const QByteArray &l) {
                got << QByteArray::number(line) + ':' + l;
            };
            m.feed(bytes.constData(), cut, onHit);
            m.feed(bytes.constData() + cut, bytes.size() - cut, onHit);
            m.finish(onHit);
            if (!needle.isEmpty() && got != expected)
                std::abort();
        }
    }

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
