/*
 * Runs the pbxsim program as a child process and collects what it prints. start() takes the first
 * output line as the device path; the lines after it stay in m_lines, where waitForLine() searches
 * them. Output is read only inside these calls, by blocking waits, so no event loop is needed.
 */
#include "PbxSim.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFileInfo>

PbxSim::~PbxSim()
{
    stop();
}

QString PbxSim::programPath()
{
    const QString fromEnvironment = qEnvironmentVariable("PBXSIM");
    if (!fromEnvironment.isEmpty())
        return fromEnvironment;
    // Test programs are built into <build>/tests, programs into <build>/bin.
    if (QCoreApplication::instance())
        return QCoreApplication::applicationDirPath() + "/../bin/pbxsim";
    return {};
}

bool PbxSim::start(const QStringList &options, int timeoutMs)
{
    // Must come before the clearing: stop() still appends the old process's last stderr text.
    stop();
    m_device.clear();
    m_error.clear();
    m_partial.clear();
    m_lines.clear();
    m_stderr.clear();

    const QString program = programPath();
    if (program.isEmpty() || !QFileInfo(program).isExecutable()) {
        m_error = "pbxsim not found: '" + program + "' (set PBXSIM)";
        return false;
    }
    m_process.setProgram(program);
    m_process.setArguments(QStringList{"--exit-with-parent"} + options);
    m_process.start();
    if (!m_process.waitForStarted(timeoutMs)) {
        m_error = "pbxsim did not start: " + m_process.errorString();
        return false;
    }

    QDeadlineTimer deadline(timeoutMs);
    // Ends early when the process dies, instead of waiting out the whole time.
    while (m_lines.isEmpty()) {
        if (m_process.state() != QProcess::Running || deadline.hasExpired()) {
            m_error =
                "pbxsim printed no device path; stderr: " + QString::fromLocal8Bit(stderrText());
            stop();
            return false;
        }
        // Waits in slices of 1 to 100 ms, so the state and the deadline are looked at again soon.
        // The lower bound keeps a used-up deadline from passing 0.
        m_process.waitForReadyRead(
            int(qMax<qint64>(1, qMin<qint64>(100, deadline.remainingTime()))));
        readLines();
    }
    m_device = QString::fromLocal8Bit(m_lines.takeFirst());
    return true;
}

// A read may end in the middle of a line; the rest waits in m_partial until its line feed arrives.
void PbxSim::readLines()
{
    m_partial += m_process.readAllStandardOutput();
    qsizetype end;
    while ((end = m_partial.indexOf('\n')) >= 0) {
        QByteArray line = m_partial.left(end);
        if (line.endsWith('\r'))
            line.chop(1);
        m_lines << line;
        m_partial.remove(0, end + 1);
    }
}

bool PbxSim::waitForLine(const QByteArray &text, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    // Lines already looked at are skipped within this call. Nothing is removed from m_lines, so a
    // later call also finds older lines.
    qsizetype checked = 0;
    for (;;) {
        readLines();
        for (; checked < m_lines.size(); ++checked)
            if (m_lines[checked].contains(text))
                return true;
        if (deadline.hasExpired() || m_process.state() != QProcess::Running)
            return false;
        m_process.waitForReadyRead(
            int(qMax<qint64>(1, qMin<qint64>(100, deadline.remainingTime()))));
    }
}

QByteArray PbxSim::stderrText()
{
    m_stderr += m_process.readAllStandardError();
    return m_stderr;
}

int PbxSim::exitCode() const
{
    return m_process.exitStatus() == QProcess::NormalExit ? m_process.exitCode() : -1;
}

bool PbxSim::isRunning() const
{
    return m_process.state() == QProcess::Running;
}

void PbxSim::stop()
{
    if (m_process.state() == QProcess::NotRunning)
        return;
    m_process.terminate();
    if (!m_process.waitForFinished(3000)) {
        m_process.kill();
        m_process.waitForFinished(3000);
    }
    // Keeps the final diagnostics readable after the end.
    stderrText();
}
