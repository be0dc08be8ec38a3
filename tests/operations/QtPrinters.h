#pragma once
// Readable gtest failure messages for Qt's text types.

#include <QByteArray>
#include <QString>
#include <ostream>

inline std::ostream &operator<<(std::ostream &os, const QString &s)
{
    return os << '"' << s.toStdString() << '"';
}
inline void PrintTo(const QString &s, std::ostream *os)
{
    *os << s;
}
inline void PrintTo(const QByteArray &b, std::ostream *os)
{
    *os << '"' << b.toStdString() << '"';
}
