/*
 * Paints the icons in code instead of loading image files. icon() has pixmap() paint the chosen
 * kind once per size, and pixmap() hands its painter to screen() and textLines() for the shapes
 * that several kinds share. Both helpers leave their own pen or brush set on that painter, so code
 * that draws after them sets what it needs first.
 */
#include "terminal/ui/LauncherIcons.h"

#include <QPainter>
#include <QPainterPath>

namespace LauncherIcons
{

namespace
{

void screen(QPainter &p, int s, const QColor &face)
{
    p.setPen(QPen(Qt::black, 1));
    p.setBrush(QColor(70, 70, 70));
    p.drawRoundedRect(QRectF(s * 0.06, s * 0.1, s * 0.88, s * 0.66), 3, 3);
    p.setBrush(face);
    // pixmap() repeats this rectangle for the prompt and text lines it puts on the face; change
    // them together.
    p.drawRect(QRectF(s * 0.14, s * 0.18, s * 0.72, s * 0.5));
    p.setBrush(QColor(120, 120, 120));
    p.drawRect(QRectF(s * 0.35, s * 0.78, s * 0.3, s * 0.12));
}

void textLines(QPainter &p, int s, const QRectF &r, const QColor &c)
{
    // The width is s / 24 but at least 1: 2 pixels at size 48, 1 at size 16.
    p.setPen(QPen(c, qMax(1.0, s / 24.0)));
    for (int i = 1; i <= 4; ++i) {
        qreal y = r.top() + r.height() * i / 5.0;
        // Odd lines stop 0.11 * s before the right edge and even ones 0.05 * s, which gives a
        // ragged margin like real text.
        p.drawLine(QPointF(r.left() + s * 0.05, y),
                   QPointF(r.right() - s * (0.05 + 0.06 * (i % 2)), y));
    }
}

} // namespace

QPixmap pixmap(Kind kind, int s)
{
    QPixmap pm(s, s);
    // A new QPixmap has undefined contents, so it is cleared before painting starts.
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    switch (kind) {
    case Telnet:
    case TelnetConnected:
        screen(p, s, Qt::black);
        p.setPen(QPen(kind == Telnet ? QColor(0, 200, 0) : QColor(255, 200, 0), 2));
        p.drawText(QRectF(s * 0.14, s * 0.18, s * 0.72, s * 0.5), Qt::AlignCenter, ">_");
        break;
    case Doc:
    case PageTables:
        p.setPen(Qt::black);
        p.setBrush(kind == Doc ? QColor(250, 250, 230) : QColor(220, 235, 255));
        p.drawRect(QRectF(s * 0.2, s * 0.08, s * 0.6, s * 0.84));
        textLines(p, s, QRectF(s * 0.2, s * 0.08, s * 0.6, s * 0.84), Qt::darkBlue);
        break;
    case Arch:
        p.setPen(Qt::black);
        p.setBrush(QColor(200, 160, 90));
        p.drawRect(QRectF(s * 0.1, s * 0.3, s * 0.8, s * 0.6));
        p.setBrush(QColor(230, 190, 110));
        p.drawRect(QRectF(s * 0.05, s * 0.15, s * 0.9, s * 0.18));
        p.drawRect(QRectF(s * 0.38, s * 0.45, s * 0.24, s * 0.1));
        break;
    case Capture:
    case PageTty:
        screen(p, s, kind == Capture ? Qt::white : Qt::black);
        textLines(p, s, QRectF(s * 0.14, s * 0.18, s * 0.72, s * 0.5),
                  kind == Capture ? Qt::black : Qt::white);
        break;
    case Help:
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(40, 90, 200));
        p.drawEllipse(QRectF(s * 0.08, s * 0.08, s * 0.84, s * 0.84));
        p.setPen(Qt::white);
        {
            // The braces end the font's scope before the next case label, which may not jump past
            // its initialization.
            QFont f = p.font();
            f.setBold(true);
            f.setPixelSize(int(s * 0.6));
            p.setFont(f);
        }
        p.drawText(QRectF(0, 0, s, s), Qt::AlignCenter, "?");
        break;
    case PageTel:
        p.setPen(Qt::black);
        p.setBrush(QColor(60, 60, 60));
        p.drawRoundedRect(QRectF(s * 0.1, s * 0.35, s * 0.8, s * 0.5), 4, 4);
        p.setBrush(QColor(200, 30, 30));
        p.drawRoundedRect(QRectF(s * 0.05, s * 0.15, s * 0.9, s * 0.22), 4, 4);
        break;
    case PageSettings:
        p.setPen(QPen(QColor(90, 90, 90), s / 8.0));
        for (int i = 0; i < 8; ++i) {
            p.save();
            p.translate(s / 2.0, s / 2.0);
            // save() and restore() undo each turn, so the angle counts from zero: tooth 3 lies at
            // 135 degrees.
            p.rotate(i * 45);
            p.drawLine(QPointF(0, s * 0.25), QPointF(0, s * 0.42));
            p.restore();
        }
        p.setBrush(QColor(160, 160, 160));
        // The outline still uses the s / 8 pen, so it reaches about 0.30 * s and covers the inner
        // ends of the teeth at 0.25 * s.
        p.drawEllipse(QPointF(s / 2.0, s / 2.0), s * 0.24, s * 0.24);
        break;
    case Tray:
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0, 110, 60));
        p.drawRoundedRect(QRectF(0, 0, s, s), s * 0.2, s * 0.2);
        p.setPen(Qt::white);
        {
            QFont f = p.font();
            f.setBold(true);
            f.setPixelSize(int(s * 0.7));
            p.setFont(f);
        }
        p.drawText(QRectF(0, 0, s, s), Qt::AlignCenter, "V");
        break;
    }
    return pm;
}

QIcon icon(Kind kind)
{
    QIcon i;
    // Each size is painted afresh rather than scaled, so thin lines keep their minimum width.
    for (int s : {16, 24, 32, 48})
        i.addPixmap(pixmap(kind, s));
    return i;
}

} // namespace LauncherIcons
