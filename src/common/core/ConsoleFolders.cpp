/*
 * Decides where the console keeps its data and finds its documents, makes the data folder ready
 * and starts the opener for the manual. Choose() or Decide() settles on one of two layouts: an
 * installed one, with a data folder per user and a shared folder of documents, or one that works
 * from the folders given. PrepareFolders() then acts on that choice by creating and entering the
 * data folder, so relative paths resolve there only after it has run.
 */
#include "ConsoleFolders.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>

namespace
{

QString clean(const QString &path)
{
    // Makes the path absolute and removes "..", doubled and trailing slashes, without following
    // symbolic links or needing the folder to exist.
    return QDir::cleanPath(QDir(path).absolutePath());
}

QString userDataFolder(const QProcessEnvironment &env)
{
    // An XDG base folder that is not absolute is to be ignored.
    const QString xdg = env.value(QStringLiteral("XDG_DATA_HOME"));
    if (!xdg.isEmpty() && QDir::isAbsolutePath(xdg))
        return clean(xdg + QStringLiteral("/vexapbx"));
    return clean(env.value(QStringLiteral("HOME"), QDir::homePath()) +
                 QStringLiteral("/.local/share/vexapbx"));
}

} // namespace

// The path of the shared documents, or empty when the program is not installed. Both signs are
// needed: a program in /usr/bin counts as installed only if /usr/share/vexapbx is a folder. The
// cleaning matters for "/usr/bin/", whose fileName() would otherwise be empty.
QString ConsoleFolders::SharedFolder(const QString &programDir)
{
    const QString dir = clean(programDir);
    if (QFileInfo(dir).fileName() != QLatin1String("bin"))
        return {};
    const QString shared = clean(dir + QStringLiteral("/../share/vexapbx"));
    return QFileInfo(shared).isDir() ? shared : QString();
}

ConsoleFolders ConsoleFolders::OwnFolder(const QString &workDir, const QString &programDir)
{
    ConsoleFolders f;
    f.work = workDir;
    f.trees = programDir;
    f.docRoots = {programDir};
    f.manual = programDir + QStringLiteral("/manual/index.html");
    return f;
}

ConsoleFolders ConsoleFolders::Decide(const QString &programDir, const QString &currentDir,
                                      const QProcessEnvironment &env)
{
    const QString shared = SharedFolder(programDir);
    if (shared.isEmpty())
        return OwnFolder(clean(currentDir), clean(programDir));
    ConsoleFolders f;
    f.installed = true;
    f.work = f.trees = userDataFolder(env);
    // The order is the search order of docFolder(): a set in the user's data folder hides the
    // shared one of the same name.
    f.docRoots = {f.work, shared};
    f.manual = shared + QStringLiteral("/manual/index.html");
    f.shared = shared;
    return f;
}

ConsoleFolders ConsoleFolders::ForThisProgram()
{
    return Decide(QCoreApplication::applicationDirPath(), QDir::currentPath(),
                  QProcessEnvironment::systemEnvironment());
}

QString ConsoleFolders::docFolder(const QString &set) const
{
    for (const QString &root : docRoots) {
        const QString dir = root + QLatin1Char('/') + set;
        if (QFileInfo(dir).isDir())
            return dir;
    }
    // With no such folder under any root, the path under the first root is returned all the same,
    // so a caller must not take the result as proof that it exists.
    return docRoots.isEmpty() ? set : docRoots.first() + QLatin1Char('/') + set;
}

QString ConsoleFolders::missingCosDatAdvice() const
{
    if (!installed)
        return {};
    // Both paths go through a single arg() call, so a "%2" inside the first path is not taken for
    // a placeholder.
    return QStringLiteral("Put cos.dat into %1 (Linemap makes it: linemap --cos %1 RCFILE).\r\n"
                          "For training on the simulated exchange, copy the sample: cp %2/cos.dat "
                          "%1/")
        .arg(work, shared);
}

DataFolderReady PrepareFolders(const ConsoleFolders &folders)
{
    DataFolderReady r;
    // Without an installed layout nothing is created and the current folder stays as it is.
    if (!folders.installed)
        return r;
    if (!QFileInfo(folders.work).isDir()) {
        // The folders above are the user's own, made as usual; this one is
        // made 0700 in one step, so it is never open to others.
        const QFileInfo info(folders.work);
        // mkpath() makes only the parents, also succeeding when they exist; mkdir() then makes the
        // last folder. A folder that was already there never gets here and keeps its permissions.
        if (!QDir().mkpath(info.absolutePath()) ||
            ::mkdir(QFile::encodeName(folders.work).constData(), 0700) != 0) {
            r.error = QStringLiteral("Cannot create the data folder ") + folders.work + '.';
            return r;
        }
        r.created = true;
    }
    // This can fail after the folder was made, so created and error may both be set.
    if (!QDir::setCurrent(folders.work))
        r.error = QStringLiteral("Cannot enter the data folder ") + folders.work + '.';
    return r;
}

ConsoleFolders ConsoleFolders::Choose(const QString &workDir, const QString &programDir)
{
    // One non-empty argument is enough to skip the search for an installed layout, and the strings
    // are then used as given.
    if (workDir.isEmpty() && programDir.isEmpty())
        return ForThisProgram();
    return OwnFolder(workDir, programDir);
}

QString ManualOpenFailure(const QString &manualPath, bool exists)
{
    if (!exists)
        return QStringLiteral("Cannot open the help file %1: it does not exist.").arg(manualPath);
    return QStringLiteral("No web browser or opener was found to show the manual (xdg-open, from "
                          "the package xdg-utils, opens it in the desktop's browser). The manual "
                          "is %1: open it in a browser by hand.")
        .arg(manualPath);
}

// Returns at once; failed is called later at most once, and no more after context is destroyed.
// The process object deletes itself through the handlers below.
void RunManualOpener(const QString &opener, const QUrl &url, QObject *context,
                     std::function<void()> failed)
{
    auto *p = new QProcess;
    p->setProgram(opener);
    p->setArguments({url.toString()});
    p->setStandardInputFile(QProcess::nullDevice());
    p->setProcessChannelMode(QProcess::ForwardedChannels);
    QObject::connect(p, &QProcess::errorOccurred, context, [p, failed](QProcess::ProcessError e) {
        // A crash is reported here and by finished() as well, so only a failed start, after which
        // finished() never comes, is handled here. Otherwise failed() would run twice.
        if (e != QProcess::FailedToStart)
            return;
        failed();
        p->deleteLater();
    });
    QObject::connect(p, &QProcess::finished, context,
                     [p, failed](int code, QProcess::ExitStatus status) {
                         // An opener that runs but ends with a code other than 0 has shown nothing
                         // as far as can be told, and counts as failed.
                         if (status != QProcess::NormalExit || code != 0)
                             failed();
                         p->deleteLater();
                     });
    p->start();
}
