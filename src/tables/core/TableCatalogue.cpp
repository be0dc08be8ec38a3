/*
 * Cuts a table's command text at its first dot into what is sent and what is shown, and finds
 * tables by exact, case-sensitive name.
 */
#include "tables/core/TableCatalogue.h"

QByteArray TableCatalogue::CommandToSend(int index)
{
    const QByteArray c = Info(index).command;
    return c.left(c.indexOf('.') + 1);
}

QByteArray TableCatalogue::Title(int index)
{
    const QByteArray c = Info(index).command;
    return c.mid(c.indexOf('.') + 1);
}

int TableCatalogue::IndexOf(const QByteArray &name)
{
    for (int i = 0; i < Count; ++i)
        if (name == Tables[size_t(i)].name)
            return i;
    return -1;
}
