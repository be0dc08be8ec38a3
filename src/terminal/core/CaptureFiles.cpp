#include "terminal/core/CaptureFiles.h"

#include "common/core/ArchiveLayout.h"
#include "common/core/LineBreaks.h"
#include "common/core/TextUtils.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

#include <unistd.h>

namespace
{

// Creates the folder with all missing levels.
QString makeFolder(const QString &folder)
{
    std::error_code ec;
    // With ec given, a failure is reported through it instead of thrown; a folder that already
    // exists is no error.
    std::filesystem::create_directories(std::filesystem::path(folder.toStdString()), ec);
    if (ec)
        return folder + QStringLiteral(": ") + QString::fromLocal8Bit(ec.message().c_str());
    return {};
}

// The lines the capture file holds now, counted as the archive window and
// the find count them with more bytes to come: one or two CRs at the very
// end may yet be the start of a CR LF or CR CR LF, so they end no line until
// the next write tells (pending). -1 when the file cannot be read.
qint64 captureLineCount(const QString &path, QByteArray &pending)
{
    pending.clear();
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    const qint64 size = f.size();
    if (size == 0)
        return 0;
    const uchar *map = f.map(0, size);
    if (!map)
        return -1;
    const char *b = reinterpret_cast<const char *>(map);
    qint64 open = 0;
    while (open < 2 && open < size && b[size - 1 - open] == '\r')
        ++open;
    pending = QByteArray(open, '\r');
    const qint64 n = CountLineBreaks(b, size - open);
    f.unmap(const_cast<uchar *>(map));
    return n;
}

// The lines the pending CRs of the file end once `lines` follows them: 0
// when the first line's end takes them in (CR | CR LF makes CR CR LF), else
// one for each that stays a lone CR.
qint64 pendingLineEnds(const QByteArray &pending, const QByteArray &lines)
{
    if (pending.isEmpty())
        return 0;
    const qsizetype lf = lines.indexOf('\n');
    const QByteArray head = lf < 0 ? lines : lines.left(lf + 1);
    const QByteArray joined = pending + head;
    return CountLineBreaks(joined.constData(), joined.size()) -
           CountLineBreaks(head.constData(), head.size());
}

} // namespace

CaptureFiles::CaptureFiles(const QString &programFolder, const Clock &clock, QObject *parent)
    : QObject(parent), folder_(programFolder), clock_(clock)
{
    // Paths are built by adding "/...", so "/data//" becomes "/data". The size check keeps the
    // root "/" whole.
    while (folder_.size() > 1 && folder_.endsWith(QLatin1Char('/')))
        folder_.chop(1);
}

CaptureFiles::~CaptureFiles() = default;

QString CaptureFiles::openCapture(const QDate &d)
{
    capture_.close();
    setDayWindow(d);
    const QString folder = ArchiveLayout::captureFolder(folder_, d);
    if (QString err = makeFolder(folder); !err.isEmpty())
        return err;
    capture_.setFileName(ArchiveLayout::capturePath(folder_, d));
    if (!capture_.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered)) {
        times_.close();
        return capture_.fileName() + QStringLiteral(": ") + capture_.errorString();
    }
    openTimes(d);
    return {};
}

// The record follows the capture file: same day, and numbered from the lines
// the file already holds, so a restart the same day appends in step. A record
// that cannot be opened leaves the lines without times and the capture as it
// is.
void CaptureFiles::openTimes(const QDate &d)
{
    recountLines_ = false;
    const qint64 lines = captureLineCount(capture_.fileName(), pending_);
    lines_ = lines;
    if (lines < 0) {
        times_.close();
        return;
    }
    times_.open(LineTimes::path(folder_, d), lines);
}

QString CaptureFiles::openLog(const QDate &d)
{
    log_.close();
    logMonth_ = QDate(d.year(), d.month(), 1);
    const QString folder = ArchiveLayout::logFolder(folder_, d);
    if (QString err = makeFolder(folder); !err.isEmpty())
        return err;
    log_.setFileName(ArchiveLayout::logPath(folder_, d));
    if (!log_.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered))
        return log_.fileName() + QStringLiteral(": ") + log_.errorString();
    return {};
}

void CaptureFiles::setStatus(const QString &s)
{
    if (s == status_)
        return;
    status_ = s;
    emit statusChanged(status_);
}

QString CaptureFiles::switchOnForToday()
{
    switchOn_ = true;
    captureDate_ = clock_.today();
    QString err = openCapture(captureDate_);
    if (err.isEmpty())
        setStatus(QStringLiteral("File Open ") + ArchiveLayout::captureFileName(captureDate_));
    else
        return err;
    return openLog(captureDate_);
}

void CaptureFiles::switchOff()
{
    switchOn_ = false;
    setStatus(QStringLiteral("File Closed"));
    capture_.close();
    times_.close();
    log_.close();
}

void CaptureFiles::setDayWindow(const QDate &d)
{
    dayStartMs_ = QDateTime(d, QTime(0, 0)).toMSecsSinceEpoch();
    // Taken from the next date's local midnight, not by adding 24 hours, because a day with a
    // clock change lasts 23 or 25.
    dayEndMs_ = QDateTime(d.addDays(1), QTime(0, 0)).toMSecsSinceEpoch();
}

bool CaptureFiles::dateCheckDue() const
{
    // With the switch on, a closed file makes the check due every time, which is how a failed
    // opening is retried.
    if (!switchOn_ || !capture_.isOpen() || !log_.isOpen())
        return switchOn_;
    const qint64 ms = clock_.msecsSinceEpoch();
    // The lower bound catches a clock that was set back to an earlier day.
    return ms < dayStartMs_ || ms >= dayEndMs_;
}

QString CaptureFiles::checkDate()
{
    if (!switchOn_)
        return {};
    if (capture_.isOpen() && log_.isOpen()) {
        const qint64 ms = clock_.msecsSinceEpoch();
        if (ms >= dayStartMs_ && ms < dayEndMs_)
            return {};
    }
    const QDate today = clock_.today();
    // The year is compared too: a console left without traffic for exactly a
    // year must not append to last year's file.
    QString err;
    if (today.month() != logMonth_.month() || today.year() != logMonth_.year() || !log_.isOpen())
        err = openLog(today);
    if (today != captureDate_ || !capture_.isOpen()) {
        captureDate_ = today;
        QString capErr = openCapture(today);
        if (capErr.isEmpty())
            setStatus(QStringLiteral("File Open ") + ArchiveLayout::captureFileName(today));
        else
            err = capErr;
    }
    return err;
}

// Straight to the file descriptor: the bytes are in the system's hands when
// this returns, with no buffer of ours in between.
QString CaptureFiles::writeAll(QFile &f, const QByteArray &bytes)
{
    const int fd = f.handle();
    const char *p = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, p, size_t(left));
        if (n < 0) {
            // A signal interrupted the call before anything was written, so the same bytes are
            // tried again.
            if (errno == EINTR)
                continue;
            return f.fileName() + QStringLiteral(": ") + QString::fromLocal8Bit(strerror(errno));
        }
        // write() may take only part: if 60 of 100 bytes went out, the next turn starts at byte 60
        // with 40 left.
        p += n;
        left -= n;
    }
    return {};
}

QString CaptureFiles::writeCapture(const QByteArray &lines, const QList<qint32> &times)
{
    lastWriteFirst_ = -1;
    if (!switchOn_ || !capture_.isOpen() || lines.isEmpty())
        return {};
    if (recountLines_) {
        const qint64 n = captureLineCount(capture_.fileName(), pending_);
        lines_ = n;
        if (n >= 0) {
            if (times_.isOpen())
                times_.open(times_.fileName(), n);
            recountLines_ = false;
        }
    }
    const QString err = writeAll(capture_, lines);
    if (!err.isEmpty()) {
        recountLines_ = true; // part of it may be in the file
        lines_ = -1;
        return err;
    }
    const qint64 count =
        times.isEmpty() ? std::count(lines.begin(), lines.end(), '\n') : times.size();
    // CRs the file ended in that these lines show to be lone ones end lines
    // of their own (lines of the write cut short: no time).
    const qint64 before = pendingLineEnds(pending_, lines);
    pending_.clear();
    times_.skip(before);
    if (lines_ >= 0) {
        lastWriteFirst_ = lines_ + before;
        lines_ += before + count;
    }
    if (times.isEmpty())
        times_.skip(count);
    else
        times_.append(times.constData(), times.size()); // a failure costs times, not lines
    return {};
}

QString CaptureFiles::writeLog(const QByteArray &text)
{
    if (!switchOn_ || !log_.isOpen())
        return {};
    // Read once, so date and time cannot fall on different sides of midnight.
    const QDateTime now = clock_.now();
    const QDate d = now.date();
    const QTime t = now.time();
    QByteArray line;
    // The stamp with its spaces takes 18 bytes and the CR LF 2.
    line.reserve(text.size() + 20);
    line += TwoDigits(d.day()) + '-' + TwoDigits(d.month()) + '-' + TwoDigits(d.year() % 100) +
            ' ' + TwoDigits(t.hour()) + ':' + TwoDigits(t.minute()) + ':' + TwoDigits(t.second()) +
            ' ';
    line += text;
    line += "\r\n";
    return writeAll(log_, line);
}

// setWord5 is called before the files are touched, so it gets 1 even if opening them then fails;
// the switch stays on in that case too. An empty function is skipped.
QString CaptureFiles::CheckBox3Click(bool checked, const std::function<void(quint16)> &setWord5)
{
    if (checked) {
        if (setWord5)
            setWord5(1);
        return switchOnForToday();
    }
    if (setWord5)
        setWord5(0);
    switchOff();
    return {};
}
