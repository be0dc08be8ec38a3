#pragma once
// The value dialog: one prompt, one edit field (masked with "*" for
// passwords, at most 255 characters), Ok (Enter) and Cancel (Escape). Its
// layout is computed from the average character size of its own font (see
// common/core/AskValueLayout.h).

#include "common/core/AskValueLayout.h"

#include <QDialog>

class QFont;
class QLabel;
class QLineEdit;
class QPushButton;

// Average character size of a font: the 52 letters A-Z a-z measured once.
AverageChar MeasureAverageChar(const QFont &font);

class AskValueDialog : public QDialog
{
    Q_OBJECT
public:
    static constexpr int MaxLength = 255;

    AskValueDialog(const QString &caption, const QString &prompt, bool masked, const QString &value,
                   QWidget *parent = nullptr);

    QString text() const;
    QLabel *promptLabel() const { return prompt_; }
    QLineEdit *edit() const { return edit_; }
    QPushButton *okButton() const { return ok_; }
    QPushButton *cancelButton() const { return cancel_; }
    const AskValueGeometry &geometryUsed() const { return geometry_; }

private:
    QLabel *prompt_;
    QLineEdit *edit_;
    QPushButton *ok_;
    QPushButton *cancel_;
    AskValueGeometry geometry_;
};

// Shows the dialog modally. True on Ok, with value set to the typed text;
// otherwise value is left as it was. The dialog never outlives the call.
bool AskValue(const QString &caption, const QString &prompt, bool masked, QString &value,
              QWidget *parent = nullptr);
