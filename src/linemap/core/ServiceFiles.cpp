/*
 * Reads the RC file into lines, writes lists of lines back out, and builds cos.dat from the lines
 * of one card type. File bytes pass through a LineSplitter in pieces, and each completed line goes
 * to a callback. WriteCosDat collects and sorts the entries while an RcShape records what the
 * lines looked like; the two together decide between writing the file and returning a refusal
 * text. The file functions report failure as false plus an error text.
 */
#include "linemap/core/ServiceFiles.h"
#include "common/core/SaveFile.h"

#include "linemap/core/RcLine.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace linemap
{

QList<QByteArray> SplitLines(const QByteArray &text)
{
    QList<QByteArray> lines;
    // The view points into memory that is valid only during the call, so each line is copied
    // before it is kept.
    ForEachLine(text, [&lines](QByteArrayView line) { lines.append(line.toByteArray()); });
    return lines;
}

bool ForEachFileLine(const QString &fileName, const std::function<void(QByteArrayView)> &f,
                     QString &error)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly)) {
        error = QStringLiteral("cannot read %1: %2").arg(fileName, file.errorString());
        return false;
    }
    LineSplitter splitter;
    QByteArray piece(1 << 16, Qt::Uninitialized);
    for (;;) {
        // A read error can come after f has already received earlier lines, so a caller must be
        // ready to discard them.
        const qint64 n = file.read(piece.data(), piece.size());
        if (n < 0) {
            error = QStringLiteral("cannot read %1: %2").arg(fileName, file.errorString());
            return false;
        }
        if (n == 0)
            break;
        splitter.feed(QByteArrayView(piece.constData(), n), f);
    }
    // Without this call a last line that has no line break would be lost.
    splitter.finish(f);
    return true;
}

bool ReadRcFile(const QString &fileName, QList<QByteArray> &lines, QString &error)
{
    QList<QByteArray> read;
    if (!ForEachFileLine(
            fileName, [&read](QByteArrayView line) { read.append(line.toByteArray()); }, error))
        return false;
    // Assigned only after the whole file was read, so a partial list never reaches the caller.
    lines = std::move(read);
    return true;
}

bool WriteCrLfFile(const QString &fileName, const QList<QByteArray> &lines, QString &error)
{
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly)) {
        error = QStringLiteral("cannot write %1: %2").arg(fileName, file.errorString());
        return false;
    }
    // Counts two extra bytes per line for CR LF: lines of 3 and 5 bytes reserve 12.
    qsizetype size = 0;
    for (const QByteArray &line : lines)
        size += line.size() + 2;
    QByteArray text;
    text.reserve(size);
    for (const QByteArray &line : lines) {
        text += line;
        text += "\r\n";
    }
    if (const QString why = SaveFileBytes(file, text); !why.isEmpty()) {
        error = QStringLiteral("cannot write %1: %2").arg(fileName, why);
        return false;
    }
    return true;
}

namespace
{
QString KeptOrNone(const QString &cosPath)
{
    return QFileInfo::exists(cosPath) ? QStringLiteral("the one in %1 is kept as it was.")
                                            .arg(QFileInfo(cosPath).absolutePath())
                                      : QStringLiteral("none was made.");
}
} // namespace

QString TabbedLinesRefusal(const RcShape &shape, const QString &cosPath)
{
    return QStringLiteral("%1 lines of the RC file hold TABs and give no cos.dat entry (an "
                          "editor turned their blanks into TABs): save the RC file with spaces, "
                          "as the exchange printed it. cos.dat was not written: %2")
        .arg(shape.skippedTabbed)
        .arg(KeptOrNone(cosPath));
}

QString EmptyCosDatRefusal(const RcShape &shape, const QString &cosPath)
{
    // The first matching cause wins. NUL bytes are tested before TABs, so a UTF-16 file that also
    // holds TABs is reported as UTF-16.
    const QString why = shape.lines == 0 ? QStringLiteral("the RC file holds no line")
                        : shape.nuls
                            ? QStringLiteral("the RC file is UTF-16 text: save it as plain text")
                        : shape.tabs ? QStringLiteral("its blanks are TABs: save the RC file with "
                                                      "spaces, as the exchange printed it")
                                     : QStringLiteral("%1 lines were read").arg(shape.lines);
    return QStringLiteral("No line of the RC file gives a cos.dat entry (%1). cos.dat was not "
                          "written: %2")
        .arg(why, KeptOrNone(cosPath));
}

bool WriteCosDat(const QString &folder, const QList<QByteArray> &rcLines,
                 const QByteArray &cardType, QString &error, QString *path)
{
    const QString fileName = QDir(folder).filePath(QStringLiteral("cos.dat"));
    // Set before any check, so the caller gets the path even when the write is refused.
    if (path)
        *path = fileName;
    QList<QByteArray> entries;
    RcShape shape;
    for (const QByteArray &line : rcLines) {
        shape.see(line);
        std::optional<QByteArray> cos;
        if (IsSelected(line, cardType))
            cos = CosDatLine(line);
        if (cos)
            entries.append(*cos);
        else
            shape.skipped(line);
    }
    // Entries start with the extension padded to four digits, so text order is numeric order: 0345
    // comes before 1200.
    SortRows(entries);
    // Tested before the TAB count: if every line is tabbed, this refusal is given. With one good
    // entry and one skipped tabbed line, even a heading, the next check refuses.
    if (entries.isEmpty()) {
        error = EmptyCosDatRefusal(shape, fileName);
        return false;
    }
    if (shape.skippedTabbed > 0) {
        error = TabbedLinesRefusal(shape, fileName);
        return false;
    }
    return WriteCrLfFile(fileName, entries, error);
}

} // namespace linemap
