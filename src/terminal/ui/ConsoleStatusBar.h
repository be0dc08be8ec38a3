#pragma once
// The main window's status bar: ten fixed panels (lines, port, speed,
// capture file, CR, LF, hold, job state, remote user, progress), the alarm
// panel after them, and a note that says for 20 seconds why something did
// not happen (a send refused, the hold ended). The note stands in the
// window's launcher row (placeNote), which has room for it on any screen;
// in the bar it pushed the fixed panels into each other. Panel 1 shows the line
// watch's state, red while the line is down; the alarm panel the count of
// alarms not acknowledged, in the worst one's colour; after it, from the
// syslog forwarder's first state other than off, how far behind the
// forwarder is, red while its peer is down or stalled. The panels follow the
// console core's signals; panel 0 once per burst, whichever page is shown.

#include <QLabel>
#include <QList>
#include <QWidget>

class ConsoleCore;
class LinkWatch;
class QTimer;

class ConsoleStatusBar : public QWidget
{
    Q_OBJECT
public:
    static constexpr int Height = 20;
    static constexpr int AlarmPanel = 10;
    // The alarm panel widens in steps of this many pixels.
    static constexpr int AlarmPanelStep = 24;
    // Panel 1 grows for its text up to this width.
    static constexpr int PortPanelMaxWidth = 200;

    explicit ConsoleStatusBar(ConsoleCore &core, QWidget *parent = nullptr);

    QString panelText(int index) const;
    void setPanel(int index, const QString &text);
    void setPanelHint(int index, const QString &hint);
    // Panel 0: the screen's lines.
    void refreshLines();
    // Panels 2, 4 and 5 from the settings; panel 1 from the line watch when
    // the port is open, else the port chosen.
    void showLineSettings(bool fromLinkWatch);
    // Panel 1 from the line watch: its state, its hint, red while down, as
    // wide as the device's name needs.
    void showLink(const LinkWatch &watch);
    // The alarm panel's text, and its colour (invalid: none).
    void showAlarms(const QString &text, const QColor &colour);
    // The syslog forwarder's panel (made at its first state other than off).
    void showSyslog();

    QString note() const;
    void showNote(const QString &text);
    void placeNote(const QRect &geometry);

signals:
    void alarmPanelClicked();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // Panel 1: the text in the room it needs (its middle left out past the
    // bound), and the hint (with the whole text when it was shortened).
    void showPort(const QString &text, const QString &hint);

    ConsoleCore &core_;
    QList<QLabel *> panels_;
    QLabel *syslog_ = nullptr;
    QLabel *note_ = nullptr;
    QTimer *noteTimer_ = nullptr;
};
