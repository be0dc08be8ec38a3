#pragma once
#include <QLabel>

// A clickable 32 x 32 image with a hint.
class LauncherImage : public QLabel
{
    Q_OBJECT
public:
    using QLabel::QLabel;
signals:
    void clicked();
    void rightClicked(QPoint globalPos);

protected:
    void mouseReleaseEvent(QMouseEvent *e) override;
};
