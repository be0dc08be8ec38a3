#pragma once
// Runs the simulated exchange (pbxsim) for a test, on a fresh pseudo-terminal.
//
//   PbxSim sim;
//   ASSERT_TRUE(sim.start({"--password", "1234"})) << sim.errorText();
//   link.open(sim.devicePath(), 9600);      // the slave side: /dev/pts/N
//   ...
//   sim.stop();                              // the destructor stops it too
//
// The program is taken from the environment variable PBXSIM (set by the test
// registration), else from ../bin/pbxsim beside the test program. pbxsim prints the device path as
// its first stdout line; later stdout lines are event notes (for example the flood end marker),
// which waitForLine() finds. The helper passes --exit-with-parent, so a test
// that crashes leaves no exchange behind. No event loop is needed: every wait
// blocks on the process for at most the given time.

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>

class PbxSim
{
public:
    PbxSim() = default;
    ~PbxSim();
    PbxSim(const PbxSim &) = delete;
    PbxSim &operator=(const PbxSim &) = delete;

    // Starts pbxsim with the given options and waits (at most timeoutMs) for
    // the device path. False, with errorText() saying why, when the program is
    // missing, fails to start, exits or prints no path in time.
    bool start(const QStringList &options = {}, int timeoutMs = 5000);

    // Ends the program with SIGTERM (SIGKILL after 3 s) and waits for it.
    void stop();

    bool isRunning() const;
    // After stop(): the exit code; -1 when it was killed or crashed.
    int exitCode() const;
    QString devicePath() const { return m_device; }
    QString errorText() const { return m_error; }

    // Waits until a stdout line after the device path contains text; lines
    // read on the way are kept in lines(). False after timeoutMs.
    bool waitForLine(const QByteArray &text, int timeoutMs = 5000);
    QList<QByteArray> lines() const { return m_lines; }

    // What pbxsim wrote on stderr so far (diagnostics).
    QByteArray stderrText();

    // The pbxsim program path: PBXSIM, else ../bin/pbxsim from the test program.
    static QString programPath();

private:
    void readLines();

    QProcess m_process;
    QString m_device;
    QString m_error;
    QByteArray m_partial;
    QList<QByteArray> m_lines;
    QByteArray m_stderr;
};
