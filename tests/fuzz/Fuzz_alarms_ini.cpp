// Alarms.ini and the day's alarm record: any file reads, what a save writes
// reads back the same, and the rules read match any line without harm.
#include "alarms/core/AlarmJournal.h"
#include "alarms/core/AlarmMatcher.h"
#include "alarms/core/AlarmRules.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    const AlarmsDecode d = DecodeAlarmsIni(bytes);
    if (d.rules.size() > AlarmsMaxRules)
        std::abort();
    QByteArray out;
    int bad = 0;
    QString problem;
    if (!EncodeAlarmsIni(d.rules, out, bad, problem))
        std::abort(); // every rule read is one that can be saved
    const AlarmsDecode back = DecodeAlarmsIni(out);
    if (back.rules != d.rules || !back.damagedLines.isEmpty())
        std::abort();
    AlarmMatcher m(d.rules);
    for (const QByteArray &line : bytes.split('\n')) {
        const int r = m.match(line);
        if (r < -1 || r >= d.rules.size())
            std::abort();
    }
    // The alarms not yet acknowledged are some of the day's alarms.
    const qsizetype all = DecodeAlarmJournal(bytes).size();
    const AlarmJournalUnacknowledged u = UnacknowledgedInAlarmJournal(bytes);
    if (u.count < 0 || u.count > all)
        std::abort();
    if (UnacknowledgedInAlarmJournal(bytes + "\r\n" +
                                     EncodeAlarmJournalAcknowledgement(QTime(1, 2, 3)))
            .count != 0)
        std::abort();
    for (const AlarmJournalRecord &r : DecodeAlarmJournal(bytes))
        if (DecodeAlarmJournal(EncodeAlarmJournalRecord(r)).value(0).line != r.line)
            std::abort();
    return 0;
}
