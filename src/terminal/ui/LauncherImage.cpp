/*
 * Turns mouse releases into signals: a left release counts only inside the image, a right one
 * anywhere.
 */
#include "terminal/ui/LauncherImage.h"

#include <QMouseEvent>

void LauncherImage::mouseReleaseEvent(QMouseEvent *e)
{
    if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()))
        emit clicked();
    else if (e->button() == Qt::RightButton)
        emit rightClicked(e->globalPosition().toPoint());
    QLabel::mouseReleaseEvent(e);
}
