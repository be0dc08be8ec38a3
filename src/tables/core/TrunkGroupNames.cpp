/*
 * Keeps a fixed array of byte-string names, filled from file text or from a list and written back
 * in the same order. Both ways of filling clear every slot first, so nothing of earlier content
 * survives a shorter input. Lookups go through name(), which does the range check for nameOrFree()
 * and hasName().
 */
#include "tables/core/TrunkGroupNames.h"
#include "common/core/SaveFile.h"

#include "tables/core/TableBlock.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>

QString TrunkGroupNames::PathIn(const QString &workDir)
{
    return QDir(workDir).filePath(FileName);
}

bool TrunkGroupNames::load(const QString &path)
{
    // Cleared before the open, so a failed load leaves no names and loaded() false instead of the
    // previous file's content.
    names_.fill({});
    loaded_ = false;
    lineCount_ = 0;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    loadFromText(file.readAll());
    return true;
}

void TrunkGroupNames::loadFromText(const QByteArray &text)
{
    names_.fill({});
    const QList<QByteArray> lines = TableBlock::SplitLines(text);
    for (int g = 0; g < Count && g < lines.size(); ++g)
        names_[size_t(g)] = lines.at(g);
    loaded_ = true;
    // Capped at Count for hasLine(): with 10 lines, hasLine(9) is true and hasLine(10) false.
    lineCount_ = int(qMin(lines.size(), qsizetype(Count)));
}

QString TrunkGroupNames::save(const QString &path) const
{
    QByteArray text;
    for (QByteArray n : names_) {
        // The pair goes first: replaced singly, CR LF would become two blanks.
        n.replace("\r\n", " ");
        n.replace('\r', ' ');
        n.replace('\n', ' ');
        text += n + "\r\n";
    }
    QSaveFile file(path);
    if (const QString why = SaveFileBytes(file, text); !why.isEmpty())
        return QStringLiteral("Cannot write %1: %2").arg(path, why);
    return {};
}

QByteArray TrunkGroupNames::name(int g) const
{
    return g >= 0 && g < Count ? names_[size_t(g)] : QByteArray();
}

QByteArray TrunkGroupNames::nameOrFree(int g) const
{
    const QByteArray n = name(g);
    return n.isEmpty() ? QByteArray(FreeName) : n;
}

QList<QByteArray> TrunkGroupNames::names() const
{
    return QList<QByteArray>(names_.begin(), names_.end());
}

void TrunkGroupNames::setNames(const QList<QByteArray> &names)
{
    names_.fill({});
    for (int g = 0; g < Count && g < names.size(); ++g)
        names_[size_t(g)] = names.at(g);
    loaded_ = true;
    // Even after a shorter list every group counts as having a line, as save() writes all the
    // slots.
    lineCount_ = Count;
}
