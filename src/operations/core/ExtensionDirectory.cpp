/*
 * Loads the extension table from cos.dat text and answers look-ups by bisection. At start-up
 * loadAtStartup passes the path to loadFile, which hands the bytes to loadFromText; the returned
 * LoadReport decides which warning the operator sees. Each load replaces the previous entries.
 * File order is kept and never checked, so FindExtension relies on the lines being in ascending
 * order.
 */
#include "operations/core/ExtensionDirectory.h"

#include "common/core/Dialogs.h"
#include "common/core/TextUtils.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace
{

bool AllDecimalDigits(const QByteArray &text)
{
    if (text.isEmpty())
        return false;
    for (char c : text)
        if (c < '0' || c > '9')
            return false;
    return true;
}

} // namespace

ExtensionDirectory::LoadReport ExtensionDirectory::loadFromText(const QByteArray &text)
{
    entries_.clear();
    LoadReport report;
    report.fileFound = true;
    available_ = true;

    for (const QByteArray &line : TextFileLines(text)) {
        const qsizetype tab = line.indexOf('\t');
        // A line without a TAB has an empty first field and is skipped.
        const QByteArray first = tab < 0 ? QByteArray() : line.left(tab);
        // Fields with fewer than two or more than four hex digits are passed over without being
        // counted. "12A4" gets past this test but fails the decimal one below, so it counts as
        // rejected.
        const qsizetype digits = HexDigitsOnly(first).size();
        if (digits < 2 || digits > 4)
            continue;
        // The extension is the decimal value of the whole field; a field
        // that is not one cannot name an extension.
        if (!AllDecimalDigits(first)) {
            ++report.rejected;
            continue;
        }
        // The loop goes on once the table is full, so that the report gives the full number of
        // usable lines left out.
        if (int(entries_.size()) >= Capacity) {
            ++report.ignoredBeyondCapacity;
            continue;
        }
        // At most four decimal digits reach this point, so the value is 9999 or less and fits
        // quint16. The address is not checked: a short line gives a short or empty one.
        entries_.push_back({quint16(first.toUInt()), line.mid(tab + 1, 4)});
    }
    report.loaded = count();
    return report;
}

ExtensionDirectory::LoadReport ExtensionDirectory::loadFile(const QString &path)
{
    QFile file(path);
    // A file that exists but cannot be opened is reported like a missing one.
    if (!file.exists() || !file.open(QIODevice::ReadOnly)) {
        entries_.clear();
        available_ = false;
        return {};
    }
    return loadFromText(file.readAll());
}

bool ExtensionDirectory::loadAtStartup(const QString &workingFolder, Dialogs &dialogs,
                                       const QString &whereHint)
{
    const LoadReport report = loadFile(QDir(workingFolder).filePath(QStringLiteral("cos.dat")));
    if (!report.fileFound) {
        QString text = QStringLiteral("Cos.dat file does not exist. Some features are not "
                                      "available.\r\nPleace start Linemap.exe and generate "
                                      "Cos.dat file.");
        // The text above names the program of the console's first home; the
        // operator is also told the command that makes the file here.
        if (whereHint.isEmpty()) {
            const QString beside = QCoreApplication::applicationDirPath() + "/linemap";
            const QFileInfo program(beside);
            const QString linemap =
                program.isFile() && program.isExecutable() ? beside : QStringLiteral("linemap");
            // Both values go into one arg() call, so a "%1" inside a path is not taken for a
            // placeholder.
            text += QStringLiteral("\r\n(%1 --cos %2 RCFILE makes it.)")
                        .arg(linemap, QDir(workingFolder).absolutePath());
        } else {
            text += QStringLiteral("\r\n") + whereHint;
        }
        dialogs.warning(text);
        return false;
    }
    if (report.ignoredBeyondCapacity > 0)
        dialogs.warning(QStringLiteral("Cos.dat holds more extensions than the %1 the console "
                                       "can keep.\r\nThe first %1 were loaded; %2 lines were "
                                       "ignored.")
                            .arg(Capacity)
                            .arg(report.ignoredBeyondCapacity));
    return true;
}

bool ExtensionDirectory::FindExtension(quint16 number, int &index) const
{
    const int n = count();
    if (n == 0)
        return false;
    if (number < entries_.front().extension || number > entries_.back().extension)
        return false;
    // With 2001, 2003, 2005, 2009 and number 2005, the first middle is 2 (2003), low becomes 3,
    // and the next middle, 3, matches.
    int low = 1;
    int high = n;
    while (high >= low) {
        const int middle = (low + high) / 2;
        index = middle;
        const quint16 ext = entry(middle).extension;
        if (ext == number)
            return true;
        if (number < ext)
            high = middle - 1;
        else
            low = middle + 1;
    }
    return false;
}
