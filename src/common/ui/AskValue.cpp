/*
 * Asks for one value in a fixed-size modal dialog placed by computed geometry instead of Qt
 * layouts. The constructor measures the dialog's font, takes the heights that the prompt and the
 * edit need, hands them to AskValueLayout and puts the resulting rectangles on the widgets.
 * AskValue runs the dialog and copies the text back only after Ok.
 */
#include "common/ui/AskValue.h"

#include <QFontMetrics>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QProxyStyle>
#include <QPushButton>
#include <QScreen>

namespace
{

// Masked entries show "*" for each character whatever the desktop style's
// own password character is.
class StarPasswordStyle : public QProxyStyle
{
public:
    int styleHint(StyleHint hint, const QStyleOption *option, const QWidget *widget,
                  QStyleHintReturn *ret) const override
    {
        if (hint == SH_LineEdit_PasswordCharacter)
            return '*';
        return QProxyStyle::styleHint(hint, option, widget, ret);
    }
};

} // namespace

AverageChar MeasureAverageChar(const QFont &font)
{
    const QFontMetrics fm(font);
    const QString letters = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
    // The letters are measured as one string, so the width is rounded once for the whole run and
    // not letter by letter.
    return AverageCharFromText(fm.horizontalAdvance(letters), fm.height());
}

AskValueDialog::AskValueDialog(const QString &caption, const QString &prompt, bool masked,
                               const QString &value, QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                          Qt::WindowCloseButtonHint),
      prompt_(new QLabel(prompt, this)), edit_(new QLineEdit(this)),
      ok_(new QPushButton(tr("Ok"), this)), cancel_(new QPushButton(tr("Cancel"), this))
{
    setWindowTitle(caption);
    const AverageChar ch = MeasureAverageChar(font());

    prompt_->setWordWrap(true);
    const int promptWidth = AskValuePromptWidth(ch);
    int promptHeight = prompt_->heightForWidth(promptWidth);
    // A negative height means the label cannot derive one from the width; its size hint is used
    // then.
    if (promptHeight < 0)
        promptHeight = prompt_->sizeHint().height();

    QFont editFont(QStringLiteral("MS Sans Serif"));
    // A font sized in pixels reports a point size of -1, so its pixel size is carried over
    // instead.
    if (font().pointSizeF() > 0)
        editFont.setPointSizeF(font().pointSizeF());
    else
        editFont.setPixelSize(font().pixelSize());
    edit_->setFont(editFont);
    edit_->setMaxLength(MaxLength);
    if (masked) {
        // A child created after the edit is deleted after it.
        auto *style = new StarPasswordStyle;
        // setStyle does not take ownership, so the dialog has to own the style.
        style->setParent(this);
        edit_->setStyle(style);
        edit_->setEchoMode(QLineEdit::Password);
    }
    // The length limit is already in force, so a longer value is cut to 255 characters here.
    edit_->setText(value);
    edit_->selectAll();

    // The edit's size hint depends on its font and style, so both must be set before this.
    geometry_ = AskValueLayout(ch, promptHeight, edit_->sizeHint().height());
    prompt_->setGeometry(geometry_.prompt);
    edit_->setGeometry(geometry_.edit);
    ok_->setGeometry(geometry_.ok);
    cancel_->setGeometry(geometry_.cancel);

    ok_->setDefault(true);
    ok_->setAutoDefault(true);
    // With autoDefault off, Enter still presses Ok while Cancel has the focus.
    cancel_->setAutoDefault(false);
    connect(ok_, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);

    setFixedSize(geometry_.clientWidth, geometry_.clientHeight);
    if (const QScreen *screen = QGuiApplication::primaryScreen()) {
        QRect frame(QPoint(), size());
        frame.moveCenter(screen->availableGeometry().center());
        move(frame.topLeft());
    }
    edit_->setFocus();
}

QString AskValueDialog::text() const
{
    return edit_->text();
}

bool AskValue(const QString &caption, const QString &prompt, bool masked, QString &value,
              QWidget *parent)
{
    // On the stack, so the dialog is gone whichever way the call ends.
    AskValueDialog dialog(caption, prompt, masked, value, parent);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    value = dialog.text();
    return true;
}
