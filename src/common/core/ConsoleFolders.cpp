#include "ConsoleFolders.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace
{

QString clean(const QString &path)
{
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
    f.docRoots = {f.work, shared};
    f.manual = shared + QStringLiteral("/manual/index.html");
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
    return docRoots.isEmpty() ? set : docRoots.first() + QLatin1Char('/') + set;
}

DataFolderReady PrepareFolders(const ConsoleFolders &folders)
{
    DataFolderReady r;
    if (!folders.installed)
        return r;
    if (!QFileInfo(folders.work).isDir()) {
        if (!QDir().mkpath(folders.work)) {
            r.error = QStringLiteral("Cannot create the data folder ") + folders.work + '.';
            return r;
        }
        r.created = true;
    }
    if (!QDir::setCurrent(folders.work))
        r.error = QStringLiteral("Cannot enter the data folder ") + folders.work + '.';
    return r;
}

ConsoleFolders ConsoleFolders::Choose(const QString &workDir, const QString &programDir)
{
    if (workDir.isEmpty() && programDir.isEmpty())
        return ForThisProgram();
    return OwnFolder(workDir, programDir);
}
