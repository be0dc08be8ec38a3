#pragma once
// The exchange's reference texts: four sets of ".mod" files below the
// program's folder, a contents list of each set (file name and title), and
// the history of the documents opened, each with the place the reader left.
//
// A document's title is its first line that holds a "*" and some other
// visible text, less the stars and the blanks before the first word.
// The contents keep each entry's path next to its line, so a file whose name
// contains " -> " still opens the right file; scroll positions are kept
// whole.

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

struct DocSet {
    QString item;   // the radio item
    QString folder; // below the program's folder, no slashes at the ends
    QString label;  // the contents label
};
// ODDB, Descriptors, Messages, EDB.
const QList<DocSet> &DocumentationSets();

// The title of a .mod text (bytes in code page 1251).
QString ReadModTitle(const QByteArray &content);
// The title of a .mod file; error is set when it cannot be read.
QString ReadModTitleFile(const QString &path, QString *error = nullptr);

struct ContentsEntry {
    QString name; // file name
    QString title;
    QString path; // full path
    QString line() const { return name + QStringLiteral(" -> ") + title; }
};

// Every ".mod" file of folder (regular files), sorted by name. A file that
// cannot be read stops the list there, with error set; a missing folder
// gives an empty list.
QList<ContentsEntry> BuildContents(const QString &folder, QString *error = nullptr);

// The documents opened so far. Positions are the text view's first visible
// line (whole numbers, never cut to 16 bits).
class DocumentHistory
{
public:
    struct Entry {
        QString path;
        qint64 scrollPos = 0;
        bool operator==(const Entry &o) const { return path == o.path && scrollPos == o.scrollPos; }
    };

    bool isEmpty() const { return entries_.isEmpty(); }
    int count() const { return int(entries_.size()); }
    int index() const { return index_; }
    const Entry &current() const { return entries_[index_]; }
    const QList<Entry> &entries() const { return entries_; }

    // Opening from the contents: the current entry keeps currentScroll, the
    // new one is appended at the end (later entries stay) and becomes current.
    void open(const QString &path, qint64 currentScroll);
    // Back / Forward: false when there is nowhere to go; otherwise the
    // current entry keeps currentScroll and the neighbour becomes current.
    bool back(qint64 currentScroll);
    bool forward(qint64 currentScroll);
    // Closes the current entry: false when the history is empty. Afterwards
    // the entry before it (or the new last one) is current, if any is left.
    bool close();
    void clear();

private:
    QList<Entry> entries_;
    int index_ = 0;
};
