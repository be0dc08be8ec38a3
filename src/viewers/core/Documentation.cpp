/*
 * Turns a folder of .mod files into a titled contents list and tracks which document is current.
 * BuildContents hands each path to ReadModTitleFile, which reads the bytes and leaves the title
 * search to ReadModTitle. DocumentHistory works apart from these: open, back and forward store the
 * caller's scroll position in the entry being left before index_ changes.
 */
#include "viewers/core/Documentation.h"

#include "common/core/Cp1251.h"
#include "common/core/TextUtils.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

const QList<DocSet> &DocumentationSets()
{
    static const QList<DocSet> sets = {
        {QStringLiteral("ODDB"), QStringLiteral("Doc/ODDB"), QStringLiteral("Contents for ODDB")},
        {QStringLiteral("Descriptors"), QStringLiteral("Doc/Descriptors"),
         QStringLiteral("Contents for Signal Descriptors")},
        {QStringLiteral("Messages"), QStringLiteral("Doc/Docu"),
         QStringLiteral("Contents for Messages from PBX")},
        {QStringLiteral("EDB"), QStringLiteral("Doc/EDB"), QStringLiteral("Contents for EDB")},
    };
    return sets;
}

QString ReadModTitle(const QByteArray &content)
{
    // Stars are dropped wherever they stand, spaces only until the first other character: "** Call
    // data *" gives "Call data " with its last space kept. A line of stars and spaces adds
    // nothing, so the search goes on.
    QByteArray title;
    bool found = false;
    for (const QByteArray &line : TextFileLines(content)) {
        if (!line.contains('*'))
            continue;
        for (char c : line) {
            if (c == '*')
                continue;
            if (c == ' ') {
                if (!title.isEmpty())
                    title += c;
                continue;
            }
            title += c;
            found = true;
        }
        if (found)
            break;
    }
    return found ? DecodeCp1251(title) : QString();
}

QString ReadModTitleFile(const QString &path, QString *error)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        if (error)
            *error = path + QStringLiteral(": ") + f.errorString();
        return {};
    }
    const QByteArray bytes = f.readAll();
    // readAll returns what it got even when a read fails, so the error state alone tells a cut
    // text from a whole one.
    if (f.error() != QFileDevice::NoError) {
        if (error)
            *error = path + QStringLiteral(": ") + f.errorString();
        return {};
    }
    return ReadModTitle(bytes);
}

QList<ContentsEntry> BuildContents(const QString &folder, QString *error)
{
    QList<ContentsEntry> out;
    QDir dir(folder);
    const QFileInfoList files = dir.entryInfoList(QDir::Files | QDir::Hidden, QDir::Name);
    for (const QFileInfo &fi : files) {
        if (!fi.isFile() || fi.suffix().compare(QStringLiteral("mod"), Qt::CaseInsensitive) != 0)
            continue;
        QString err;
        ContentsEntry e;
        e.name = fi.fileName();
        e.path = fi.absoluteFilePath();
        // A file without a title gives an empty string too; err, fresh for each file, is what
        // marks a failure.
        e.title = ReadModTitleFile(e.path, &err);
        if (!err.isEmpty()) {
            if (error)
                *error = err;
            return out;
        }
        out << e;
    }
    return out;
}

void DocumentHistory::open(const QString &path, qint64 currentScroll)
{
    if (!entries_.isEmpty())
        entries_[index_].scrollPos = currentScroll;
    // With A, B, C and A current, opening D gives A, B, C, D: back then leads to C, not A.
    entries_.append({path, 0});
    index_ = int(entries_.size()) - 1;
}

bool DocumentHistory::back(qint64 currentScroll)
{
    if (index_ <= 0)
        return false;
    entries_[index_].scrollPos = currentScroll;
    --index_;
    return true;
}

bool DocumentHistory::forward(qint64 currentScroll)
{
    if (index_ >= int(entries_.size()) - 1)
        return false;
    entries_[index_].scrollPos = currentScroll;
    ++index_;
    return true;
}

bool DocumentHistory::close()
{
    if (entries_.isEmpty())
        return false;
    // index_ stays put, so closing B of A, B, C makes C current; it moves back only when the last
    // entry was closed.
    entries_.removeAt(index_);
    if (entries_.isEmpty())
        index_ = 0;
    else if (index_ >= int(entries_.size()))
        index_ = int(entries_.size()) - 1;
    return true;
}

void DocumentHistory::clear()
{
    entries_.clear();
    index_ = 0;
}
