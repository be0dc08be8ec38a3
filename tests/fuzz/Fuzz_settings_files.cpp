// The three settings files' decoders and the password scrambling.
#include "settings/core/SettingsFiles.h"

#include <cstdint>
#include <cstdlib>

// Runs one input through each decoder in turn and aborts when a decoded value changes after being
// encoded and decoded again, or outgrows its field's capacity.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    const SettingsWords words = SettingsWords::fromBytes(bytes);
    (void)SerialSettingsFromWords(words);
    RemoteSettings fields;
    DecodeSetingsStr(bytes, fields);
    // what is written back reads back the same
    RemoteSettings again;
    DecodeSetingsStr(EncodeSetingsStr(fields), again);
    if (!(again == fields))
        std::abort();
    // The decoder gets a bare pointer and no length, so the bound admits whole records only; a
    // tail shorter than MetaKeyRecordSize is left alone.
    for (qsizetype at = 0; at + MetaKeyRecordSize <= bytes.size(); at += MetaKeyRecordSize) {
        const MetaKeyRecord r = DecodeMetaKeyRecord(bytes.constData() + at);
        if (r.name.size() > MetaKeyNameCapacity || r.command.size() > MetaKeyCommandCapacity ||
            r.cr.size() > MetaKeyCrCapacity)
            std::abort();
    }
    if (bytes.size() <= 255 && UnscrambleText(ScrambleText(bytes)) != bytes)
        std::abort();
    (void)UnscrambleText(bytes);
    return 0;
}
