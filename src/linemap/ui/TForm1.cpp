/*
 * Builds the window in code and carries RC text between files and the text box. Opening a file
 * yields byte lines that are decoded into Memo1, and each save starts again from what Memo1 holds
 * at that moment, encoded back into the code page. The cos.dat and text exports finish inside the
 * click handler. The workbook export is handed to exporter_ instead, whose signals move the gauge
 * and lead to workbookFinished(), which ends the busy state. Label1 shows how the latest export
 * stands.
 */
#include "linemap/ui/TForm1.h"

#include "linemap/core/CommandLine.h"
#include "linemap/core/RcLine.h"
#include "linemap/core/ServiceFiles.h"
#include "common/ui/QtDialogs.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFontDatabase>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QStringDecoder>
#include <QStringEncoder>
#include <QTextDocument>
#include <QVBoxLayout>

namespace linemap
{

namespace
{
// Code page of the RC file, the service files and the console.
constexpr const char *kCodePage = "windows-1251";

const QString kWaitExcel = QStringLiteral("Pleace Wait !!! Export Data to Excel File.");
const QString kWaitCosDat = QStringLiteral("Pleace Wait !!! Export Data to cos.dat File.");
const QString kWaitText = QStringLiteral("Pleace Wait !!! Save Data to File.");
const QString kReady = QStringLiteral("Ready !!!");
const QString kExportError = QStringLiteral("Error by export data!!!");
const QString kSaveCaption = QStringLiteral("Choice File Name");
} // namespace

TForm1::TForm1(Dialogs *dialogs, QWidget *parent) : QWidget(parent), dialogs_(dialogs)
{
    // An object passed in stays the caller's and must outlive the window. ownDialogs_ is filled
    // only for the fallback, while the other methods go through dialogs_ in both cases.
    if (!dialogs_) {
        ownDialogs_ = std::make_unique<::QtDialogs>(this);
        dialogs_ = ownDialogs_.get();
    }
    setWindowTitle(QStringLiteral("VEXA tool for generate service files"));
    move(10, 10);
    resize(820, 600);

    // The widgets get a parent here, so Qt deletes them with the window; the raw pointers must not
    // be deleted separately.
    ButtonOpen = new QPushButton(QStringLiteral("Open"), this);
    ButtonOpen->setObjectName(QStringLiteral("ButtonOpen"));
    ButtonSave = new QPushButton(QStringLiteral("Save"), this);
    ButtonSave->setObjectName(QStringLiteral("ButtonSave"));

    RadioGroup1 = new QGroupBox(QStringLiteral("Save Type"), this);
    RadioGroup1->setObjectName(QStringLiteral("RadioGroup1"));
    ExcelFileChoice = new QRadioButton(QStringLiteral("Excel File"), RadioGroup1);
    CosDatFileChoice = new QRadioButton(QStringLiteral("Cos.dat File"), RadioGroup1);
    TextFileChoice = new QRadioButton(QStringLiteral("Text File"), RadioGroup1);
    // Radio buttons with the same parent exclude each other, so with one checked from the start
    // Save has a format on the first click.
    ExcelFileChoice->setChecked(true);
    auto *choices = new QVBoxLayout(RadioGroup1);
    choices->addWidget(ExcelFileChoice);
    choices->addWidget(CosDatFileChoice);
    choices->addWidget(TextFileChoice);

    LECardType = new QLineEdit(QString::fromLatin1(kDefaultCardType), this);
    LECardType->setObjectName(QStringLiteral("LECardType"));
    auto *cardTypeLabel = new QLabel(QStringLiteral("Line Card Type"), this);
    cardTypeLabel->setBuddy(LECardType);

    Label1 = new QLabel(this);
    Label1->setObjectName(QStringLiteral("Label1"));
    QFont bold = Label1->font();
    bold.setBold(true);
    Label1->setFont(bold);

    Gauge1 = new QProgressBar(this);
    Gauge1->setObjectName(QStringLiteral("Gauge1"));
    Gauge1->setRange(0, 100);
    Gauge1->setValue(0);
    Gauge1->hide();

    Memo1 = new QPlainTextEdit(this);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    Memo1->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    Memo1->setLineWrapMode(QPlainTextEdit::NoWrap);
    Memo1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);

    auto *buttons = new QVBoxLayout;
    buttons->addWidget(ButtonOpen);
    buttons->addWidget(ButtonSave);
    buttons->addStretch();
    auto *cardType = new QVBoxLayout;
    cardType->addWidget(cardTypeLabel);
    cardType->addWidget(LECardType);
    cardType->addStretch();
    auto *status = new QVBoxLayout;
    status->addWidget(Label1);
    status->addWidget(Gauge1);
    status->addStretch();
    auto *top = new QHBoxLayout;
    top->addLayout(buttons);
    top->addWidget(RadioGroup1);
    top->addLayout(cardType);
    // The stretch factor gives spare width to the status column, as the one on Memo1 below gives
    // it the spare height.
    top->addLayout(status, 1);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(Memo1, 1);

    connect(ButtonOpen, &QPushButton::clicked, this, &TForm1::ButtonOpenClick);
    connect(ButtonSave, &QPushButton::clicked, this, &TForm1::ButtonSaveClick);
    // QProgressBar ignores a value outside its range, so a percentage above 100 is capped rather
    // than leaving the gauge at its previous position. Naming this as context runs the lambda on
    // the window's thread.
    connect(&exporter_, &WorkbookExport::progress, this,
            [this](int percent) { Gauge1->setValue(std::min(percent, 100)); });
    connect(&exporter_, &WorkbookExport::finished, this, &TForm1::workbookFinished);
}

TForm1::~TForm1() = default;

namespace {

// The text box's text as loaded and edited. toPlainText() would turn no-break
// spaces (byte A0 of the code page) into blanks and so alter the exported file.
QString MemoText(const QPlainTextEdit *memo)
{
    // The raw text marks the end of a paragraph with U+2029 and a break inside one with U+2028.
    // Both become a line feed, the only separator EncodeLines() splits on.
    QString text = memo->document()->toRawText();
    for (QChar &c : text)
        if (c == QChar::ParagraphSeparator || c == QChar::LineSeparator)
            c = QLatin1Char('\n');
    return text;
}

// The text box's lines in the RC file's code page.
QList<QByteArray> EncodeLines(const QString &text)
{
    QStringEncoder encode(kCodePage);
    QList<QByteArray> lines;
    // Splitting an empty string gives one empty line, but an empty box must give none. A final
    // line feed does count: "a" followed by a line feed gives "a" and an empty line.
    if (text.isEmpty())
        return lines;
    const QStringList split = text.split(QLatin1Char('\n'));
    lines.reserve(split.size());
    for (const QString &line : split)
        lines.append(encode(line));
    return lines;
}

} // namespace

QList<QByteArray> TForm1::memoLines() const { return EncodeLines(MemoText(Memo1)); }

void TForm1::setMemoLines(const QList<QByteArray> &lines)
{
    QStringDecoder decode(kCodePage);
    QString text;
    // The line feed goes before each line but the first, so no extra empty line appears at the
    // end: "a" and "b" come back from memoLines() as two lines. A single empty line comes back as
    // none.
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (i)
            text += QLatin1Char('\n');
        text += decode(lines[i]);
    }
    Memo1->setPlainText(text);
}

QByteArray TForm1::cardType() const
{
    // Uses the same code page as memoLines(), so the card type and the lines reach the writers in
    // one encoding.
    QStringEncoder encode(kCodePage);
    return encode(LECardType->text());
}

void TForm1::ButtonOpenClick()
{
    const QString fileName =
        dialogs_->openFile(QStringLiteral("Open VEXA RC file"), QStringLiteral("All files (*)"));
    if (fileName.isEmpty())
        return;
    QList<QByteArray> lines;
    QString error;
    // The file is read into a local list first, so a failed read leaves the text box as it was.
    if (!ReadRcFile(fileName, lines, error)) {
        dialogs_->error(error);
        return;
    }
    setMemoLines(lines);
    Memo1->setFocus();
}

void TForm1::ButtonSaveClick()
{
    // The disabled button stops clicks, but this method is public and can be called directly; the
    // test keeps a second export from starting over a running one.
    if (exporter_.isRunning())
        return;
    if (ExcelFileChoice->isChecked())
        saveExcelFile();
    else if (CosDatFileChoice->isChecked())
        saveCosDatFile();
    else if (TextFileChoice->isChecked())
        saveTextFile();
}

void TForm1::saveExcelFile()
{
    // The writer produces an Office Open XML workbook, so it is offered and
    // named as .xlsx: spreadsheet programs warn about an .xls name.
    const QString fileName = dialogs_->saveFile(
        kSaveCaption, QStringLiteral("Excel files (*.xlsx)"), QStringLiteral("xlsx"));
    if (fileName.isEmpty())
        return;
    // The busy state is set before start(), so that workbookFinished() has a complete state to
    // undo however the export ends.
    Label1->setText(kWaitExcel);
    ButtonOpen->setEnabled(false);
    ButtonSave->setEnabled(false);
    Gauge1->setValue(0);
    Gauge1->show();
    // The text box as it stands now is what gets exported.
    exporter_.start(fileName, [text = MemoText(Memo1), type = cardType()] {
        return WorkbookRows(EncodeLines(text), type);
    });
}

void TForm1::workbookFinished(bool ok, const QString &error)
{
    Label1->setText(ok ? kReady : kExportError);
    Gauge1->hide();
    Gauge1->setValue(0);
    ButtonOpen->setEnabled(true);
    ButtonSave->setEnabled(true);
    // The controls are restored before the error box, which may wait for the user, and the signal
    // comes last so that its listeners find the window usable.
    if (!ok)
        dialogs_->error(error);
    emit exportFinished(ok);
}

void TForm1::saveCosDatFile()
{
    const QString folder = dialogs_->chooseFolder(QStringLiteral("Select Directory"));
    if (folder.isEmpty())
        return;
    Label1->setText(kWaitCosDat);
    // The write below blocks this thread, so pending events are handled first to let the new label
    // appear. Leaving out user input keeps a second click from entering a save while this one is
    // under way.
    QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    QString error;
    if (WriteCosDat(folder, memoLines(), cardType(), error)) {
        Label1->setText(kReady);
    } else {
        Label1->setText(kExportError);
        dialogs_->error(error);
    }
}

void TForm1::saveTextFile()
{
    // Follows the same steps as saveCosDatFile(), but the lines are written without the card type.
    const QString fileName = dialogs_->saveFile(kSaveCaption, QStringLiteral("Text files (*.txt)"),
                                                QStringLiteral("txt"));
    if (fileName.isEmpty())
        return;
    Label1->setText(kWaitText);
    QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    QString error;
    if (WriteCrLfFile(fileName, memoLines(), error)) {
        Label1->setText(kReady);
    } else {
        Label1->setText(kExportError);
        dialogs_->error(error);
    }
}

// The wait blocks the GUI thread, so the window stays open and does not repaint until the export
// is done.
void TForm1::closeEvent(QCloseEvent *event)
{
    // Let a running workbook export complete rather than lose it.
    exporter_.wait();
    event->accept();
}

} // namespace linemap
