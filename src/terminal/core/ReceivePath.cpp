#include "terminal/core/ReceivePath.h"

#include <algorithm>
#include <cstring>

namespace
{

constexpr unsigned char BS = 8;
constexpr unsigned char LF = 10;
constexpr unsigned char CR = 13;
constexpr int PromptLength = int(sizeof(ReceivePath::SelectionPrompt)) - 1;
static_assert(PromptLength == 42);

// Bytes that stop a run of ordinary text during assembly.
struct Specials {
    bool table[256] = {};
    constexpr Specials() { table[BS] = table[LF] = table[CR] = true; }
};
constexpr Specials specials;

bool isPrompt(const QByteArray &line)
{
    return line.size() >= PromptLength &&
           std::memcmp(line.constData(), ReceivePath::SelectionPrompt, PromptLength) == 0;
}

} // namespace

ReceivePath::ReceivePath(TerminalScreen &screen, CaptureFiles *files, QObject *parent)
    : QObject(parent), screen_(screen), files_(files), clock_(files ? &files->clock() : nullptr)
{
}

// One reading of the clock serves every line the burst completes: they all
// arrived with it.
ReceivePath::Arrival ReceivePath::arrival()
{
    if (arrival_.ms == LineTimes::None && clock_) {
        const QDateTime now = clock_->now();
        arrival_ = {now.time().msecsSinceStartOfDay(), now.date().toJulianDay()};
    }
    return arrival_;
}

// Held text remembers when each piece came, for the lines it completes on
// replay.
void ReceivePath::holdTime()
{
    const Arrival at = arrival();
    arrival_ = {};
    if (!heldTimes_.empty() && heldTimes_.back().second == at)
        heldTimes_.back().first = captureBuffer_.size();
    else
        heldTimes_.emplace_back(captureBuffer_.size(), at);
}

QString ReceivePath::linesText() const
{
    return QStringLiteral("Lines ") + QString::number(screen_.lineCount());
}

QString ReceivePath::fileText() const
{
    return files_ ? files_->statusText() : QStringLiteral("File Closed");
}

QString ReceivePath::viewText() const
{
    return captureView_ ? QStringLiteral("Capture") : QStringLiteral("Normal");
}

QString ReceivePath::captureHint() const
{
    return captureView_ ? QStringLiteral("Exit Capture") : QStringLiteral("View Capture");
}

void ReceivePath::report(const QString &err)
{
    // One box per failure, not one per chunk: the same failure is reported
    // again only after a capture write has succeeded in between.
    if (err.isEmpty() || err == lastError_)
        return;
    lastError_ = err;
    emit ioError(err);
}

void ReceivePath::trimIfDue()
{
    if (screen_.currentLine() > lineLimit_ && !(operationRunning && operationRunning()))
        screen_.removeFirst(TrimLines); // never the line being assembled
}

// The current line is complete: it moves into the capture output and a new
// empty line becomes current.
void ReceivePath::endLine(Arrival at)
{
    const qint32 ms = at.ms;
    qsizetype captureAt = -1;
    if (files_ && files_->switchOn()) {
        captureAt = captureTimes_.size();
        const QByteArray &done = screen_.line(screen_.currentLine());
        captureOut_.append(done);
        captureOut_.append("\r\n", 2);
        // A line held over midnight is written into the day the capture
        // file is open for; its time belongs to the next day, not there.
        captureTimes_.append(at.day == files_->captureDate().toJulianDay() ? ms : LineTimes::None);
    }
    if (ms != LineTimes::None)
        screenTimes_.add(screen_.removedLines() + quint64(screen_.currentLine()), ms,
                         screen_.removedLines());
    if (lineCompleted && !replaying_) // shares the line's bytes, no copy
        completed_.append(Completed{screen_.line(screen_.currentLine()),
                                    screen_.removedLines() + quint64(screen_.currentLine()),
                                    at,
                                    captureAt,
                                    {}});
    screen_.newLine();
}

void ReceivePath::flushCapture()
{
    if (captureOut_.isEmpty())
        return;
    const QString err = files_->writeCapture(captureOut_, captureTimes_);
    // The lines waiting for delivery learn where they went.
    const qint64 first = err.isEmpty() ? files_->lastWriteFirstLine() : -1;
    for (qsizetype i = unwritten_; i < completed_.size(); ++i) {
        Completed &c = completed_[i];
        if (c.captureAt >= 0 && first >= 0)
            c.captured = CapturePlace{files_->captureDate(), first + c.captureAt};
        c.captureAt = -1;
    }
    unwritten_ = completed_.size();
    captureOut_.resize(0); // keeps the allocation for the next chunk
    captureTimes_.resize(0);
    if (err.isEmpty() && files_->captureOpen())
        lastError_.clear();
    report(err);
}

// The completed lines go to the capture file first, then to the watchers.
void ReceivePath::handOn()
{
    flushCapture();
    deliverCompleted();
    arrival_ = {};
}

void ReceivePath::deliverCompleted()
{
    if (completed_.isEmpty())
        return;
    const auto lines = std::move(completed_);
    completed_.clear();
    unwritten_ = 0;
    for (const Completed &c : lines) {
        delivering_ = c;
        lineCompleted(c.line, c.number);
    }
    delivering_ = {};
}

qint64 ReceivePath::deliveredArrivalMs() const
{
    if (delivering_.at.ms == LineTimes::None)
        return -1;
    if (!(delivering_.at == epochOf_)) {
        epochOf_ = delivering_.at;
        epochMs_ = QDateTime(QDate::fromJulianDay(delivering_.at.day),
                             QTime::fromMSecsSinceStartOfDay(delivering_.at.ms))
                       .toMSecsSinceEpoch();
    }
    return epochMs_;
}

void ReceivePath::SerialPortNG1RxClusterEvent(const QByteArray &chunk)
{
    if (remoteServices)
        remoteServices(chunk);

    if (captureView_) {
        captureBuffer_.append(chunk);
        holdTime();
        assembleHeld(chunk.constData(), chunk.size());
        return;
    }

    if (files_ && files_->switchOn()) {
        // Lines completed before a change of day belong to the old day's file.
        if (!captureOut_.isEmpty() && files_->dateCheckDue())
            flushCapture();
        report(files_->checkDate());
    }

    TerminalScreen::UpdateScope update(screen_);
    trimIfDue();

    const char *p = chunk.constData();
    const qsizetype n = chunk.size();
    if (n > 0 && p[0] == BS) {
        const int keep = int(screen_.line(screen_.currentLine()).size() - n);
        screen_.truncateCurrent(std::max(keep, 0));
    }
    qsizetype runStart = 0;
    for (qsizetype i = 0; i < n; ++i) {
        const unsigned char c = static_cast<unsigned char>(p[i]);
        if (!specials.table[c])
            continue;
        screen_.appendToCurrent(p + runStart, i - runStart);
        runStart = i + 1;
        if (c == LF) {
            if (isPrompt(screen_.line(screen_.currentLine())))
                selectionPromptSeen_ = true;
            endLine(arrival());
        }
    }
    screen_.appendToCurrent(p + runStart, n - runStart);
    if (!flushAtBurstEnd_)
        handOn();
}

void ReceivePath::lineBroken()
{
    const bool lineOpen = !screen_.line(screen_.currentLine()).isEmpty();
    if (captureView_) {
        // Held: the line end joins the held text at the point of the loss.
        if (captureBuffer_.isEmpty() ? lineOpen : !captureBuffer_.endsWith('\n')) {
            captureBuffer_.append('\n');
            holdTime();
            assembleHeld("\n", 1);
        }
        return;
    }
    if (!lineOpen)
        return;
    TerminalScreen::UpdateScope update(screen_);
    endLine(arrival());
    handOn();
}

void ReceivePath::CaptureClick()
{
    if (!captureView_) {
        handOn();
        captureView_ = true;
        heldLine_ = screen_.line(screen_.currentLine());
        heldNumber_ = screen_.removedLines() + quint64(screen_.currentLine());
        emit holdChanged(true);
        return;
    }
    captureView_ = false;
    emit holdChanged(false);
    heldLine_.clear();
    // The watchers had these lines as they arrived.
    replaying_ = true;
    struct Done {
        bool &flag;
        ~Done() { flag = false; }
    } done{replaying_};

    // Replay: no date check and no prompt check; backspace is kept as a
    // character here; the trimming rule applies before each character.
    TerminalScreen::UpdateScope update(screen_);
    const QByteArray buffer = std::move(captureBuffer_);
    captureBuffer_.clear();
    const auto held = std::move(heldTimes_);
    heldTimes_.clear();
    size_t piece = 0;
    const char *p = buffer.constData();
    const qsizetype n = buffer.size();
    qsizetype runStart = 0;
    for (qsizetype i = 0; i < n; ++i) {
        // Trimming leaves the line being assembled alone, so the run of text
        // can still be appended in one piece afterwards. A screen an
        // operation let grow loses 20 lines per character until it is back
        // at the limit.
        trimIfDue();
        const char c = p[i];
        if (c != LF && c != CR)
            continue;
        screen_.appendToCurrent(p + runStart, i - runStart);
        runStart = i + 1;
        if (c == LF) {
            while (piece < held.size() && held[piece].first <= i)
                ++piece;
            endLine(piece < held.size() ? held[piece].second : arrival());
        }
    }
    screen_.appendToCurrent(p + runStart, n - runStart);
    handOn();
}

// Held text is assembled into lines for the watchers as the replay will
// assemble it on the screen (CR dropped, LF ends the line, backspace kept as
// a character), numbered as the screen will number them, so a line is
// matched and timed when it arrives, not when the operator scrolls down.
void ReceivePath::assembleHeld(const char *p, qsizetype n)
{
    if (!lineCompleted)
        return;
    qsizetype runStart = 0;
    for (qsizetype i = 0; i < n; ++i) {
        if (p[i] != LF && p[i] != CR)
            continue;
        heldLine_.append(p + runStart, i - runStart);
        runStart = i + 1;
        if (p[i] == LF) {
            completed_.append(Completed{std::exchange(heldLine_, QByteArray()),
                                        heldNumber_++,
                                        heldTimes_.empty() ? Arrival{} : heldTimes_.back().second,
                                        -1,
                                        {}});
        }
    }
    heldLine_.append(p + runStart, n - runStart);
    if (!flushAtBurstEnd_)
        deliverCompleted();
}

ReceivePath::ScrollAction ReceivePath::scrollRule(int max, int pos, int visibleLines, int code,
                                                  bool captureView)
{
    if (max - pos > visibleLines)
        return captureView ? ScrollAction::None : ScrollAction::EnterHold;
    if (captureView && code == ScrollEndCode)
        return ScrollAction::LeaveHold;
    return ScrollAction::None;
}

void ReceivePath::Memo1VericalScroll(int max, int pos, int visibleLines, int code)
{
    if (scrollRule(max, pos, visibleLines, code, captureView_) != ScrollAction::None)
        CaptureClick();
}

void ReceivePath::CaptureContextPopup(Dialogs &dialogs, bool ntPlatform,
                                      const std::function<void(quint16)> &setWord8)
{
    const int max = ntPlatform ? 60000 : 1000;
    const QString current = QString::number(lineLimit_);
    QString value = current;
    if (!dialogs.inputBox(QStringLiteral("Maximal Capture Lines"),
                          QStringLiteral("Enter number between 100 and ") + QString::number(max),
                          value))
        return;
    bool ok = false;
    const int number = value.trimmed().toInt(&ok, 10);
    if (!ok) {
        dialogs.error(QLatin1Char('\'') + value +
                      QStringLiteral("' is not a valid integer value."));
        return;
    }
    if (number < 100 || number > max) {
        dialogs.information(QStringLiteral("Input value out of range."));
        return;
    }
    if (value == current)
        return;
    if (setWord8)
        setWord8(quint16(number));
    lineLimit_ = number;
    screen_.clear();
}
