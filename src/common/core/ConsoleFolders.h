#pragma once
#include <functional>

#include <QObject>
#include <QUrl>
// Where the console keeps its files. Every subsystem asks this one place;
// none reads the program's path itself.
//
// Run from its own folder (the build tree, a copied folder), the console
// opens its settings and data files in the folder it was started in and
// builds the capture and log trees, arch.tmp and the Doc tree under the
// folder of the program file.
//
// Installed under a system prefix (the program lies in PREFIX/bin and its
// shipped files in PREFIX/share/vexapbx), neither folder is the operator's
// to write, and a start from the desktop's menu runs in the home folder.
// Then settings, data files, capture, log and arch.tmp all live in the
// user's data folder, $XDG_DATA_HOME/vexapbx (~/.local/share/vexapbx when
// the variable is unset or not an absolute path); documentation is read from
// that folder's Doc first, then from the shipped one.

#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

struct ConsoleFolders {
    QString work;         // settings and data files, opened by bare name
    QString trees;        // archive/, logarch/ and arch.tmp
    QStringList docRoots; // folders holding Doc/<set>/, searched in order
    QString manual;       // the manual's first page (index.html)
    QString shared;       // installed: the shipped files (samples, manual)
    bool installed = false;

    // The folders for a program file in programDir, started in currentDir.
    static ConsoleFolders Decide(const QString &programDir, const QString &currentDir,
                                 const QProcessEnvironment &env);
    // Run from its own folder: the working folder and the program's folder.
    static ConsoleFolders OwnFolder(const QString &workDir, const QString &programDir);
    // The shipped files of a program in programDir when it is installed
    // (PREFIX/share/vexapbx), else empty.
    static QString SharedFolder(const QString &programDir);
    // Decide() for this program file, its current folder and environment.
    static ConsoleFolders ForThisProgram();
    // The folders given (a run from its own folder, a test's), or, when
    // neither is, those of this program.
    static ConsoleFolders Choose(const QString &workDir, const QString &programDir);

    // The folder of a documentation set ("Doc/ODDB/"): the first root that
    // has it, else the first root's (where the operator would put it).
    QString docFolder(const QString &set) const;

    // What the start-up box of an installed console adds when cos.dat is
    // missing: where it goes, how Linemap makes it, and the shipped sample
    // as the quick way for training. Empty when run from its own folder.
    QString missingCosDatAdvice() const;
};

// What an installed console does before it opens anything: creates the
// user's data folder when it is missing, open to the user alone (captures
// and logs hold what the exchange printed), and makes it the current folder.
struct DataFolderReady {
    bool created = false; // the folder did not exist before this start
    QString error;        // empty when the folder is there and current
};
DataFolderReady PrepareFolders(const ConsoleFolders &folders);

// The box when the manual cannot be shown: a manual that is missing is named
// as missing; one that is there but found no program to show it says so,
// with its path to open by hand.
QString ManualOpenFailure(const QString &manualPath, bool exists);
// Runs the opener (xdg-open) on url and calls failed, in the context's
// thread and only while it lives, when the opener cannot start or ends with
// a failure (no browser). The opener is not ended with the console: a
// browser it runs in the foreground stays open.
void RunManualOpener(const QString &opener, const QUrl &url, QObject *context,
                     std::function<void()> failed);
