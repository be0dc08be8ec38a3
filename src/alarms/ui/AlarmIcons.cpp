/*
 * Draws the alarm pictures in code with QPainter, taking the dot's colour from the severity table
 * in the rules.
 */
#include "alarms/ui/AlarmIcons.h"

#include <QPainter>
#include <QPainterPath>

QColor AlarmIcons::severityColour(AlarmSeverity s)
{
    // The table holds no alpha, so full opacity is added: 0xff5050 becomes 0xffff5050.
    return QColor(QRgb(0xff000000u | AlarmSeverityRgb(s)));
}

QPixmap AlarmIcons::launcher()
{
    QPixmap pm(32, 32);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath bell;
    bell.moveTo(16, 4);
    bell.cubicTo(24, 4, 24, 12, 24, 18);
    bell.lineTo(28, 24);
    bell.lineTo(4, 24);
    bell.lineTo(8, 18);
    bell.cubicTo(8, 12, 8, 4, 16, 4);
    p.setPen(QPen(QColor(90, 60, 0), 1.5));
    p.setBrush(QColor(0xf0, 0xb0, 0x20));
    p.drawPath(bell);
    p.drawEllipse(QPointF(16, 27), 3, 3);
    return pm;
}

QIcon AlarmIcons::trayAlarm(const QIcon &normal, AlarmSeverity s)
{
    QPixmap pm = normal.pixmap(32, 32);
    // An icon without a picture gives a null pixmap, which cannot be painted on; the dot then
    // stands on a transparent square.
    if (pm.isNull()) {
        pm = QPixmap(32, 32);
        pm.fill(Qt::transparent);
    }
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(Qt::black, 1.5));
    p.setBrush(severityColour(s));
    p.drawEllipse(QRectF(15, 15, 16, 16));
    return QIcon(pm);
}
