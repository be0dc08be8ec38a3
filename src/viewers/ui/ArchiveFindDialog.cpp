/*
 * Runs a search over the archive files of a range of dates and lists the lines found. The
 * constructor builds and connects the controls; search() turns their values into options, waits
 * for SearchArchive and keeps the answer in result_. Each row carries its index into result_.hits,
 * and a double click uses it to emit openHit, so the rows and result_ must be replaced together.
 * The folder from setProgramFolder is read when a search starts.
 */
#include "viewers/ui/ArchiveFindDialog.h"

#include "common/core/Cp1251.h"

#include <QApplication>
#include <QCheckBox>
#include <QDateEdit>
#include <QElapsedTimer>
#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTreeWidget>

ArchiveFindDialog::ArchiveFindDialog(QWidget *parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Find in Archive"));
    setModal(false);
    resize(760, 480);
    auto *g = new QGridLayout(this);
    g->addWidget(new QLabel(QStringLiteral("Find what:"), this), 0, 0);
    EditText = new QLineEdit(this);
    g->addWidget(EditText, 0, 1, 1, 3);
    CheckMatchCase = new QCheckBox(QStringLiteral("Match case"), this);
    g->addWidget(CheckMatchCase, 0, 4);
    g->addWidget(new QLabel(QStringLiteral("From:"), this), 1, 0);
    DateFrom = new QDateEdit(QDate::currentDate().addMonths(-1), this);
    DateTo = new QDateEdit(QDate::currentDate(), this);
    for (QDateEdit *e : {DateFrom, DateTo}) {
        e->setDisplayFormat(QStringLiteral("dd-MM-yyyy"));
        e->setDateRange(QDate(2000, 1, 1), QDate(2099, 12, 31));
        e->setCalendarPopup(true);
    }
    g->addWidget(DateFrom, 1, 1);
    g->addWidget(new QLabel(QStringLiteral("To:"), this), 1, 2);
    g->addWidget(DateTo, 1, 3);
    // The two radio buttons share a parent, so checking one clears the other.
    RadioCapture = new QRadioButton(QStringLiteral("Capture Files"), this);
    RadioLog = new QRadioButton(QStringLiteral("Log Files"), this);
    RadioCapture->setChecked(true);
    g->addWidget(RadioCapture, 2, 1);
    g->addWidget(RadioLog, 2, 2);
    ButtonSearch = new QPushButton(QStringLiteral("Search"), this);
    ButtonSearch->setDefault(true);
    g->addWidget(ButtonSearch, 1, 4);
    ListHits = new QTreeWidget(this);
    ListHits->setColumnCount(4);
    ListHits->setHeaderLabels({QStringLiteral("Day"), QStringLiteral("Time"),
                               QStringLiteral("Line"), QStringLiteral("Text")});
    ListHits->setRootIsDecorated(false);
    ListHits->setUniformRowHeights(true);
    ListHits->header()->setStretchLastSection(true);
    g->addWidget(ListHits, 3, 0, 1, 5);
    LabelSummary = new QLabel(this);
    g->addWidget(LabelSummary, 4, 0, 1, 5);
    g->setRowStretch(3, 1);

    connect(ButtonSearch, &QPushButton::clicked, this, &ArchiveFindDialog::search);
    connect(ListHits, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem *item) {
        // The index search() stored in column 0, so the hit is found without parsing the shown
        // text.
        const int i = item->data(0, Qt::UserRole).toInt();
        if (i >= 0 && i < result_.hits.size()) {
            const ArchiveHit &h = result_.hits[i];
            // The kind the search ran with, whatever the buttons say now.
            emit openHit(result_.kind, h.date, h.line, h.text);
        }
    });
}

ArchiveKind ArchiveFindDialog::kind() const
{
    return RadioLog->isChecked() ? ArchiveKind::Log : ArchiveKind::Capture;
}

void ArchiveFindDialog::search()
{
    ListHits->clear();
    // With no text the rows are cleared, but result_ keeps the last run's hits and result() still
    // returns them.
    if (EditText->text().isEmpty()) {
        LabelSummary->setText(QStringLiteral("Type the text to find."));
        return;
    }
    ArchiveSearchOptions o;
    o.kind = kind();
    // Dates entered the wrong way round are swapped, so from is never after to.
    o.from = std::min(DateFrom->date(), DateTo->date());
    o.to = std::max(DateFrom->date(), DateTo->date());
    o.text = EncodeCp1251(EditText->text());
    o.matchCase = CheckMatchCase->isChecked();
    LabelSummary->setText(QStringLiteral("Searching..."));
    QApplication::setOverrideCursor(Qt::WaitCursor);
    QElapsedTimer t;
    t.start();
    // The dialog does not respond until this call returns, hence the wait cursor. Every
    // setOverrideCursor needs its own restoreOverrideCursor.
    result_ = SearchArchive(programFolder_, o);
    QApplication::restoreOverrideCursor();
    QList<QTreeWidgetItem *> items;
    // Rows are made without a parent and added in one call, after which the tree owns them. A
    // hit's line counts from 0 and is shown from 1; for a log the first column shows the month
    // without a day.
    for (int i = 0; i < result_.hits.size(); ++i) {
        const ArchiveHit &h = result_.hits[i];
        auto *item = new QTreeWidgetItem(
            {h.date.toString(o.kind == ArchiveKind::Log ? QStringLiteral("MM-yyyy")
                                                        : QStringLiteral("dd-MM-yyyy")),
             h.time, QString::number(h.line + 1), h.text});
        item->setData(0, Qt::UserRole, i);
        items << item;
    }
    ListHits->addTopLevelItems(items);
    // The time is read after the rows are added, so it covers listing as well as searching.
    // 2,500,000 bytes show as 2.5 MB.
    QString summary = QStringLiteral("%1 lines found in %2 files (%3 MB, %4 s)")
                          .arg(result_.matchingLines)
                          .arg(result_.filesRead)
                          .arg(result_.bytesRead / 1e6, 0, 'f', 1)
                          .arg(t.elapsed() / 1000.0, 0, 'f', 2);
    // More lines can match than are kept: 5000 matches with 1000 hits add "the first 1000 are
    // listed".
    if (result_.matchingLines > result_.hits.size())
        summary += QStringLiteral("; the first %1 are listed").arg(result_.hits.size());
    if (!result_.errors.isEmpty())
        summary += QStringLiteral("; not readable: ") + result_.errors.join(QStringLiteral(", "));
    LabelSummary->setText(summary);
}
