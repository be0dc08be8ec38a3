#include "remote/core/TrapBuffer.h"
#include "common/core/SaveFile.h"

#include <QFile>
#include <QSaveFile>

qint64 TrapBuffer::append(const QByteArray &output)
{
    buf_ += output;
    return enforceCap();
}

QByteArray TrapBuffer::take(qint64 n)
{
    n = qMin<qint64>(n, buf_.size());
    if (n <= 0)
        return {};
    QByteArray head = buf_.first(n);
    buf_.remove(0, n);
    beforeHead_ = head.back();
    return head;
}

qint64 TrapBuffer::giveBack(const QByteArray &output, char before)
{
    if (output.isEmpty())
        return 0;
    buf_.prepend(output);
    beforeHead_ = before;
    return enforceCap();
}

qint64 TrapBuffer::clear()
{
    const qint64 n = buf_.size();
    buf_.clear();
    beforeHead_ = '\n';
    return n;
}

qint64 TrapBuffer::enforceCap()
{
    if (buf_.size() <= cap_)
        return 0;
    // Whole lines go, the oldest first; the line whose start has gone out
    // already is kept, so the host never gets the head of one line glued to
    // another. Only a backlog without any line end loses its oldest bytes.
    const qint64 excess = buf_.size() - (cap_ - slack_);
    qint64 from = 0;
    if (beforeHead_ != '\n') {
        const qsizetype end = buf_.indexOf('\n');
        from = end >= 0 ? end + 1 : 0;
    }
    qsizetype lf = buf_.indexOf('\n', from + excess - 1);
    if (lf < 0)
        lf = buf_.lastIndexOf('\n'); // less than asked for, but whole lines
    qint64 cut, lines;
    if (lf >= from) {
        cut = lf + 1 - from;
        lines = buf_.sliced(from, cut).count('\n');
    } else {
        // No whole line to drop: a degenerate stream without line ends.
        cut = qMin<qint64>(excess, buf_.size() - from);
        lines = 1;
    }
    buf_.remove(from, cut);
    droppedBytes_ += cut;
    droppedLines_ += lines;
    return lines;
}

namespace
{
// The file's first line, when the file says how much of it may arrive twice;
// the exchange's output never starts with a NUL.
const QByteArray FileMark = QByteArrayLiteral("\0NMS-BACKLOG twice=");
} // namespace

QString TrapBuffer::save(const QString &path, const QByteArray &bytes, qint64 twice)
{
    if (bytes.isEmpty()) {
        if (QFile::exists(path) && !QFile::remove(path))
            return QStringLiteral("Cannot remove %1").arg(path);
        return {};
    }
    const QByteArray head = FileMark + QByteArray::number(twice) + '\n';
    QSaveFile f(path);
    if (const QString why = SaveFileBytes(f, head + bytes); !why.isEmpty())
        return QStringLiteral("Cannot write %1: %2").arg(path, why);
    return {};
}

qint64 TrapBuffer::load(const QString &path, QString *error, qint64 *twice)
{
    if (twice)
        *twice = 0;
    QFile f(path);
    if (!f.exists())
        return 0;
    if (!f.open(QIODevice::ReadOnly)) {
        if (error)
            *error = QStringLiteral("Cannot read %1: %2").arg(path, f.errorString());
        return 0;
    }
    QByteArray kept = f.readAll();
    f.close();
    if (kept.startsWith(FileMark)) {
        const qsizetype lf = kept.indexOf('\n');
        const qint64 n = lf > 0 ? kept.mid(FileMark.size(), lf - FileMark.size()).toLongLong() : 0;
        kept.remove(0, lf >= 0 ? lf + 1 : kept.size());
        if (twice)
            *twice = qBound<qint64>(0, n, kept.size());
    }
    // The file's text goes ahead of what was held since the start; what
    // went before it on the wire is unknown, so it starts a line.
    buf_.prepend(kept);
    if (!kept.isEmpty())
        beforeHead_ = '\n';
    enforceCap();
    return kept.size();
}
