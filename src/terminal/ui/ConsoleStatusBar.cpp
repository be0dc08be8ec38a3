/*
 * Shows the console's state as a row of framed labels, with a separate note for passing messages.
 * The constructor builds the labels and connects the core's signals; after that the texts follow
 * those signals, mostly through setPanel, while the port, link and syslog displays have functions
 * of their own that also set width, colour or hint. The line count is read back from the receive
 * path, since no signal carries it. A label's index in panels_ is both its panel number and its
 * place in the layout, so the order in which the constructor adds the labels matters.
 */
#include "terminal/ui/ConsoleStatusBar.h"

#include "common/core/Cp1251.h"
#include "console/core/ConsoleCore.h"
#include "operations/core/OperationEngine.h"
#include "remote/core/RemoteServer.h"
#include "syslog/core/SyslogService.h"
#include "terminal/core/CaptureFiles.h"
#include "terminal/core/HoldBound.h"
#include "terminal/core/LinkWatch.h"
#include "terminal/core/ReceivePath.h"
#include "terminal/core/TerminalScreen.h"

#include <QEvent>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QTimer>
#include <algorithm>

namespace
{

struct PanelDesign {
    int width;
    const char *text;
};
// The index is the panel number given to setPanel, so reordering the entries would send texts to
// the wrong labels. The texts stand until a signal or call replaces them. Entry 1's width is also
// the least width showPort gives the port panel.
constexpr PanelDesign Panels[10] = {
    {80, "Lines"}, {70, "Com Port"}, {90, "Speed"},   {160, "File Open"},    {40, "CR"},
    {40, "LF"},    {50, "Capture"},  {100, "Stoped"}, {100, "Disconnected"}, {50, ""}};

} // namespace

ConsoleStatusBar::ConsoleStatusBar(ConsoleCore &core, QWidget *parent)
    : QWidget(parent), core_(core)
{
    auto *sl = new QHBoxLayout(this);
    sl->setContentsMargins(0, 0, 0, 0);
    sl->setSpacing(2);
    for (int i = 0; i < 10; ++i) {
        auto *p = new QLabel(QString::fromLatin1(Panels[i].text), this);
        p->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        p->setFixedWidth(Panels[i].width);
        if (i >= 1 && i <= 8)
            p->setAlignment(Qt::AlignCenter);
        if (i == 1)
            p->setObjectName("PanelPort");
        sl->addWidget(p);
        panels_ << p;
    }
    // A child of the bar's parent, not of the bar, and in no layout: placeNote positions it in the
    // parent's coordinates, and the parent owns it.
    note_ = new QLabel(parent);
    note_->setObjectName("StatusNote");
    noteTimer_ = new QTimer(this);
    noteTimer_->setSingleShot(true);
    noteTimer_->setInterval(20000);
    connect(noteTimer_, &QTimer::timeout, note_, &QLabel::clear);

    // "Alarms N"; a click opens the list.
    auto *alarms = new QLabel(this);
    alarms->setObjectName("PanelAlarms");
    alarms->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    alarms->setFixedWidth(80);
    alarms->setAlignment(Qt::AlignCenter);
    alarms->setToolTip("Alarms not yet acknowledged; a click shows the list");
    alarms->setCursor(Qt::PointingHandCursor);
    alarms->installEventFilter(this);
    sl->addWidget(alarms);
    // Follows the ten designed panels, so its index is 10.
    panels_ << alarms;
    sl->addStretch(1);

    auto *linesTimer = new QTimer(this);
    linesTimer->setSingleShot(true);
    linesTimer->setInterval(50);
    connect(linesTimer, &QTimer::timeout, this, &ConsoleStatusBar::refreshLines);
    // A running timer is left alone, not restarted: changes at 0, 20 and 40 ms give one refresh at
    // 50 ms, and a steady stream of chunks cannot keep putting the refresh off.
    connect(&core.screen(), &TerminalScreen::changed, linesTimer, [linesTimer] {
        if (!linesTimer->isActive())
            linesTimer->start();
    });
    connect(&core.receivePath(), &ReceivePath::holdChanged, this, [this] {
        setPanel(6, core_.receivePath().viewText());
        refreshLines();
    });
    connect(&core.captureFiles(), &CaptureFiles::statusChanged, this,
            [this](const QString &t) { setPanel(3, t); });
    connect(&core, &ConsoleCore::captureSwitchChanged, this,
            [this] { setPanel(3, core_.captureFiles().statusText()); });
    connect(&core, &ConsoleCore::portChosen, this, [this] { showLineSettings(false); });
    // Until a port is chosen, panel 1 keeps saying which device is missing.
    connect(&core, &ConsoleCore::portMissing, this,
            [this](const QString &path, const QString &note) {
                showPort(QFileInfo(path).fileName() + " missing", note);
            });
    connect(&core.linkWatch(), &LinkWatch::stateChanged, this,
            [this] { showLink(core_.linkWatch()); });
    connect(&core.linkWatch(), &LinkWatch::note, this, &ConsoleStatusBar::showNote);
    connect(&core.holdBound(), &HoldBound::ended, this, [this](const QString &why) {
        refreshLines();
        showNote(why);
    });
    connect(&core, &ConsoleCore::statusNote, this, &ConsoleStatusBar::showNote);
    // Panel 7 shows the engine's state, panel 9 how far the job has come,
    // panel 8 the remote user.
    connect(&core.engine(), &OperationEngine::panel7Changed, this,
            [this](const QByteArray &t) { setPanel(7, DecodeCp1251(t)); });
    connect(&core.engine(), &OperationEngine::progressChanged, this,
            [this](const QString &t) { setPanel(9, t); });
    connect(&core.remoteServer(), &RemoteServer::panel8Changed, this,
            [this](const QString &t) { setPanel(8, t); });
    connect(&core.syslog(), &SyslogService::statusChanged, this, &ConsoleStatusBar::showSyslog);
}

void ConsoleStatusBar::refreshLines()
{
    setPanel(0, core_.receivePath().linesText());
}

void ConsoleStatusBar::showLineSettings(bool fromLinkWatch)
{
    const ConsoleSettings &s = core_.settings();
    if (fromLinkWatch) {
        showPort(core_.linkWatch().panelText(), core_.linkWatch().panelHint());
    } else {
        // Device paths are long; the panel shows the device's name, the hint
        // the path.
        showPort(QFileInfo(core_.portName()).fileName(), core_.portName());
    }
    setPanel(2, "Speed " + QString::number(s.baud()));
    setPanel(4, s.serial.sendCr ? "CR" : "No CR");
    setPanel(5, s.serial.sendLf ? "LF" : "No LF");
}

bool ConsoleStatusBar::eventFilter(QObject *watched, QEvent *event)
{
    // value() gives null for an index not yet filled. The filter is installed before the label
    // joins panels_, so an event arriving in between matches nothing instead of reading past the
    // end.
    if (watched == panels_.value(AlarmPanel) && event->type() == QEvent::MouseButtonRelease) {
        auto *me = static_cast<QMouseEvent *>(event);
        // The label that took the press also gets the release when the mouse has moved off it; the
        // rectangle check lets the operator cancel a click that way.
        if (me->button() == Qt::LeftButton &&
            panels_[AlarmPanel]->rect().contains(me->position().toPoint()))
            emit alarmPanelClicked();
    }
    return QWidget::eventFilter(watched, event);
}

QString ConsoleStatusBar::panelText(int index) const
{
    return index >= 0 && index < panels_.size() ? panels_[index]->text() : QString();
}

// The index must be that of an existing panel; unlike panelText, nothing here checks it.
void ConsoleStatusBar::setPanel(int index, const QString &text)
{
    QLabel *p = panels_[index];
    if (p->text() == text)
        return;
    p->setText(text);
    if (index == AlarmPanel) {
        // The designed 80 pixels, wider when a large count (or a rule
        // switched off) needs it: the count is never cut. The width grows
        // in steps, so a count that climbs does not lay out the bar again
        // for every digit's width.
        const int frame = 2 * p->frameWidth() + 2 * p->margin() + 8;
        const int need = p->fontMetrics().horizontalAdvance(text) + frame;
        // Rounds up to a whole number of steps, never below 80: were the step 10, a need of 83
        // would give (83 + 9) / 10 * 10 = 90.
        const int width =
            std::max(80, (need + AlarmPanelStep - 1) / AlarmPanelStep * AlarmPanelStep);
        if (p->minimumWidth() != width || p->maximumWidth() != width)
            p->setFixedWidth(width);
    }
}

void ConsoleStatusBar::setPanelHint(int index, const QString &hint)
{
    // For panel 1 the hint lasts only until the next showPort, which sets its own.
    panels_[index]->setToolTip(hint);
}

void ConsoleStatusBar::showLink(const LinkWatch &watch)
{
    QLabel *p = panels_[1];
    showPort(watch.panelText(), watch.panelHint());
    const LinkWatch::State s = watch.state();
    const bool down = s == LinkWatch::State::Down || s == LinkWatch::State::Lost ||
                      s == LinkWatch::State::Stalled;
    // An empty style sheet brings the normal colour back. showPort leaves the colour alone, so it
    // holds until the next state change.
    p->setStyleSheet(down ? QStringLiteral("color: #c00000") : QString());
    // Replaces a note still on show, which may tell of the line's failure; when no note is
    // showing, the return of the line is not announced.
    if (s == LinkWatch::State::Up && !note_->text().isEmpty())
        showNote(QStringLiteral("The line to the exchange is up"));
}

void ConsoleStatusBar::showPort(const QString &text, const QString &hint)
{
    QLabel *p = panels_[1];
    // The designed 70 pixels, wider when the name and state need it, up to
    // a bound; a longer name loses its middle, and the hint has it whole.
    const int frame = 2 * p->frameWidth() + 2 * p->margin() + 8;
    const int need = p->fontMetrics().horizontalAdvance(text) + frame;
    // With a frame of 10, a text 40 pixels wide needs 50 and gets the designed 70, while one of 75
    // gets 85. Past the upper bound the text is shortened to the width less the frame, so that it
    // still fits inside.
    const int width = qBound(Panels[1].width, need, PortPanelMaxWidth);
    p->setFixedWidth(width);
    const QString shown =
        need > width ? p->fontMetrics().elidedText(text, Qt::ElideMiddle, width - frame) : text;
    setPanel(1, shown);
    // A shortened text is put above the hint unless the hint already contains it, as a device path
    // contains the device's name.
    p->setToolTip(shown == text || hint.contains(text) ? hint : text + QLatin1Char('\n') + hint);
}

void ConsoleStatusBar::showAlarms(const QString &text, const QColor &colour)
{
    setPanel(AlarmPanel, text);
    // An invalid colour means no highlight. The text colour is set along with the background, so
    // it does not depend on the desktop's palette.
    panels_[AlarmPanel]->setStyleSheet(
        colour.isValid() ? QStringLiteral("background-color: %1; color: black").arg(colour.name())
                         : QString());
}

void ConsoleStatusBar::showSyslog()
{
    const SyslogService &syslog = core_.syslog();
    const bool off = syslog.status().state == SyslogStatus::State::Off;
    // The label is made the first time syslog is seen switched on; when switched off later it is
    // hidden and kept for reuse. It is not in panels_, so setPanel and panelText do not reach it.
    if (!syslog_) {
        if (off)
            return;
        syslog_ = new QLabel(this);
        syslog_->setObjectName("PanelSyslog");
        syslog_->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        syslog_->setAlignment(Qt::AlignCenter);
        // Goes right after the alarm panel and before the stretch, which keeps the labels to the
        // left.
        if (auto *l = qobject_cast<QHBoxLayout *>(layout()))
            l->insertWidget(AlarmPanel + 1, syslog_);
    }
    syslog_->setVisible(!off);
    // As wide as its text: the backlog's digits come and go.
    syslog_->setMinimumWidth(syslog_->fontMetrics().horizontalAdvance(syslog.statusText()) + 12);
    syslog_->setText(syslog.statusText());
    syslog_->setToolTip(syslog.statusHint());
    const bool bad = syslog.status().state == SyslogStatus::State::Down ||
                     syslog.status().state == SyslogStatus::State::Stalled;
    syslog_->setStyleSheet(bad ? QStringLiteral("color: #c00000") : QString());
}

QString ConsoleStatusBar::note() const
{
    return note_->text();
}

void ConsoleStatusBar::placeNote(const QRect &geometry)
{
    note_->setGeometry(geometry);
}

void ConsoleStatusBar::showNote(const QString &text)
{
    note_->setText(text);
    // Starting again restarts the 20 seconds: a note shown 15 seconds after another stays its full
    // time, not the 5 seconds left of the first.
    noteTimer_->start();
}
