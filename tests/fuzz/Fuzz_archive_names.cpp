// File names found in an archive folder against the base name of a date.
#include "viewers/core/ArchiveFiles.h"

#include <QDate>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString name =
        QString::fromLocal8Bit(reinterpret_cast<const char *>(data), qsizetype(size));
    for (const QDate &d : {QDate(2007, 3, 5), QDate(2099, 12, 31)}) {
        for (ArchiveKind kind : {ArchiveKind::Capture, ArchiveKind::Log}) {
            const ArchiveTarget t = ArchiveTargetFor("/p", kind, d);
            const bool m = ArchiveNameMatches(name, t.baseName);
            // A match starts with the base name and goes on only with a dot.
            if (m && (!name.startsWith(t.baseName, Qt::CaseInsensitive) ||
                      (name.size() > t.baseName.size() && name[t.baseName.size()] != '.')))
                std::abort();
            // The shown name itself always matches.
            if (!ArchiveNameMatches(t.shownName, t.baseName))
                std::abort();
        }
    }
    return 0;
}
