// How the window behaves during a long workbook export: loads an RC file into
// the text box, clicks Save for a workbook and reports how long the click
// held the window, how often the gauge moved and the longest gap between
// 10 ms timer ticks on the window's thread while the export ran.
//   linemap_window_bench RCFILE OUT.xlsx
#include "ScriptedDialogs.h"
#include "linemap/core/ServiceFiles.h"
#include "linemap/ui/TForm1.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>

#include <cstdio>

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s RCFILE OUT.xlsx\n", argv[0]);
        return 2;
    }
    ScriptedDialogs dialogs; // answers the save dialog with OUT.xlsx
    dialogs.fileAnswers.enqueue(QString::fromLocal8Bit(argv[2]));
    linemap::TForm1 form(&dialogs);
    QList<QByteArray> lines;
    QString error;
    QElapsedTimer clock;
    clock.start();
    if (!linemap::ReadRcFile(QString::fromLocal8Bit(argv[1]), lines, error)) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }
    form.setMemoLines(lines);
    const qint64 loadMs = clock.elapsed();
    form.show();
    app.processEvents();

    qint64 longestGap = 0, clickMs = 0;
    int gaugeMoves = 0, status = 1;
    QElapsedTimer sinceTick;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout,
                     [&] { longestGap = std::max(longestGap, sinceTick.restart()); });
    QObject::connect(form.Gauge1, &QProgressBar::valueChanged, [&] { ++gaugeMoves; });
    QObject::connect(&form, &linemap::TForm1::exportFinished, [&](bool ok) {
        std::printf("window: load %lld ms, click held the window %lld ms, export %lld ms, "
                    "gauge moved %d times, longest gap between 10 ms ticks %lld ms\n",
                    loadMs, clickMs, clock.elapsed(), gaugeMoves, longestGap);
        status = ok ? 0 : 1;
        for (const QString &shown : dialogs.shown)
            if (shown.startsWith("error: "))
                std::fprintf(stderr, "%s\n", qPrintable(shown));
        app.quit();
    });
    QTimer::singleShot(0, [&] {
        clock.restart();
        form.ButtonSave->click();
        clickMs = clock.elapsed();
        sinceTick.start();
        ticker.start(10);
    });
    app.exec();
    return status;
}
