// --version and --help of the three programs: the project's version, on
// standard output, status 0, before anything else runs (no display, no
// port, no data folder, a console already running or not).
#include <QDir>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace
{

struct ProgramRun {
    int status = -1;
    QString out, err;
};

ProgramRun Start(const QString &program, const QStringList &args, const QString &home)
{
    QProcess p;
    QProcessEnvironment env;
    env.insert("PATH", "/usr/bin:/bin");
    env.insert("HOME", home);
    p.setProcessEnvironment(env);
    p.start(program, args);
    ProgramRun r;
    if (!p.waitForFinished(30000) || p.exitStatus() != QProcess::NormalExit)
        return r;
    r.status = p.exitCode();
    r.out = QString::fromLocal8Bit(p.readAllStandardOutput());
    r.err = QString::fromLocal8Bit(p.readAllStandardError());
    return r;
}

} // namespace

TEST(ProgramVersion, EachProgramAnswersVersionAndHelp)
{
    QTemporaryDir home;
    struct Case {
        QString program, name;
        QStringList helpMentions;
    } cases[] = {
        {VEXAPBX_PROGRAM, "vexapbx", {"--version", "VEXAPBX_PORTS", "XDG_DATA_HOME", "F1"}},
        {LINEMAP_PROGRAM, "linemap", {"--version", "--cos DIR RCFILE"}},
        {PBXSIM_PROGRAM, "pbxsim", {"--version", "--link"}},
    };
    for (const Case &c : cases) {
        for (const char *opt : {"--version", "-V"}) {
            const ProgramRun r = Start(c.program, {opt}, home.path());
            EXPECT_EQ(r.status, 0) << c.name.toStdString() << ' ' << opt << r.err.toStdString();
            EXPECT_EQ(r.out.section('\n', 0, 0), c.name + ' ' + PROJECT_VERSION)
                << c.name.toStdString() << ' ' << opt;
            EXPECT_TRUE(r.err.isEmpty()) << r.err.toStdString();
        }
        const ProgramRun h = Start(c.program, {"--help"}, home.path());
        EXPECT_EQ(h.status, 0) << c.name.toStdString();
        for (const QString &m : c.helpMentions)
            EXPECT_TRUE(h.out.contains(m))
                << c.name.toStdString() << " --help lacks " << m.toStdString();
    }
    // One rule for what none of them knows: a message naming it, status 2.
    for (const Case &c : cases)
        for (const QStringList &args : {QStringList{"--bogus"}, QStringList{"-x", "--help"}}) {
            const ProgramRun r = Start(c.program, args, home.path());
            const std::string what = c.name.toStdString() + ' ' + args.join(' ').toStdString();
            EXPECT_EQ(r.status, 2) << what;
            EXPECT_TRUE(r.out.isEmpty()) << what;
            EXPECT_TRUE(r.err.contains("nknown option")) << what << ": " << r.err.toStdString();
            EXPECT_TRUE(r.err.contains(QString(args.first()).remove('-')))
                << what << ": " << r.err.toStdString();
        }
    // Nothing was written for them: no data folder, no settings.
    EXPECT_TRUE(QDir(home.path()).isEmpty());
}
