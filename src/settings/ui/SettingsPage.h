#pragma once
// The "Settings" page: every setting of the console, guarded by the settings
// password, which is asked on every arrival at the page. The controls hold
// the values being edited; Save writes the settings files and then restarts
// the services, Cancel reloads the saved values. Port and speed apply at
// once when the operator changes them; everything else at the moments the
// settings files and their users say.
//
// The page owns no port, socket or file: it reaches them through Hooks (the
// window's serial port and status panels, the trunk grid's filler and saver)
// and SettingsServices (listener, NMS link, Class.dat). Program-made changes
// of the lists (start-up, Cancel) never reopen the port: only the operator's
// own choice (the lists' activated signal) does.

#include "settings/core/ConsoleSettings.h"
#include "settings/core/SettingsFiles.h"
#include "settings/core/SettingsServices.h"

#include <QWidget>
#include <functional>

class Dialogs;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLineEdit;
class QPushButton;
class QTableWidget;
class QToolButton;

class SettingsPage : public QWidget
{
    Q_OBJECT
public:
    struct Hooks {
        Dialogs *dialogs = nullptr;
        QString workDir;                // the settings files by bare name
        SettingsWords *words = nullptr; // the saved words (SettingsWords of the window)
        // Closes the serial port and opens it with these parameters.
        std::function<void(const QString &port, qint32 baud)> reopenPort;
        // Closes the serial port (no port chosen).
        std::function<void()> closePort;
        // The saved line settings for status panels 1, 2, 4 and 5.
        std::function<void(const QString &port, const QString &speed, bool cr, bool lf)>
            lineSettingsSaved;
        // The "Capture File" switch (word 5).
        std::function<bool()> captureOn;
        // The meta-key buttons take their names from the grid again.
        std::function<void()> refreshMetaCaptions;
        // Trunk grid (StringGrid2): fill from Trunk.dat, save to it (empty
        // on success, else the error text).
        std::function<void()> fillTrunkGrid;
        std::function<QString()> saveTrunkGrid;
        // Why the trunk grid cannot be saved as it stands; empty when it can.
        std::function<QString()> checkTrunkGrid;
        SettingsServices services;
    };

    // A group of settings kept in a file of its own (the alarm rules): a
    // button under "Remote Access" shows its panel over the meta-key grid;
    // Save asks it first whether it can be saved (nothing is written when
    // it cannot) and writes it with the other files; Cancel reloads it.
    struct Group {
        QString caption;
        QWidget *panel = nullptr;
        std::function<QString()> refusal; // empty when it can be saved
        std::function<QString()> save;    // empty on success
        std::function<void()> reload;
    };

    explicit SettingsPage(QWidget *parent = nullptr);
    void addGroup(Group group);
    void setHooks(Hooks hooks) { hooks_ = std::move(hooks); }
    // The listener, the NMS link and Class.dat, once they are wired.
    void setServices(SettingsServices services) { hooks_.services = std::move(services); }

    // Arrival at the page: the password check; the page opens on the right
    // password and stays empty on Cancel.
    void PasswordCheck();
    // Leaving the page hides everything the password opened.
    void PageLeft();
    bool unlocked() const;

    // The values the controls show (the words are those last saved); the
    // console's core reads these, handed over at every edit (edited()).
    ConsoleSettings values() const;
    // The controls from the values as read at start-up: the port, and the
    // other line settings only when Setings.ini was there (else the designed
    // states stay). No port is reopened.
    void setValues(const ConsoleSettings &values, bool lineSettingsRead);

    // The ports the "COM Port" list offers, in order.
    void setPorts(const QStringList &ports);
    // Ports offered later join the list's end, each once.
    void addPorts(const QStringList &ports);
    QString chosenPort() const;
    // The operator's choice of a port in the list, as if made by hand.
    void choosePort(const QString &port);
    // The trunk grid (StringGrid2), which the trunk panel fills and saves.
    QTableWidget *trunkGrid() const { return StringGrid2; }

    // The fields that Setings.str holds, from and to the controls.
    RemoteSettings remoteFields() const;
    void setRemoteFields(const RemoteSettings &fields);
    // The controls set back from the words (no port is reopened).
    void setControlsFromWords(const SettingsWords &words);

    // Meta-key grid rows 1..42.
    MetaKeyRecord metaRow(int r) const;
    void setMetaRow(int r, const MetaKeyRecord &record);

    // Trunk-group names (StringGrid3) from and to Class.dat.
    void ButtonClassSetClick();
    QString ButtonClassSetSaveClick();

    QWidget *PanelSetMeta;
    QTableWidget *StringGrid1;
    QCheckBox *CheckBox1, *CheckBox2;
    QComboBox *ComboBox2, *ComboBox1;
    QLineEdit *Edit2;
    QGroupBox *GboxAA;
    QCheckBox *ChBautho;
    QLineEdit *Epass, *EsetPass;
    QPushButton *BrAccess, *Button3, *Button4;
    QWidget *PsetRA;
    QToolButton *Bclose;
    QGroupBox *GBra, *GBtraps;
    QCheckBox *CBoxEnDi, *CBoxTrap;
    QLineEdit *EipAddRA, *EportRA, *EpassRA, *EpassRAviewer, *EipTrap, *EportTrap;
    QGroupBox *GBTrk, *GBTrkGr;
    QTableWidget *StringGrid2, *StringGrid3;

public slots:
    void ComboBox2Change();
    void Button3Click();
    void Button4Click();
    void StringGrid1DblClick(int row, int column);
    void BrAccessClick();
    void BcloseClick();

signals:
    // Row r (1..42) of the meta-key grid changed: what the key sends follows
    // the grid at once.
    void metaRowChanged(int r);
    // A value that the console's core reads was changed on the page (the
    // operator's edit, Cancel, start-up): values() says what it is now.
    void edited();

private:
    QString filePath(const QString &name) const;
    // Why Save must not store the page as it stands (a password that could
    // not be typed back, a cell longer than its field); empty when it may.
    QString saveRefusal() const;
    void showOverGrid(QWidget *panel);

    Hooks hooks_;
    QList<Group> groups_;
};
