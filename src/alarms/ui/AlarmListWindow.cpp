#include "alarms/ui/AlarmListWindow.h"
#include "common/core/SaveFile.h"

#include "alarms/core/AlarmWatch.h"
#include "alarms/ui/AlarmIcons.h"
#include "common/core/Clock.h"
#include "common/core/Cp1251.h"
#include "common/core/Dialogs.h"
#include "common/core/TextUtils.h"

#include <QAbstractTableModel>
#include <QApplication>
#include <QClipboard>
#include <QDateEdit>
#include <QElapsedTimer>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QSaveFile>
#include <QSet>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>
#include <limits>

namespace
{

QString timeText(const QTime &t)
{
    return t.isValid() ? t.toString(QStringLiteral("HH:mm:ss")) : QString();
}

// A text field of the CSV file: one a spreadsheet would take for a formula
// (a line from the exchange is outside input) starts with an apostrophe,
// which spreadsheets show as text and do not display.
QString notFormula(const QString &s)
{
    static const QString formulaStarts = QStringLiteral("=+-@\t\r");
    const bool formula = !s.isEmpty() && formulaStarts.contains(s[0]);
    return formula ? QLatin1Char('\'') + s : s;
}

QString csvText(const QString &s)
{
    return CsvField(notFormula(s));
}

// A field copied as tab-separated text: neutralised as in the CSV file (a
// pasted table is read the same way), and quoted when it holds a TAB, a
// quote or a line break, as spreadsheets read a pasted table.
QString copiedField(const QString &text)
{
    const QString s = notFormula(text);
    if (!s.contains(QLatin1Char('\t')) && !s.contains(QLatin1Char('"')) &&
        !s.contains(QLatin1Char('\n')) && !s.contains(QLatin1Char('\r')))
        return s;
    QString q = s;
    q.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + q + QLatin1Char('"');
}

} // namespace

// The rows as the table shows them: a busy day may list tens of thousands
// of alarms, so cells are made only when painted.
class AlarmListModel : public QAbstractTableModel
{
public:
    explicit AlarmListModel(const QList<AlarmListWindow::Row> &rows, QObject *parent)
        : QAbstractTableModel(parent), rows_(rows)
    {
    }
    int rowCount(const QModelIndex &parent = {}) const override
    {
        return parent.isValid() ? 0 : int(rows_.size());
    }
    int columnCount(const QModelIndex &parent = {}) const override
    {
        return parent.isValid() ? 0 : AlarmListWindow::ColumnCount;
    }
    QVariant data(const QModelIndex &index, int role) const override
    {
        if (!index.isValid() || index.row() >= rows_.size())
            return {};
        const AlarmDayRow &d = rows_[rows_.size() - 1 - index.row()].day;
        const bool sev = index.column() == AlarmListWindow::ColSeverity;
        if (role == Qt::BackgroundRole && sev)
            return AlarmIcons::severityColour(d.severity);
        if (role == Qt::ForegroundRole && sev)
            return QColor(Qt::black);
        if (role != Qt::DisplayRole)
            return {};
        return text(d, index.column());
    }
    QVariant headerData(int section, Qt::Orientation o, int role) const override
    {
        if (o != Qt::Horizontal || role != Qt::DisplayRole)
            return {};
        static const char *names[] = {"Time", "Severity", "Line", "Text"};
        return QString::fromLatin1(names[section]);
    }
    static QString text(const AlarmDayRow &d, int column)
    {
        switch (column) {
        case AlarmListWindow::ColTime:
            return timeText(d.time);
        case AlarmListWindow::ColSeverity:
            return AlarmSeverityName(d.severity);
        case AlarmListWindow::ColLine:
            return AlarmDayLineText(d);
        default:
            return DecodeCp1251(d.line);
        }
    }
    void reset()
    {
        beginResetModel();
        endResetModel();
    }
    // The rows are kept oldest first, so a flood's new rows are appended,
    // at a cost that does not grow with the day's alarms; the table shows
    // them at the top.
    void prepend(QList<AlarmListWindow::Row> &rows, QList<AlarmListWindow::Row> &newest)
    {
        beginInsertRows({}, 0, int(newest.size()) - 1);
        rows.append(std::move(newest));
        newest.clear();
        endInsertRows();
    }
    void linesChanged()
    {
        emit dataChanged(index(0, AlarmListWindow::ColLine),
                         index(int(rows_.size()) - 1, AlarmListWindow::ColLine));
    }

private:
    const QList<AlarmListWindow::Row> &rows_;
};

AlarmListWindow::AlarmListWindow(AlarmWatch &watch, const Clock &clock, QWidget *mainWindow)
    : SecondaryWindow(QStringLiteral("Alarms"), mainWindow), watch_(watch), clock_(clock)
{
    setOpensMaximized(false);
    DateAlarms = new QDateEdit(this);
    DateAlarms->setDisplayFormat(QStringLiteral("dd-MM-yyyy"));
    DateAlarms->setCalendarPopup(true);
    DateAlarms->setDateRange(QDate(2000, 1, 1), QDate(2099, 12, 31));
    ButtonShow = new QPushButton("Show", this);
    ButtonAck = new QPushButton("Acknowledge all", this);
    ButtonCopy = new QPushButton("Copy", this);
    ButtonCsv = new QPushButton("Save as CSV", this);
    LabelAlarms = new QLabel(this);
    model_ = new AlarmListModel(rows_, this);
    GridList = new QTableView(this);
    GridList->setModel(model_);
    GridList->setEditTriggers(QAbstractItemView::NoEditTriggers);
    GridList->setSelectionBehavior(QAbstractItemView::SelectRows);
    GridList->verticalHeader()->hide();
    GridList->verticalHeader()->setDefaultSectionSize(20);
    GridList->horizontalHeader()->setSectionResizeMode(ColText, QHeaderView::Stretch);
    GridList->setColumnWidth(ColTime, 80);
    GridList->setColumnWidth(ColSeverity, 80);
    GridList->setColumnWidth(ColLine, 70);
    GridList->setFont(QFont(QStringLiteral("DejaVu Sans Mono")));

    auto *top = new QHBoxLayout;
    top->addWidget(new QLabel("Day", this));
    top->addWidget(DateAlarms);
    top->addWidget(ButtonShow);
    top->addSpacing(20);
    top->addWidget(ButtonAck);
    top->addWidget(ButtonCopy);
    top->addWidget(ButtonCsv);
    top->addStretch(1);
    auto *l = new QVBoxLayout(this);
    l->addLayout(top);
    l->addWidget(LabelAlarms);
    l->addWidget(GridList, 1);
    resize(1000, 560);

    connect(ButtonShow, &QPushButton::clicked, this, &AlarmListWindow::ButtonShowClick);
    connect(ButtonAck, &QPushButton::clicked, this, &AlarmListWindow::ButtonAckClick);
    connect(ButtonCopy, &QPushButton::clicked, this, &AlarmListWindow::ButtonCopyClick);
    connect(ButtonCsv, &QPushButton::clicked, this, &AlarmListWindow::ButtonCsvClick);
    connect(GridList, &QTableView::doubleClicked, this,
            [this](const QModelIndex &i) { GridListDblClick(i.row()); });
    connect(&watch_, &AlarmWatch::alarmRaised, this, &AlarmListWindow::alarmRaised);
    pendingTimer_ = new QTimer(this);
    pendingTimer_->setSingleShot(true);
    pendingTimer_->setInterval(250);
    connect(pendingTimer_, &QTimer::timeout, this, &AlarmListWindow::flushPending);
    fillTimer_ = new QTimer(this);
    fillTimer_->setObjectName(QStringLiteral("LineFillTimer"));
    fillTimer_->setSingleShot(true);
    fillTimer_->setInterval(FillMs);
    connect(fillTimer_, &QTimer::timeout, this, &AlarmListWindow::fillLines);
    // A quiet night: the list of today turns to the new day within a minute.
    auto *midnight = new QTimer(this);
    midnight->start(60000);
    connect(midnight, &QTimer::timeout, this, [this] {
        if (followsToday_ && isVisible() && day_.isValid() && clock_.today() > day_)
            showDay(clock_.today());
    });
}

void AlarmListWindow::ButtonShowClick()
{
    showDay(DateAlarms->date());
}

void AlarmListWindow::showDay(const QDate &date)
{
    day_ = date;
    followsToday_ = date == clock_.today();
    DateAlarms->setDate(date);
    pending_.clear(); // they are in the day's record now
    pendingTimer_->stop();
    fillTimer_->stop();
    if (watch_.handlingLine()) {
        // Opened by a notice in the middle of a read: the capture file may
        // already hold the read's later lines, not yet matched nor recorded,
        // which would be listed once from the file and again as they arrive.
        // The day is read once the whole read is handled.
        QTimer::singleShot(0, this, [this, date] {
            if (day_ == date)
                showDay(date);
        });
        return;
    }
    watch_.flushRecords();
    watch_.beginHistoryRead();
    const AlarmDayList list = LoadAlarmDay(programFolder_, date, watch_.historyMatcher());
    watch_.reportHistorySkipped(QStringLiteral("the list of %1").arg(date.toString("dd-MM-yyyy")));
    rows_.clear();
    rows_.reserve(list.rows.size());
    for (auto r = list.rows.crbegin(); r != list.rows.crend(); ++r)
        rows_ << Row{*r, std::nullopt};
    // Today's alarms of this run are still known by their screen lines:
    // the newest entry of a time and text goes with the newest such row.
    if (date == clock_.today()) {
        QList<bool> used(rows_.size(), false);
        const QList<AlarmEntry> &today = watch_.today();
        for (auto e = today.crbegin(); e != today.crend(); ++e) {
            if (e->day() != date)
                continue;
            for (qsizetype i = rows_.size() - 1; i >= 0; --i)
                if (!used[i] &&
                    rows_[i].day.time == QTime(e->time.time().hour(), e->time.time().minute(),
                                               e->time.time().second()) &&
                    rows_[i].day.line == e->line) {
                    used[i] = true;
                    rows_[i].screenLine = e->screenLine;
                    break;
                }
        }
    }
    model_->reset();
    captureFound_ = list.captureFound;
    captureFirstLine_ = list.captureFirstLine;
    filesBefore_ = list.filesBefore;
    showCount();
    if (!list.error.isEmpty())
        dialogs().error(list.error);
}

void AlarmListWindow::showCount()
{
    QString state = QStringLiteral("%1 %2 on %3")
                        .arg(rows_.size())
                        .arg(rows_.size() == 1 ? QStringLiteral("alarm") : QStringLiteral("alarms"))
                        .arg(day_.toString("dd-MM-yyyy"));
    if (!captureFound_)
        state += QStringLiteral(" (no capture file for that day)");
    LabelAlarms->setText(state);
}

QString AlarmListWindow::cellText(int row, int column)
{
    flushPending();
    return row >= 0 && row < rows_.size() ? AlarmListModel::text(at(row).day, column) : QString();
}

void AlarmListWindow::alarmRaised(const AlarmEntry &e)
{
    // A list left open on today follows midnight: the new day's first
    // alarm shows the new day (read from its record, this alarm included).
    if (followsToday_ && day_.isValid() && e.day() > day_) {
        showDay(e.day());
        return;
    }
    if (!day_.isValid() || e.day() != day_)
        return;
    const QTime t = e.time.time();
    // Whether the line goes to the capture file is the switch's now, as
    // the watch records it. A line written to the day's file has its line
    // there at once; one held on the screen or written to another day's
    // file is looked for in the file.
    const bool known = e.captureLine >= 0 && e.captureDay == day_ && captureFirstLine_ >= 0 &&
                       captureFirstLine_ + e.captureLine <= std::numeric_limits<int>::max();
    Row row{AlarmDayRow{QTime(t.hour(), t.minute(), t.second()), e.severity, e.line,
                        known ? int(captureFirstLine_ + e.captureLine) : -1,
                        !watch_.captureOn || watch_.captureOn()},
            e.screenLine};
    pending_.append(row);
    if (!pendingTimer_->isActive())
        pendingTimer_->start();
    // A second after the first alarm without its line, however many follow
    // (a steady stream of faults would otherwise keep every line blank).
    if (!known && row.day.captured && !fillTimer_->isActive())
        fillTimer_->start(FillMs);
}

void AlarmListWindow::flushPending()
{
    pendingTimer_->stop();
    if (pending_.isEmpty())
        return;
    // A live line is counted from where the console's file began in the day
    // as it was read: a file joined before it since (a copy of the day kept
    // meanwhile) moves every line, so the day is read again.
    if (std::any_of(pending_.begin(), pending_.end(),
                    [](const Row &r) { return r.day.archiveLine >= 0; }) &&
        AlarmDayFilesBefore(programFolder_, day_) != filesBefore_) {
        showDay(day_);
        return;
    }
    model_->prepend(rows_, pending_);
    showCount();
}

void AlarmListWindow::fillLines()
{
    flushPending();
    fillTimer_->stop();
    if (day_ != clock_.today())
        return;
    if (std::none_of(rows_.begin(), rows_.end(), [](const Row &r) {
            return r.screenLine && r.day.captured && r.day.archiveLine < 0;
        }))
        return;
    watch_.flushRecords();
    QElapsedTimer took;
    took.start();
    watch_.beginHistoryRead();
    const AlarmDayList list = LoadAlarmDay(programFolder_, day_, watch_.historyMatcher());
    watch_.reportHistorySkipped(QStringLiteral("the list of %1").arg(day_.toString("dd-MM-yyyy")));
    // Reading a busy day again costs: the next time waits twenty times as
    // long as this one took, so it never takes more than a twentieth; and
    // twice as long as the last wait when this one found nothing (a line
    // held on the screen for minutes).
    const int wait = fillTimer_->interval();
    // Both newest first: each row without a line takes the next read row of
    // the same time and text that has one no other row has (a newer alarm
    // of the same text in the same second already has its own).
    QSet<int> given;
    for (const Row &r : rows_)
        if (r.day.archiveLine >= 0)
            given.insert(r.day.archiveLine);
    qsizetype from = 0;
    bool changed = false;
    for (auto it = rows_.rbegin(); it != rows_.rend(); ++it) {
        Row &r = *it;
        if (!r.screenLine || r.day.archiveLine >= 0)
            continue;
        for (qsizetype k = from; k < list.rows.size(); ++k) {
            const AlarmDayRow &d = list.rows[k];
            if (d.archiveLine >= 0 && d.time == r.day.time && d.line == r.day.line &&
                !given.contains(d.archiveLine)) {
                r.day.archiveLine = d.archiveLine;
                from = k + 1;
                changed = true;
                break;
            }
        }
    }
    if (changed)
        model_->linesChanged();
    const qint64 next = changed ? std::max<qint64>(FillMs, 20 * took.elapsed())
                                : std::min<qint64>(FillMaxMs, 2 * qint64(wait));
    fillTimer_->setInterval(int(std::max<qint64>(next, 20 * took.elapsed())));
    // A line not yet in the file (the screen still held) is looked for
    // again, so it is never left blank once it is there.
    if (std::any_of(rows_.begin(), rows_.end(), [](const Row &r) {
            return r.screenLine && r.day.captured && r.day.archiveLine < 0;
        }))
        fillTimer_->start();
}

void AlarmListWindow::GridListDblClick(int r)
{
    if (r < 0 || r >= rows_.size())
        return;
    const Row row = at(r);
    if (row.screenLine && hooks_.showInTerminal &&
        hooks_.showInTerminal(*row.screenLine, row.day.line))
        return;
    int line = row.day.archiveLine;
    if (line < 0 && day_ == clock_.today()) {
        // Arrived while the list was open: its line in the capture file is
        // found by reading the day again.
        showDay(day_);
        for (auto x = rows_.crbegin(); x != rows_.crend(); ++x)
            if (x->day.time == row.day.time && x->day.line == row.day.line) {
                line = x->day.archiveLine;
                break;
            }
    }
    if (line < 0) {
        dialogs().information(QStringLiteral("This alarm's line is no longer on the terminal and "
                                             "is not in the day's capture file."));
        return;
    }
    if (hooks_.showInArchive)
        hooks_.showInArchive(day_, line);
}

void AlarmListWindow::ButtonAckClick()
{
    watch_.acknowledgeAll();
}

QList<int> AlarmListWindow::chosenRows() const
{
    QList<int> rows;
    for (const QModelIndex &i : GridList->selectionModel()->selectedRows())
        rows << i.row();
    // The selection model gives rows in no promised order; sorting brings them back to the
    // table's.
    std::sort(rows.begin(), rows.end());
    if (rows.isEmpty())
        for (int r = 0; r < rows_.size(); ++r)
            rows << r;
    return rows;
}

void AlarmListWindow::ButtonCopyClick()
{
    fillLines();
    QStringList lines;
    for (int r : chosenRows()) {
        const AlarmDayRow &d = at(r).day;
        lines << QStringList{timeText(d.time), AlarmSeverityName(d.severity), AlarmDayLineText(d),
                             copiedField(DecodeCp1251(d.line))}
                     .join(QLatin1Char('\t'));
    }
    QApplication::clipboard()->setText(lines.join(QStringLiteral("\r\n")));
}

QByteArray AlarmListWindow::csv(const QList<int> &which)
{
    fillLines();
    // UTF-8 with its byte order mark: a spreadsheet's default import then
    // shows Cyrillic text as it is.
    QByteArray out = "\xef\xbb\xbf"
                     "Date,Time,Severity,Line,Text\r\n";
    const QByteArray date = day_.toString(QStringLiteral("dd-MM-yyyy")).toLatin1();
    QList<int> rows = which;
    if (rows.isEmpty())
        for (int r = 0; r < rows_.size(); ++r)
            rows << r;
    for (int r : rows) {
        const AlarmDayRow &d = at(r).day;
        out += date + ',' + timeText(d.time).toLatin1() + ',' +
               AlarmSeverityName(d.severity).toLatin1() + ',' + AlarmDayLineText(d).toLatin1() +
               ',' + csvText(DecodeCp1251(d.line)).toUtf8() + "\r\n";
    }
    return out;
}

void AlarmListWindow::ButtonCsvClick()
{
    const QString path = dialogs().saveFile(QStringLiteral("Save as CSV"),
                                            QStringLiteral("CSV files (*.csv);;All files (*)"),
                                            QStringLiteral("csv"));
    if (path.isEmpty())
        return;
    const QByteArray bytes = csv();
    QSaveFile f(path);
    if (const QString why = SaveFileBytes(f, bytes); !why.isEmpty())
        dialogs().error(QStringLiteral("Cannot write %1: %2").arg(path, why));
}

void AlarmListWindow::showRaised()
{
    if (!isVisible()) {
        show();
        showDay(clock_.today());
    }
    if (isMinimized())
        showNormal();
    raise();
}

void AlarmListWindow::launchedAgain()
{
    showDay(clock_.today());
}
