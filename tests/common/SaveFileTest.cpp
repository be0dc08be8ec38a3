#include "common/core/SaveFile.h"
#include "SmallTmpfs.h"
#include "operations/core/TrunkTable.h"
#include "settings/core/SettingsFileIo.h"
#include "syslog/core/SyslogSettings.h"
#include "tables/core/TableFile.h"
#include "terminal/core/CommPorts.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cstring>
#include <functional>

namespace
{

QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("(unreadable)");
}

struct Saver {
    const char *name;
    const char *file; // in the folder
    // Saves over the file; the error text, empty when saved.
    std::function<QString(const QString &folder, const QString &path)> save;
};

} // namespace

// A disk that fills up during a save keeps the file as it was and says why.
// (A save used to replace the old file with what fitted of the new one, and
// report it saved.)
TEST(SaveFile, AFullDiskKeepsTheOldFileAndSaysWhy)
{
    if (!SmallTmpfs::allowed())
        GTEST_SKIP() << "needs root to mount a small tmpfs";
    const QList<Saver> savers = {
        {"bytes", "a.txt",
         [](const QString &, const QString &p) {
             QSaveFile f(p);
             return SaveFileBytes(f, QByteArray(12000, 'x'));
         }},
        {"settings", "Setings.ini",
         [](const QString &, const QString &p) {
             return WriteSettingsFile(p, QByteArray(3000, 's'), FileAccess::OwnerOnly);
         }},
        {"table", "Table.txt",
         [](const QString &, const QString &p) {
             return TableFile::Write(p, QList<QByteArray>(40, QByteArray(60, 't')));
         }},
        {"trunks", "trunk.dat",
         [](const QString &, const QString &p) { return SaveTrunkDat(p, {}); }},
        {"syslog", "Syslog.ini",
         [](const QString &, const QString &p) { return SaveSyslogIni(p, SyslogSettings{}); }},
        {"port", "port.txt",
         [](const QString &folder, const QString &) {
             return SaveRememberedPort(folder, QStringLiteral("/dev/ttyS0"));
         }},
    };
    for (const Saver &s : savers) {
        SCOPED_TRACE(s.name);
        SmallTmpfs dir;
        ASSERT_TRUE(dir.mounted) << dir.error.toStdString();
        // The port saver names its own file: every file of the folder is
        // given old contents, so whichever it writes is checked.
        const QStringList names = {QString::fromLatin1(s.file),
                                   QString::fromLatin1(RememberedPortName)};
        for (const QString &n : names) {
            QFile f(dir.filePath(n));
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write("old contents\r\n");
        }
        QFile filler(dir.filePath("filler"));
        ASSERT_TRUE(filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered));
        const QByteArray block(1024, 'f');
        while (filler.write(block) == block.size()) {
        }
        const QString error = s.save(dir.path(), dir.filePath(QString::fromLatin1(s.file)));
        EXPECT_TRUE(error.contains(QString::fromLocal8Bit(std::strerror(ENOSPC))))
            << error.toStdString();
        for (const QString &n : names)
            EXPECT_EQ(readAll(dir.filePath(n)), QByteArray("old contents\r\n")) << n.toStdString();
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 3)
            << "a temporary file left behind";
        // With room again the same save goes through.
        filler.remove();
        EXPECT_EQ(s.save(dir.path(), dir.filePath(QString::fromLatin1(s.file))), QString());
    }
}
