#pragma once
// The 42 programmable meta keys. The grid (StringGrid1, rows 1 to 42: name,
// command, CR) is the live store: a click sends what the grid holds at that
// moment, saved or not. Fourteen buttons under the terminal show one page of
// keys (MetaPage 0 to 2, switched by MetaSW); their captions are taken from
// the grid at start-up, on a page switch and when the settings are saved,
// not while the grid is being edited.
//
// A click follows the sender rule (IdleLogin::clearToSend) but does not
// leave the hold; the terminal gets the focus back in every case.

#include "terminal/core/IdleLogin.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <array>
#include <functional>

// One row of the meta-key grid.
struct MetaKeyEntry {
    QByteArray name;    // button caption
    QByteArray command; // sent as it stands
    QByteArray cr;      // "^M": a carriage return follows the command
    bool operator==(const MetaKeyEntry &) const = default;
};

// Geometry of the meta-key row for a given width of the page control: the
// row's width, the step between buttons, and each button's left and width.
struct MetaKeyLayout {
    static constexpr int Buttons = 14;
    static constexpr int FirstLeft = 50;
    int groupWidth = 0;
    int step = 0;
    int buttonWidth = 0;
    std::array<int, Buttons> left{};
};

// The layout that a step of a pixels gives.
MetaKeyLayout MetaKeyLayoutForStep(int a);
// The layout for the page control's width: the row is as wide as the page
// control less 8, then fitted to a whole number of steps.
MetaKeyLayout MetaKeyLayoutForWidth(int pageConWidth);

class MetaKeys : public QObject
{
    Q_OBJECT
public:
    static constexpr int Rows = 42;
    static constexpr int PerPage = MetaKeyLayout::Buttons;
    static constexpr int Pages = Rows / PerPage;

    struct Hooks {
        // SendToPort.
        std::function<void(const QByteArray &)> send;
        // The operation timer (Timer1) is running.
        std::function<bool()> operationRunning;
        // Gives the terminal the keyboard focus.
        std::function<void()> focusTerminal;
    };

    MetaKeys(IdleLogin &login, Hooks hooks, QObject *parent = nullptr);

    // The grid, rows 1 to 42. Rows outside that range read as empty and
    // are not written.
    MetaKeyEntry row(int r) const;
    void setRow(int r, const MetaKeyEntry &entry);
    // Fills rows 1, 2, 3 ... from the list (as MetaKey.ini is read); rows
    // past the list's end keep what they hold.
    void loadRows(const QList<MetaKeyEntry> &entries);

    int MetaPage() const { return metaPage_; }
    // Caption of MetaSW: the page number, "1" to "3".
    QString switchCaption() const { return QString::number(metaPage_ + 1); }
    // Caption of button k (1 to 14) as last taken from the grid.
    QByteArray buttonCaption(int k) const;
    // Grid row that button k stands for on the current page.
    int rowOf(int k) const { return metaPage_ * PerPage + k; }

    // Takes the fourteen captions from the grid again (start-up, settings
    // saved).
    void refreshCaptions();
    // Next page: 0, 1, 2, 0 ...; captions follow.
    void MetaSWClick();
    // Button k (1 to 14) clicked.
    void MetaClick(int k);

signals:
    // MetaSW's caption or the buttons' captions changed.
    void captionsChanged();
    // Row r of the grid was written.
    void rowChanged(int r);

private:
    IdleLogin &login_;
    Hooks hooks_;
    std::array<MetaKeyEntry, Rows + 1> grid_{}; // index 0 unused: rows are 1-based
    std::array<QByteArray, PerPage + 1> captions_{};
    int metaPage_ = 0;
};
