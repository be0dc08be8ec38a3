// Figures for the viewers. Each mode prints one line of figures.
//   viewers_bench generate DIR DAYS MBPERDAY   a year of busy capture days
//   viewers_bench findall DIR TEXT [case]      find in every capture file
//   viewers_bench open FILE [times]            open a day in the archive view (gutter on)
//   viewers_bench gentimes DIR                 a times record for every capture day in DIR
//   viewers_bench gototime FILE                Go to Time on an opened day
//   viewers_bench termfind LINES TEXT          find presses in a full terminal
//   viewers_bench shotarch FILE OUT.png [times] picture of the archive window
//   viewers_bench shotdoc PROGRAMDIR OUT.png   picture of the documentation window
//   viewers_bench pdfpage FILE OUT.pdf         the archive's first 100 lines printed to PDF
//   viewers_bench alarmlist FILE RULES [OUT.png]  the alarm list of a capture day (and its picture)
#include "alarms/core/AlarmWatch.h"
#include "alarms/ui/AlarmListWindow.h"
#include "common/core/Clock.h"
#include "common/core/Cp1251.h"
#include "common/core/LineBreaks.h"
#include "common/core/LineTimes.h"
#include "terminal/core/TerminalScreen.h"
#include "terminal/ui/TerminalFind.h"
#include "terminal/ui/TerminalView.h"
#include "viewers/core/ArchiveFiles.h"
#include "viewers/core/ArchiveSearch.h"
#include "viewers/core/PrintCommand.h"
#include "viewers/core/TextSearch.h"
#include "viewers/ui/ArchiveTextView.h"
#include "viewers/ui/FindDialog.h"
#include "viewers/ui/PainterCanvas.h"
#include "viewers/ui/TForm2.h"
#include "viewers/ui/TForm3.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QListWidget>

#include "common/core/Dialogs.h"

#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QPlainTextEdit>
#include <cstdio>
#include <random>

namespace
{

// Reads the VmHWM line of the process status, the highest resident memory so far in kB: from
// "VmHWM:  51200 kB" the six characters of the label are cut, the rest trimmed, and 51200 is left.
// It covers the whole run up to the call, set-up included. Gives -1 where /proc cannot be read or
// has no such line.
long peakKb()
{
    QFile f("/proc/self/status");
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &l : f.readAll().split('\n'))
        if (l.startsWith("VmHWM:"))
            return l.mid(6).trimmed().split(' ').first().toLong();
    return -1;
}

// A busy exchange's printout: alarms, traffic lines, command answers.
QByteArray busyLine(std::mt19937 &rng, int second)
{
    // One draw picks the format and nine more fill it, whichever it is, so each line takes ten
    // draws. The longest format uses all nine values; the others leave the tail unused.
    static const char *kinds[] = {"TRAFFIC GR %02d  SEIZ %5u  ANS %5u  OVF %3u",
                                  "EXT %04u  STATE %02u  CLASS %02u  CELL %04X",
                                  "force ext nr %u oos. E0", "ALM %02u  FAN FAILURE SHELF %u",
                                  "gr cd1 %04X.  %02X %02X %02X %02X %02X %02X %02X %02X"};
    char buf[160];
    const int k = int(rng() % 5);
    // snprintf returns the length the text needs, not what fitted, and n is used below as the
    // length to copy from buf. A new format must therefore stay under 160 characters.
    const int n =
        std::snprintf(buf, sizeof buf, kinds[k], rng() % 64, rng() % 60000, rng() % 60000,
                      rng() % 999, rng() % 256, rng() % 256, rng() % 256, rng() % 256, rng() % 256);
    char t[16];
    // Second 45296 becomes 12:34:56. The caller keeps second below 86400.
    std::snprintf(t, sizeof t, "%02d:%02d:%02d ", second / 3600, second / 60 % 60, second % 60);
    return QByteArray(t) + QByteArray(buf, n) + "\r\n";
}

// Writes one file a day from 1 January 2007 at the place ArchiveTargetFor names, replacing a file
// already there. The fixed seed keeps the data the same from run to run, so figures can be
// compared. Stops with 1 at the first file that cannot be opened, leaving the earlier days on
// disk.
int generate(const QString &dir, int days, double mbPerDay)
{
    std::mt19937 rng(2007);
    const QDate first(2007, 1, 1);
    qint64 total = 0;
    for (int d = 0; d < days; ++d) {
        const QDate date = first.addDays(d);
        const ArchiveTarget t = ArchiveTargetFor(dir, ArchiveKind::Capture, date);
        QDir().mkpath(t.folder);
        QFile f(t.folder + "/" + t.shownName);
        if (!f.open(QIODevice::WriteOnly))
            return 1;
        QByteArray chunk;
        const qint64 want = qint64(mbPerDay * 1e6);
        qint64 written = 0;
        int second = 0;
        // written grows only when a chunk is flushed, so a day ends on a whole chunk, a little
        // above the size asked for: 5 MB a day takes five chunks of just over 1 MiB, about 5.24
        // MB.
        while (written < want) {
            // Only the printed time wraps at midnight; second itself counts on, so the test below
            // is met at most once a day. A day of fewer than about 40,000 lines gets no needle.
            chunk += busyLine(rng, second % 86400);
            // One rare alarm a day, the needle of the search.
            if (second == 40000 + d)
                chunk += "ALM 12  CLOCK SYNC LOST\r\n";
            ++second;
            if (chunk.size() > (1 << 20)) {
                f.write(chunk);
                written += chunk.size();
                chunk.clear();
            }
        }
        f.write(chunk);
        total += written + chunk.size();
    }
    std::printf("generated %d days, %.1f MB\n", days, total / 1e6);
    return 0;
}

// A record for each capture day under dir: the day's lines spread evenly
// over the day, a few to the millisecond as a burst brings them.
int generateTimes(const QString &dir)
{
    QDirIterator it(dir + "/archive", {"*.CAP"}, QDir::Files, QDirIterator::Subdirectories);
    qint64 bytes = 0, lines = 0;
    while (it.hasNext()) {
        const QFileInfo fi(it.next());
        QFile f(fi.filePath());
        if (!f.open(QIODevice::ReadOnly))
            return 1;
        const QByteArray cap = f.readAll();
        const qint64 n = CountLineBreaks(cap.constData(), cap.size());
        const QStringList parts = fi.completeBaseName().split('-');
        const QDate date(2000 + parts.value(2).toInt(), parts.value(1).toInt(),
                         parts.value(0).toInt());
        std::vector<qint32> ms(static_cast<size_t>(n));
        for (qint64 i = 0; i < n; ++i)
            ms[size_t(i)] = qint32(i * (LineTimes::DayMs - 1) / std::max<qint64>(n, 1));
        LineTimesWriter w;
        const QString path = LineTimes::path(dir, date);
        QFile::remove(path);
        if (!w.open(path, 0).isEmpty())
            return 1;
        for (qint64 at = 0; at < n; at += 16)
            w.append(ms.data() + at, qsizetype(std::min<qint64>(16, n - at)));
        w.close();
        bytes += QFileInfo(path).size();
        lines += n;
    }
    std::printf("gentimes: %lld lines, records %.2f MB, %.3f bytes a line\n", lines, bytes / 1e6,
                lines ? double(bytes) / double(lines) : 0.0);
    return 0;
}

// Answers every dialog at once, so no mode waits for a user: questions get no, inputs and choosers
// are cancelled, messages are dropped. Only saveFile can give a name, the one put in saveAs.
struct SilentDialogs : Dialogs {
    QString saveAs;
    void information(const QString &) override {}
    void error(const QString &) override {}
    void warning(const QString &) override {}
    void errorYes(const QString &) override {}
    bool question(const QString &) override { return false; }
    bool inputBox(const QString &, const QString &, QString &) override { return false; }
    bool askValue(const QString &, const QString &, bool, QString &) override { return false; }
    QString openFile(const QString &, const QString &) override { return {}; }
    QString saveFile(const QString &, const QString &, const QString &) override { return saveAs; }
    QString chooseFolder(const QString &) override { return {}; }
};

// The archive window shown on the program folder of a capture file
// (PROGRAM/archive/YYYY/MM/DD-MM-YY.CAP) with the file's day picked.
void pickCaptureDay(TForm2 &form, Dialogs &dialogs, const QFileInfo &capture, QSize size)
{
    const QStringList parts = capture.completeBaseName().split('-');
    const QDate date(2000 + parts.value(2).toInt(), parts.value(1).toInt(), parts.value(0).toInt());
    form.setDialogs(&dialogs);
    form.setProgramFolder(QDir(capture.absolutePath() + "/../../..").absolutePath());
    form.resize(size);
    form.show();
    QCoreApplication::processEvents();
    form.setPickedDate({date.day(), date.month(), date.year()});
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QStringList a = app.arguments();
    const QString mode = a.value(1);
    if (mode == "generate")
        return generate(a.value(2), a.value(3).toInt(), a.value(4).toDouble());
    if (mode == "gentimes")
        return generateTimes(a.value(2));
    if (mode == "gototime") {
        // Go to Time on the opened day, to each whole hour: the slowest of
        // the 24 presses.
        const QFileInfo fi(a.value(2));
        TForm2 form(nullptr);
        SilentDialogs dialogs;
        pickCaptureDay(form, dialogs, fi, QSize(1200, 800));
        form.ButtonOpenClick();
        app.processEvents();
        qint64 worstNs = 0, totalNs = 0;
        for (int h = 0; h < 24; ++h) {
            QElapsedTimer t;
            t.start();
            form.goToTime(QString::number(h) + ":00");
            app.processEvents();
            const qint64 ns = t.nsecsElapsed();
            worstNs = std::max(worstNs, ns);
            totalNs += ns;
        }
        std::printf("gototime: %s, %.1f MB, %d lines, record %s: slowest %.2f ms, mean %.2f ms, "
                    "23:00 at line %d\n",
                    qPrintable(fi.fileName()), fi.size() / 1e6, form.MemoArch->lineCount(),
                    form.times().isEmpty() ? "missing" : "read", worstNs / 1e6, totalNs / 24e6,
                    form.MemoArch->selectedLines().first);
        return 0;
    }
    if (mode == "findall") {
        ArchiveSearchOptions o;
        o.from = QDate(2000, 1, 1);
        o.to = QDate(2099, 12, 31);
        o.text = EncodeCp1251(a.value(3));
        o.matchCase = a.value(4) == "case";
        QElapsedTimer t;
        t.start();
        const ArchiveSearchResult r = SearchArchive(a.value(2), o);
        std::printf("findall: %lld lines in %d files, %.1f MB in %.3f s, peak RSS %ld kB\n",
                    r.matchingLines, r.filesRead, r.bytesRead / 1e6, t.elapsed() / 1000.0,
                    peakKb());
        return 0;
    }
    if (mode == "open") {
        // The archive window opening the day, until its text is laid out.
        const QFileInfo fi(a.value(2));
        TForm2 form(nullptr);
        SilentDialogs dialogs;
        pickCaptureDay(form, dialogs, fi, QSize(1200, 800));
        form.MemoArch->setTimesShown(a.value(3) == "times");
        // The gutter was switched on long before the operator opens a day:
        // its repaint is not part of the open.
        app.processEvents();
        QElapsedTimer t;
        t.start();
        form.ButtonOpenClick();
        app.processEvents();
        const double ms = t.nsecsElapsed() / 1e6;
        std::printf("open: %s, %.1f MB, %d lines in %.2f ms, peak RSS %ld kB, label \"%s\"\n",
                    qPrintable(fi.fileName()), fi.size() / 1e6, form.MemoArch->lineCount(), ms,
                    peakKb(), qPrintable(form.Label1->text()));
        return 0;
    }
    if (mode == "alarmlist") {
        // The list window reading a capture day with the rules of an
        // Alarms.ini, until its rows are laid out.
        const QFileInfo fi(a.value(2));
        const QStringList parts = fi.completeBaseName().split('-');
        const QDate date(2000 + parts.value(2).toInt(), parts.value(1).toInt(),
                         parts.value(0).toInt());
        const AlarmsLoad rules = LoadAlarmsIni(a.value(3));
        ManualClock clock(QDateTime(date.addDays(1), QTime(8, 0)));
        AlarmWatch watch(clock);
        watch.setRules(rules.rules);
        AlarmListWindow w(watch, clock, nullptr);
        SilentDialogs dialogs;
        w.setDialogs(&dialogs);
        w.setProgramFolder(QDir(fi.absolutePath() + "/../../..").absolutePath());
        w.resize(1100, 560);
        w.show();
        app.processEvents();
        QElapsedTimer t;
        t.start();
        w.showDay(date);
        app.processEvents();
        const qint64 ms = t.elapsed();
        std::printf("alarmlist: %s, %.1f MB, %d rules, %d alarms listed in %lld ms, peak RSS %ld "
                    "kB\n",
                    qPrintable(fi.fileName()), fi.size() / 1e6, int(rules.rules.size()),
                    w.rowCount(), ms, peakKb());
        if (!a.value(4).isEmpty())
            return w.grab().save(a.value(4), "PNG") ? 0 : 1;
        return 0;
    }
    if (mode == "shotarch") {
        TForm2 form(nullptr);
        SilentDialogs dialogs;
        pickCaptureDay(form, dialogs, QFileInfo(a.value(2)), QSize(1100, 700));
        form.MemoArch->setTimesShown(a.value(4) == "times");
        form.ButtonOpenClick();
        form.FindDialog1->setFindText("ALM 12");
        form.FindDialog1Find();
        app.processEvents();
        return form.grab().save(a.value(3), "PNG") ? 0 : 1;
    }
    if (mode == "shotdoc") {
        TForm3 form(nullptr);
        SilentDialogs dialogs;
        form.setDialogs(&dialogs);
        form.setProgramFolder(a.value(2));
        form.resize(1100, 700);
        form.show();
        form.RG1Buttons->button(0)->setChecked(true);
        form.RG1Click();
        form.ListBox1->setCurrentRow(2);
        form.ListBox1DblClick();
        form.BconClick();
        form.ListBox1->setCurrentRow(2);
        app.processEvents();
        return form.grab().save(a.value(3), "PNG") ? 0 : 1;
    }
    if (mode == "pdfpage") {
        QFile f(a.value(2));
        if (!f.open(QIODevice::ReadOnly))
            return 1;
        QStringList lines;
        while (lines.size() < 100 && !f.atEnd())
            lines << DecodeCp1251(f.readLine()).trimmed();
        QtPrinterFactory printers;
        SilentDialogs dialogs;
        dialogs.saveAs = a.value(3);
        const int pages = SaveLinesAsPdfCommand(
            printers, dialogs, lines, ArchiveHeaderText("1", ArchiveMonthNames()[0], "2007"), 204);
        std::printf("pdfpage: %d pages\n", pages);
        return pages > 0 ? 0 : 1;
    }
    if (mode == "termfind") {
        const int lines = a.value(2).toInt();
        TerminalScreen screen;
        std::mt19937 rng(1);
        for (int i = 0; i < lines; ++i) {
            QByteArray l = busyLine(rng, i % 86400);
            l.chop(2);
            if (i % 5000 == 4999)
                l += " ALM 12";
            screen.appendToCurrent(l);
            screen.newLine();
        }
        TerminalView view;
        view.setScreen(&screen);
        view.resize(1000, 700);
        view.show();
        view.catchUp();
        SilentDialogs dialogs;
        TerminalFind find(&view, dialogs, nullptr);
        find.FindDialog1->setFindText(a.value(3));
        QElapsedTimer t;
        t.start();
        int presses = 0, found = 0;
        for (; presses < 40; ++presses) {
            find.FindDialog1Find();
            found += find.SearchPos != 0;
        }
        std::printf("termfind: %d lines, %d presses (%d found) in %lld ms, %.2f ms per press\n",
                    screen.lineCount(), presses, found, t.elapsed(), t.elapsed() / double(presses));
        return 0;
    }
    std::fprintf(stderr, "usage: viewers_bench generate|findall|open|termfind ...\n");
    return 2;
}
