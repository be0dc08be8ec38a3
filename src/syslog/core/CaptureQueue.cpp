#include "syslog/core/CaptureQueue.h"

#include "common/core/ArchiveLayout.h"

#include <QFileInfo>

namespace
{
constexpr qint64 ReadBytes = 256 * 1024;
}

CaptureQueue::CaptureQueue(const QString &programFolder, const Clock &clock)
    : folder_(programFolder), clock_(clock)
{
}

QString CaptureQueue::fileOf(const QString &programFolder, const QDate &d)
{
    return ArchiveLayout::capturePath(programFolder, d);
}

void CaptureQueue::seek(const CapturePosition &p)
{
    pos_ = p;
    if (!pos_.day.isValid())
        pos_ = CapturePosition{clock_.today(), 0, 0};
    scan_ = pos_;
    scanTotal_ = readTotal_ = 0;
    atEnd_ = false;
}

QString CaptureQueue::takeNotice()
{
    QString n = notice_;
    notice_.clear();
    return n;
}

bool CaptureQueue::ensureOpen()
{
    if (file_.isOpen() && fileDay_ == pos_.day)
        return true;
    file_.close();
    fileDay_ = pos_.day;
    file_.setFileName(fileOf(folder_, pos_.day));
    return file_.open(QIODevice::ReadOnly | QIODevice::Unbuffered);
}

// The next day after p's that has a file, up to today; false when none has.
bool CaptureQueue::nextDay(CapturePosition &p) const
{
    const QDate today = clock_.today();
    for (QDate d = p.day.addDays(1); d <= today; d = d.addDays(1)) {
        if (QFileInfo::exists(fileOf(folder_, d))) {
            p = CapturePosition{d, 0, 0};
            return true;
        }
    }
    return false;
}

QList<CaptureItem> CaptureQueue::read(int maxLines)
{
    QList<CaptureItem> out;
    atEnd_ = false;
    while (out.size() < maxLines) {
        const QDate today = clock_.today();
        if (pos_.day > today) { // the clock was set back: wait for the day
            atEnd_ = true;
            return out;
        }
        const bool open = ensureOpen();
        if (open && file_.size() < pos_.offset) {
            notice_ =
                file_.fileName() + QStringLiteral(" is shorter than the checkpoint; read again "
                                                  "from its start");
            pos_.offset = 0;
            pos_.line = 0;
            reread_ = pos_;
            scan_ = pos_;
            scanTotal_ = readTotal_;
        }
        QByteArray buf;
        if (open) {
            file_.seek(pos_.offset);
            buf = file_.read(ReadBytes);
        }
        qsizetype start = 0;
        while (out.size() < maxLines) {
            const qsizetype lf = buf.indexOf('\n', start);
            if (lf < 0)
                break;
            CaptureItem it;
            qsizetype end = lf;
            if (end > start && buf[end - 1] == '\r')
                --end;
            it.text = buf.mid(start, end - start);
            it.day = pos_.day;
            it.number = ++pos_.line;
            pos_.offset += lf + 1 - start;
            it.after = pos_;
            out << it;
            ++readTotal_;
            start = lf + 1;
        }
        if (out.size() >= maxLines)
            return out;
        if (buf.size() == ReadBytes) {
            if (start == 0) { // a line longer than a read goes as pieces
                CaptureItem it;
                it.text = buf;
                it.day = pos_.day;
                it.number = ++pos_.line;
                pos_.offset += buf.size();
                it.after = pos_;
                out << it;
                ++readTotal_;
            }
            continue;
        }
        // The end of this day's file, for now.
        if (pos_.day >= today) {
            atEnd_ = true;
            return out;
        }
        if (atDayEnd)
            atDayEnd();
        CapturePosition next = pos_;
        if (!nextDay(next)) {
            atEnd_ = true;
            return out;
        }
        // The console has left this day: what it wrote last is there now.
        if (open) {
            file_.seek(pos_.offset);
            const QByteArray rest = file_.read(ReadBytes);
            if (rest.contains('\n'))
                continue;
            if (!rest.isEmpty()) { // a last line cut without its line end
                CaptureItem it;
                it.text = rest.endsWith('\r') ? rest.chopped(1) : rest;
                it.day = pos_.day;
                it.number = ++pos_.line;
                pos_.offset += rest.size();
                it.after = pos_;
                out << it;
                ++readTotal_;
            }
        }
        pos_ = next;
    }
    return out;
}

quint64 CaptureQueue::linesAhead()
{
    if (scan_ < pos_ || scanTotal_ < readTotal_) {
        scan_ = pos_;
        scanTotal_ = readTotal_;
    }
    const QDate today = clock_.today();
    QFile f;
    for (int steps = 0; steps < 64; ++steps) {
        f.setFileName(fileOf(folder_, scan_.day));
        if (f.open(QIODevice::ReadOnly)) {
            f.seek(scan_.offset);
            const QByteArray buf = f.read(4 * 1024 * 1024);
            f.close();
            const qsizetype lastLf = buf.lastIndexOf('\n');
            if (lastLf >= 0) {
                scanTotal_ += quint64(buf.left(lastLf + 1).count('\n'));
                scan_.offset += lastLf + 1;
                continue;
            }
        }
        if (scan_.day >= today)
            break;
        CapturePosition next = scan_;
        if (!nextDay(next))
            break;
        scan_ = next;
    }
    return scanTotal_ - readTotal_;
}
