#pragma once
// Setings.ini: fifteen unsigned 16-bit little-endian words, nothing else
// (30 bytes). Words 1 to 8 hold the serial line, line-end, time-out,
// automatic-login and line-limit settings; 9 to 15 are reserved and are
// written back exactly as they were read.

#include <QByteArray>
#include <QString>

#include <array>

class SettingsWords
{
public:
    static constexpr int Count = 15;
    static constexpr int FileSize = 2 * Count;

    // Word numbers, 1-based as in the file.
    enum Word {
        Speed = 1,     // index into SpeedList
        Port = 2,      // index into the port list
        SendCr = 3,    // non-zero: "Send CR"
        SendLf = 4,    // non-zero: "Send LF"
        Capture = 5,   // the capture switch when the file was written
        Timeout = 6,   // the operation time-out in seconds
        AutoLogin = 7, // non-zero: automatic login
        LineLimit = 8, // the terminal's line limit; 0 means the default
    };

    // n from 1 to 15; anything else reads 0 and is not written.
    quint16 at(int n) const { return valid(n) ? words_[size_t(n - 1)] : 0; }
    void set(int n, quint16 value)
    {
        if (valid(n))
            words_[size_t(n - 1)] = value;
    }

    QByteArray toBytes() const;
    // Words missing at the end of a short text read as 0.
    static SettingsWords fromBytes(const QByteArray &bytes);

    bool operator==(const SettingsWords &) const = default;

private:
    static bool valid(int n) { return n >= 1 && n <= Count; }
    std::array<quint16, Count> words_{};
};

// The speeds of the speed list, in order; word 1 is an index into it.
inline constexpr std::array<int, 8> SpeedList = {1200,  2400,  4800,  9600,
                                                 14400, 19200, 28800, 38400};

// The terminal's line limit when word 8 is 0.
inline constexpr quint16 DefaultLineLimit = 60000;
// Trimming removes 20 lines at a time, so a smaller limit cannot work; such a
// value (only a hand-edited file holds one) is raised to the smallest limit
// the "Maximal Capture Lines" box accepts.
inline constexpr quint16 SmallestWorkingLineLimit = 20;
inline constexpr quint16 SmallestLineLimit = 100;

// What the words mean for the controls at start-up (and on Cancel).
struct SerialSettings {
    int speedIndex = 0;      // into SpeedList
    int portIndex = -1;      // into the port list; -1 (or out of range): none
    bool sendCr = true;      // "Send CR"
    bool sendLf = false;     // "Send LF"
    int timeoutSeconds = 20; // Edit2 ("Idle TimeOut (sec)") in decimal
    bool autoLogin = false;  // ChBautho
    int lineLimit = DefaultLineLimit;

    bool operator==(const SerialSettings &) const = default;
};

// The controls' designed states, used when Setings.ini is missing.
SerialSettings DesignedSerialSettings(quint16 defaultLineLimit = DefaultLineLimit);

// Words 1 to 8 as those designed states give them (the first speed, the
// first port, "Send CR" on, time-out 20, the default line limit); 9 to 15 are
// 0.
SettingsWords DesignedSettingsWords(quint16 defaultLineLimit = DefaultLineLimit);

// The settings as the words give them. A speed index outside the list falls
// back to the first speed, so the port always gets a baud rate.
SerialSettings SerialSettingsFromWords(const SettingsWords &words);

struct SetingsIniLoad {
    SettingsWords words;
    SerialSettings settings;
    bool found = false;
    // Empty unless the file could not be read whole; the settings above are
    // still usable (the words that could be read, the rest 0; or the designed
    // states when nothing could be read).
    QString error;
};

// Reads Setings.ini. Word 8 is settled on the way: 0 becomes
// defaultLineLimit and a value below 20 becomes 100, and the words returned
// hold the value used, so the next save stores it.
SetingsIniLoad LoadSetingsIni(const QString &path, quint16 defaultLineLimit = DefaultLineLimit);

// Writes the 15 words; empty on success, else the error text.
QString SaveSetingsIni(const QString &path, const SettingsWords &words);
