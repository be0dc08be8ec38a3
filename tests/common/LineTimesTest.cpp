#include "common/core/LineTimes.h"
#include "common/core/ArchiveLayout.h"
#include "common/core/LineBreaks.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <map>
#include <tuple>
#include <zlib.h>

namespace
{

QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
    f.write(bytes);
}

// Writes times in appends of `per` lines to a new record and reads it back.
QByteArray writeRecord(const QString &path, const std::vector<qint32> &ms, int per = 7,
                       qint64 firstLine = 0)
{
    LineTimesWriter w;
    EXPECT_EQ(w.open(path, firstLine), QString());
    for (size_t at = 0; at < ms.size(); at += size_t(per)) {
        const qsizetype n = qsizetype(std::min(ms.size() - at, size_t(per)));
        EXPECT_EQ(w.append(ms.data() + at, n), QString());
    }
    w.close();
    return readAll(path);
}

std::vector<qint32> decoded(const QByteArray &record, qint64 lines)
{
    const LineTimesTable t = LineTimesTable::fromBytes(record, lines);
    std::vector<qint32> out;
    for (qint64 i = 0; i < lines; ++i)
        out.push_back(t.at(i));
    return out;
}

struct SeriesCase {
    const char *name;
    std::vector<qint32> ms;
};

std::vector<qint32> steps(qint32 start, std::initializer_list<qint32> deltas)
{
    std::vector<qint32> out{start};
    for (qint32 d : deltas)
        out.push_back(out.back() + d);
    return out;
}

} // namespace

// Every kind of step between lines comes back to the millisecond: the edges
// of each entry size, a clock stepped back, a gap too long for a delta, the
// first and last millisecond of the day, and runs past the anchor spacing.
TEST(LineTimesRecord, TimesComeBackExactly)
{
    std::vector<qint32> flood(3000, 50000000);
    for (size_t i = 0; i < flood.size(); ++i)
        flood[i] += qint32(i / 40); // 40 lines a millisecond
    std::vector<qint32> random;
    QRandomGenerator rng(29);
    qint32 t = 0;
    for (int i = 0; i < 5000; ++i) {
        t = std::clamp<qint32>(t + qint32(rng.bounded(-1000, 700000)), 0, LineTimes::DayMs - 1);
        random.push_back(t);
    }
    const QList<SeriesCase> cases = {
        {"EntryEdges", steps(1000, {0, 127, 128, 8319, 8320, LineTimes::MaxDeltaMs,
                                    LineTimes::MaxDeltaMs + 1, 1})},
        {"ClockSteppedBack", steps(40000000, {5, -3000, 2, -1, 0})},
        {"DayEnds", {0, 0, 1, LineTimes::DayMs - 2, LineTimes::DayMs - 1}},
        {"LinesWithoutTimes",
         {LineTimes::None, 1000, LineTimes::None, 1010, 1020, LineTimes::None}},
        {"Flood", flood},
        {"Random", random},
    };
    QTemporaryDir dir;
    for (const SeriesCase &c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = dir.filePath(QString::fromLatin1(c.name) + QStringLiteral(".TIM"));
        const QByteArray record = writeRecord(path, c.ms);
        // Also the times after the clock stepped back: each its own.
        EXPECT_EQ(decoded(record, qint64(c.ms.size())), c.ms);
        LineTimesDecoder dec(record);
        qint64 line;
        qint32 ms;
        while (dec.next(line, ms)) {
        }
        EXPECT_EQ(dec.damagedBytes(), 0);
    }
}

// A flood costs about a byte a line and a seal a write; a day of a line
// every ten seconds, each line its own write, seven at most.
TEST(LineTimesRecord, SizeStaysSmall)
{
    QTemporaryDir dir;
    std::vector<qint32> flood(200000);
    for (size_t i = 0; i < flood.size(); ++i)
        flood[i] = 36000000 + qint32(i / 100);
    const QByteArray f = writeRecord(dir.filePath("flood.TIM"), flood, 300);
    EXPECT_LE(double(f.size()) / double(flood.size()), 1.03);
    std::vector<qint32> quiet;
    for (int i = 0; i < 8000; ++i)
        quiet.push_back(i * 10000 + (i * 37) % 1000);
    const QByteArray q = writeRecord(dir.filePath("quiet.TIM"), quiet, 1);
    EXPECT_LE(double(q.size()) / double(quiet.size()), 7.02);
}

// A restart appends: the new times number from the capture's line count,
// so lines whose times were lost stay without one, and no later time lands
// on the wrong line. A record whose last entry was torn reads on at the
// restart's anchor.
TEST(LineTimesRecord, RestartAppendsAlignedWithTheCapture)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("r.TIM");
    writeRecord(path, {1000, 1010, 1020});
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::Append));
        f.write("\xC0\x05", 2); // a three-byte entry cut after two
    }
    // The capture holds five lines now: lines 3 and 4 lost their times.
    const QByteArray record = writeRecord(path, {2000, 2001}, 7, 5);
    EXPECT_EQ(decoded(record, 8), (std::vector<qint32>{1000, 1010, 1020, -1, -1, 2000, 2001, -1}));
    // Appending never rewrites: the old record is the new one's start.
    EXPECT_TRUE(record.startsWith(QByteArray(LineTimes::Magic)));

    // A record of the first form, whose steps carry no check, reads as no
    // times, and the writer starts it over.
    const QString old = dir.filePath("old.TIM");
    {
        QFile f(old);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        QByteArray b(LineTimes::OldMagic);
        LineTimes::appendAnchor(b, 0, 1000);
        LineTimes::appendDelta(b, 10);
        f.write(b);
    }
    EXPECT_TRUE(LineTimesTable::fromBytes(readAll(old), 10).isEmpty());
    EXPECT_EQ(decoded(writeRecord(old, {3000}, 7, 2), 3), (std::vector<qint32>{-1, -1, 3000}));
    EXPECT_TRUE(readAll(old).startsWith(QByteArray(LineTimes::Magic)));
}

// Damage anywhere: the lines before it keep their times, the lines from the
// next whole anchor on have their own times again, and no line between
// gets a time that belongs to another line.
TEST(LineTimesRecord, DamageCostsOnlyTheLinesUpToTheNextAnchor)
{
    QTemporaryDir dir;
    std::vector<qint32> ms(3 * LineTimes::AnchorEvery + 10);
    for (size_t i = 0; i < ms.size(); ++i)
        ms[i] = 3600000 + qint32(i) * 300;
    const QByteArray good = writeRecord(dir.filePath("good.TIM"), ms, 50);
    // Where the damage goes: inside the deltas after the first anchor.
    const qsizetype at = 4 + LineTimes::AnchorSize + 500;
    struct Damage {
        const char *name;
        QByteArray bytes;
    };
    const QList<Damage> damages = {
        {"ByteThatStartsNoEntry", good.left(at) + "\xE5" + good.mid(at)},
        {"AnchorCheckBroken",
         [&] {
             QByteArray b = good;
             const qsizetype a = b.indexOf('\xFE', at);
             b[a + 3] = char(b[a + 3] ^ 1);
             return b;
         }()},
        {"BytesRemoved", good.left(at) + good.mid(at + 3)},
        {"GarbageRun", good.left(at) + QByteArray(40, '\xFF') + good.mid(at)},
        {"HeaderLost", good.mid(2)},
    };
    for (const Damage &d : damages) {
        SCOPED_TRACE(d.name);
        const std::vector<qint32> got = decoded(d.bytes, qint64(ms.size()));
        for (size_t i = 0; i < ms.size(); ++i) {
            const bool beforeDamage = i < 200;
            const bool afterNextAnchor = i >= 2 * size_t(LineTimes::AnchorEvery) + 2;
            if (beforeDamage || afterNextAnchor) {
                ASSERT_EQ(got[i], ms[i]) << "line " << i;
            } else if (got[i] != LineTimes::None) {
                ASSERT_EQ(got[i], ms[i]) << "line " << i;
            }
        }
    }
}

// One byte flipped, inserted or removed anywhere, a run of garbage, or the
// record cut at any byte: every line has its own time or none, never another
// line's or a shifted one.
TEST(LineTimesRecord, DamageNeverGivesAWrongTime)
{
    QTemporaryDir dir;
    std::vector<qint32> ms;
    for (int i = 0; i < 40; ++i) // steps of every entry size, and the clock set back
        ms.push_back(3600000 + i * 997 + (i % 3) * 130 + (i % 7 == 0 ? 9000 : 0) -
                     (i >= 17 ? 3600000 : 0) - (i >= 31 ? 40000 : 0));
    const QByteArray good = writeRecord(dir.filePath("small.TIM"), ms, 6);
    const auto check = [&](const QByteArray &bytes, const std::string &what) {
        const std::vector<qint32> got = decoded(bytes, qint64(ms.size()));
        for (size_t i = 0; i < ms.size(); ++i)
            if (got[i] != LineTimes::None && got[i] != ms[i])
                return ::testing::AssertionFailure()
                       << what << ": line " << i << " got " << got[i] << " not " << ms[i];
        return ::testing::AssertionSuccess();
    };
    for (qsizetype at = 0; at < good.size(); ++at) {
        const std::string where = " at " + std::to_string(at);
        for (int bit = 0; bit < 8; ++bit) {
            QByteArray b = good;
            b[at] = char(b[at] ^ (1 << bit));
            ASSERT_TRUE(check(b, "bit " + std::to_string(bit) + where));
        }
        for (const char c : {'\x00', '\x10', '\x7F', '\x85', '\xC1', '\xFD', '\xFE'}) {
            QByteArray b = good;
            b.insert(at, c);
            ASSERT_TRUE(check(b, "inserted " + std::to_string(uchar(c)) + where));
        }
        ASSERT_TRUE(check(good.left(at) + good.mid(at + 1), "removed" + where));
        ASSERT_TRUE(check(good.left(at), "cut" + where));
    }
    // A whole write lost, or written twice: the runs after it must not go on
    // from the wrong line.
    std::vector<qsizetype> ends{4}; // where each write's run begins
    for (qsizetype at = good.indexOf('\xFD'); at >= 0; at = good.indexOf('\xFD', at + 1))
        ends.push_back(at + LineTimes::SealSize);
    ASSERT_GT(ends.size(), 4u);
    for (size_t k = 0; k + 1 < ends.size(); ++k) {
        const QByteArray run = good.mid(ends[k], ends[k + 1] - ends[k]);
        QByteArray lost = good, twice = good;
        lost.remove(ends[k], run.size());
        twice.insert(ends[k + 1], run);
        ASSERT_TRUE(check(lost, "write " + std::to_string(k) + " lost"));
        ASSERT_TRUE(check(twice, "write " + std::to_string(k) + " twice"));
    }
    // A longer record hit by random bytes.
    std::vector<qint32> day(5000);
    for (size_t i = 0; i < day.size(); ++i)
        day[i] = 30000000 + qint32(i * 37 % 5000) + qint32(i) * 40;
    std::sort(day.begin(), day.end());
    for (size_t i = 2500; i < day.size(); ++i)
        day[i] -= 3600000; // the hour repeated
    const QByteArray big = writeRecord(dir.filePath("big.TIM"), day, 25);
    QRandomGenerator rng(2901);
    for (int round = 0; round < 50; ++round) {
        QByteArray b = big;
        for (int k = 0; k < 20; ++k)
            b[qsizetype(rng.bounded(quint32(b.size())))] = char(rng.bounded(256));
        const std::vector<qint32> got = decoded(b, qint64(day.size()));
        for (size_t i = 0; i < day.size(); ++i)
            if (got[i] != LineTimes::None)
                ASSERT_EQ(got[i], day[i]) << "round " << round << " line " << i;
    }
}

// A record cannot make a reader hold more lines than its capture has, and
// garbage reads as no times at all.
TEST(LineTimesRecord, HostileRecordStaysBounded)
{
    QByteArray b(LineTimes::Magic);
    LineTimes::appendAnchor(b, (qint64(1) << 34), 1000);
    LineTimes::appendDelta(b, 5);
    LineTimes::appendSeal(b, 4, 0, 0);
    const qsizetype run = b.size();
    LineTimes::appendAnchor(b, 2, 2000);
    LineTimes::appendSeal(b, run, 0, 0);
    const LineTimesTable t = LineTimesTable::fromBytes(b, 100);
    EXPECT_EQ(t.size(), 3);
    EXPECT_EQ(t.at(2), 2000);
    EXPECT_EQ(t.at(0), LineTimes::None);
    EXPECT_TRUE(LineTimesTable::fromBytes("not a record at all \r\n", 1000).isEmpty());
}

// Times that step back (the clock set back, the hour repeated in autumn)
// are the lines' own: Go to Time takes the first line in file order at or
// after the time asked.
TEST(LineTimesRecord, GoToTimeTakesTheFirstLineAtOrAfter)
{
    QByteArray b(LineTimes::Magic);
    LineTimes::appendAnchor(b, 1, 50000000); // line 0 has no time
    LineTimes::appendDelta(b, 100);
    LineTimes::appendSeal(b, 4, 0, 0);
    const qsizetype run = b.size();
    LineTimes::appendAnchor(b, 3, 49000000); // the clock stepped back
    LineTimes::appendDelta(b, 500000);
    LineTimes::appendDelta(b, 500200);
    LineTimes::appendSeal(b, run, 0, 0);
    for (const qint64 limit : {10, 6}) {
        const LineTimesTable t = LineTimesTable::fromBytes(b, limit);
        const LineTimesOnDemand lazy(b, limit);
        for (const auto &[line, ms] : std::vector<std::pair<qint64, qint32>>{{0, LineTimes::None},
                                                                             {2, 50000100},
                                                                             {3, 49000000},
                                                                             {4, 49500000},
                                                                             {5, 50000200}}) {
            EXPECT_EQ(t.at(line), ms) << line;
            EXPECT_EQ(lazy.at(line), ms) << line;
        }
        for (const auto &[ms, from, line] :
             std::vector<std::tuple<qint32, qint64, qint64>>{{50000000, 0, 1},
                                                             {50000001, 0, 2},
                                                             {49000000, 0, 1},
                                                             {49200000, 3, 4},
                                                             {50000101, 0, 5},
                                                             {0, 3, 3},
                                                             {50000201, 0, -1}}) {
            EXPECT_EQ(t.firstAtOrAfter(ms, from), line) << ms << " from " << from;
            if (from == 0)
                EXPECT_EQ(lazy.firstAtOrAfter(ms), line) << ms;
        }
    }
}

TEST(LineTimesRecord, PathAndSingleLineReader)
{
    QTemporaryDir dir;
    const QDate d(2027, 1, 2);
    EXPECT_EQ(LineTimes::path(dir.path(), d),
              dir.path() + QStringLiteral("/times/2027/01/02-01-27.TIM"));
    writeFile(ArchiveLayout::capturePath(dir.path(), d), "0\r\n1\r\n2\r\n3\r\n4\r\n5\r\n");
    writeRecord(LineTimes::path(dir.path(), d), {1000, 61001}, 7, 4);
    EXPECT_EQ(LineTimeOf(dir.path(), d, 5), QTime(0, 1, 1, 1));
    EXPECT_EQ(LineTimeOf(dir.path(), d, 3), std::nullopt);
    EXPECT_EQ(LineTimeOf(dir.path(), d.addDays(1), 5), std::nullopt);
    EXPECT_EQ(LineTimes::text(LineTimes::DayMs - 1), QStringLiteral("23:59:59.999"));
    EXPECT_EQ(LineTimes::text(LineTimes::None), QString());
    EXPECT_EQ(LineTimes::text(LineTimes::DayMs), QString());
    // Formatted by hand for the gutter: Qt's own form at every field's
    // digits.
    for (qint32 ms = 0; ms < LineTimes::DayMs; ms += 997 * 7 + (ms % 3)) {
        const QString want = QTime::fromMSecsSinceStartOfDay(ms).toString("HH:mm:ss.zzz");
        ASSERT_EQ(LineTimes::text(ms), want) << ms;
    }
}

// A record is bounded by the day's capture file: one naming a line far
// beyond what the file can hold, or far larger than a record of the day
// can be, costs no memory, gives the lines it cannot have no time, and is
// told once.
TEST(LineTimesRecord, TheCaptureFileBoundsWhatARecordCosts)
{
    QTemporaryDir dir;
    const QDate d(2027, 1, 3);
    writeFile(ArchiveLayout::capturePath(dir.path(), d), "0123\r\n56\r\n"); // ten bytes
    const QString path = LineTimes::path(dir.path(), d);
    QByteArray rec(LineTimes::Magic);
    LineTimes::appendAnchor(rec, (qint64(1) << 26) - 2, 3600000);
    LineTimes::appendSeal(rec, 4, 0, 0);
    const qsizetype run = rec.size();
    LineTimes::appendAnchor(rec, 1, 3700000);
    LineTimes::appendSeal(rec, run, 0, 0);
    writeFile(path, rec);
    ::testing::internal::CaptureStderr();
    for (int k = 0; k < 2; ++k) { // as the forwarder loads a day
        const LineTimesTable t = LineTimesTable::load(dir.path(), d, qint64(1) << 26);
        EXPECT_EQ(t.size(), 2);
        EXPECT_EQ(t.at(1), 3700000);
        EXPECT_EQ(t.at((qint64(1) << 26) - 2), LineTimes::None);
    }
    EXPECT_EQ(LineTimeOf(dir.path(), d, (qint64(1) << 26) - 2), std::nullopt);
    EXPECT_EQ(LineTimeOf(dir.path(), d, 1), QTime(1, 1, 40));
    std::string said = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(said, "vexapbx: " + path.toStdString() +
                        ": names lines the day's capture file cannot hold; those are shown "
                        "without times\n");

    // A sparse record of 64 MiB (no disk taken) beside the ten bytes.
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        ASSERT_TRUE(f.resize(64 << 20));
    }
    ::testing::internal::CaptureStderr();
    for (int k = 0; k < 2; ++k) {
        EXPECT_TRUE(LineTimes::readRecord(dir.path(), d).isEmpty());
        EXPECT_TRUE(LineTimesTable::load(dir.path(), d, qint64(1) << 26).isEmpty());
    }
    said = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(said, "vexapbx: " + path.toStdString() +
                        ": larger than a record of the day's capture files can be; its lines "
                        "are shown without times\n");
    // A kept copy of the day makes room for the lines it held.
    writeFile(ArchiveLayout::captureFolder(dir.path(), d) + "/" +
                  ArchiveLayout::captureFileName(d).replace(".CAP", ".BAK"),
              QByteArray(3 << 20, 'x'));
    EXPECT_EQ(LineTimes::readRecord(dir.path(), d).size(), 64 << 20);
}

// The reader's lines are the archive window's: every line-end form counts.
TEST(LineTimesRecord, LineBreaksCountAsTheArchiveWindowCuts)
{
    const struct {
        QByteArray text;
        qint64 breaks;
    } cases[] = {
        {"", 0},         {"a", 0},         {"a\r\nb\r\n", 2}, {"a\nb\n", 2}, {"a\rb\r", 2},
        {"a\r\r\nb", 1}, {"a\r\r\r\n", 2}, {"\r\r", 2},       {"a\r\rb", 2}, {"a\n\rb\r\n", 3},
    };
    for (const auto &c : cases)
        EXPECT_EQ(CountLineBreaks(c.text.constData(), c.text.size()), c.breaks)
            << c.text.toStdString();
}

// The seals' CRC-32 is the record's own, eight bytes a step: it must give
// zlib's crc32 for every length, alignment and split of a run.
TEST(LineTimesRecord, SealCrcIsZlibsCrc32)
{
    QRandomGenerator rng(29);
    std::vector<unsigned char> buf(300);
    for (unsigned char &c : buf)
        c = static_cast<unsigned char>(rng.bounded(256));
    for (qsizetype start = 0; start < 9; ++start) {
        for (qsizetype n = 0; n + start <= qsizetype(buf.size()); n += 1 + n / 8) {
            const unsigned char *p = buf.data() + start;
            const quint32 want = quint32(crc32(crc32(0L, Z_NULL, 0), p, uInt(n)));
            ASSERT_EQ(LineTimes::crc32(0, p, n), want) << "start " << start << " length " << n;
            const qsizetype cut = n / 3;
            ASSERT_EQ(LineTimes::crc32(LineTimes::crc32(0, p, cut), p + cut, n - cut), want)
                << "start " << start << " length " << n << " cut " << cut;
        }
    }
}

// The table (held zeroed from the system, grown when anchors lie far apart)
// and the reading on demand (a line's parts decoded when it is asked for,
// lines asked in any order) against the plain reading of the same record:
// every line's time from the decoder, the later one where a line is named
// twice. Random records, with lines far from the start and without times,
// read whole, damaged, and followed by a second record naming earlier lines
// (later or earlier times than the first), at limits below and above the
// lines they name.
TEST(LineTimesRecord, TableAndReadingOnDemandAgreeWithThePlainDecoder)
{
    QTemporaryDir dir;
    QRandomGenerator rng(2027);
    const auto series = [&rng](qint32 t) {
        std::vector<qint32> ms;
        const int n = 1 + int(rng.bounded(3000));
        for (int i = 0; i < n; ++i) {
            const quint32 kind = rng.bounded(100);
            if (kind < 3) {
                ms.push_back(LineTimes::None);
                continue;
            }
            t += kind < 80   ? qint32(rng.bounded(128))
                 : kind < 95 ? qint32(rng.bounded(9000))
                             : qint32(rng.bounded(700000));
            if (kind == 99)
                t -= qint32(rng.bounded(5000)); // the clock set back
            t = std::clamp<qint32>(t, 0, LineTimes::DayMs - 1);
            ms.push_back(t);
        }
        return ms;
    };
    for (int round = 0; round < 80; ++round) {
        // Far from the start: the table grows past the record's size.
        const qint64 first = round % 3 == 0 ? qint64(rng.bounded(200000)) : 0;
        const QString path = dir.filePath(QString::number(round) + ".TIM");
        const std::vector<qint32> ms = series(qint32(rng.bounded(1000000)));
        QByteArray record = writeRecord(path, ms, 1 + int(rng.bounded(400)), first);
        std::vector<qint64> askFirst;
        if (round % 4 == 2) {
            // Another record after it, from an earlier line: its times win
            // where they do not step back (half of these rounds).
            const qint32 last = *std::max_element(ms.begin(), ms.end());
            const qint32 start = round % 8 == 2 ? std::min(last + 1, LineTimes::DayMs - 4000)
                                                : qint32(rng.bounded(2000000));
            const qint64 from = qint64(rng.bounded(quint32(first + 500)));
            std::vector<qint32> again = series(start);
            for (qint32 &t : again)
                t = std::min(t, LineTimes::DayMs - 1);
            const QString more = dir.filePath(QString::number(round) + "b.TIM");
            record += writeRecord(more, again, 1 + int(rng.bounded(400)), from);
            for (qint64 d = -2; d < 3; ++d)
                askFirst.push_back(from + d);
        }
        for (int k = 0; k < (round % 2 ? int(rng.bounded(12)) : 0); ++k)
            record[qsizetype(rng.bounded(quint32(record.size())))] = char(rng.bounded(256));
        if (round % 10 == 5)
            record.replace(0, 4, LineTimes::OldMagic); // the first form: no times at all

        std::map<qint64, qint32> plain;
        LineTimesDecoder dec(record);
        qint64 line;
        qint32 at;
        while (dec.next(line, at))
            plain[line] = at;
        const qint64 named = plain.empty() ? 0 : plain.rbegin()->first + 1;
        for (const qint64 limit : {named + 5, named, named / 2, qint64(1)}) {
            const auto want = [&](qint64 l) {
                const auto it = plain.find(l);
                return it != plain.end() && l < limit ? it->second : LineTimes::None;
            };
            const LineTimesTable table = LineTimesTable::fromBytes(record, limit);
            const LineTimesOnDemand lazy(record, limit);
            // A few lines asked for first, as a view scrolled there asks.
            for (int q = 0; q < 20; ++q)
                askFirst.push_back(qint64(rng.bounded(quint32(named + 6))) - 1);
            for (const qint64 l : askFirst) {
                ASSERT_EQ(lazy.at(l), want(l))
                    << "round " << round << " limit " << limit << " asked first " << l;
            }
            qint64 end = 0;
            for (qint64 l = 0; l < named + 5; ++l) {
                if (want(l) != LineTimes::None)
                    end = l + 1;
                ASSERT_EQ(table.at(l), want(l))
                    << "round " << round << " limit " << limit << " line " << l;
                ASSERT_EQ(lazy.at(l), want(l))
                    << "round " << round << " on demand, limit " << limit << " line " << l;
            }
            ASSERT_EQ(table.size(), end) << "round " << round << " limit " << limit;
            ASSERT_EQ(lazy.isEmpty(), end == 0) << "round " << round << " limit " << limit;
            for (int q = 0; q < 8; ++q) {
                const qint32 when = qint32(rng.bounded(quint32(LineTimes::DayMs)));
                qint64 first = -1;
                for (qint64 l = 0; l < end && first < 0; ++l)
                    if (want(l) >= when)
                        first = l;
                ASSERT_EQ(table.firstAtOrAfter(when), first) << "round " << round;
                ASSERT_EQ(LineTimesOnDemand(record, limit).firstAtOrAfter(when), first)
                    << "round " << round << " on demand";
            }
        }
    }
}
