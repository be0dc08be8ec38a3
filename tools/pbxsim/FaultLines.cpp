/*
 * Builds each fault report from its index alone: n % 4 picks the kind and n / 4 its number, so 5
 * gives "ALM 31 CARD 2-01 FAILURE".
 */
#include "FaultLines.h"

QByteArray FaultLine(quint64 n)
{
    const quint64 k = n / 4;
    switch (n % 4) {
    case 0:
        return "ALM 12 TRUNK GR " + QByteArray::number(k % 64).rightJustified(2, '0') + " DOWN";
    case 1:
        return "ALM 31 CARD 2-" + QByteArray::number(k % 16).rightJustified(2, '0') + " FAILURE";
    case 2:
        return "ALM 01 POWER SUPPLY " + QByteArray(1, char('A' + k % 2)) + " LOST";
    default:
        return "ALM 40 FAN FAILURE SHELF " + QByteArray::number(1 + k % 4);
    }
}
