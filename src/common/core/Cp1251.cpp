/*
 * Converts between code page 1251 bytes and Unicode through one table, built at the first use and
 * read by every later call. Building it tries Qt's decoder and then iconv, and derives the reverse
 * map from the result. Characters missing from the reverse map are encoded as "?".
 */
#include "common/core/Cp1251.h"

#include <QHash>
#include <QStringDecoder>

#include <array>
#include <iconv.h>

namespace
{

struct Cp1251Table {
    std::array<char16_t, 256> toUnicode{};
    QHash<char16_t, uchar> fromUnicode;
    QString converter;

    Cp1251Table()
    {
        // A single-byte code page has no state between bytes, so asking the
        // converter about each byte once gives the whole mapping.
        for (int b = 0; b < 256; ++b)
            toUnicode[b] = char16_t(b);
        // Both fillers overwrite just the bytes they can decode; the others keep the character of
        // their own number set above, and so do all bytes when neither converter is there.
        if (!fillFromQt())
            fillFromIconv();
        // insert() replaces an earlier entry, so counting down lets the lowest byte win if two
        // bytes share a character.
        for (int b = 255; b >= 0; --b)
            fromUnicode.insert(toUnicode[b], uchar(b));
    }

    bool fillFromQt()
    {
        QStringDecoder decoder("windows-1251");
        if (!decoder.isValid())
            return false;
        for (int b = 0; b < 256; ++b) {
            // Clears an error left by the previous byte, which would otherwise make good bytes
            // look undefined.
            decoder.resetState();
            const QString s = decoder(QByteArray(1, char(b)));
            // Bytes the code page leaves undefined keep their Latin-1 control
            // character, so they still come back as the same byte.
            if (s.size() == 1 && !decoder.hasError() && s[0] != QChar::ReplacementCharacter)
                toUnicode[b] = s[0].unicode();
        }
        converter = QStringLiteral("Qt");
        return true;
    }

    void fillFromIconv()
    {
        iconv_t cd = iconv_open("UTF-16LE", "CP1251");
        if (cd == iconv_t(-1)) {
            converter = QStringLiteral("none");
            return;
        }
        for (int b = 0; b < 256; ++b) {
            char in = char(b);
            char out[4] = {};
            char *inp = &in;
            char *outp = out;
            size_t inLeft = 1, outLeft = sizeof out;
            iconv(cd, nullptr, nullptr, nullptr, nullptr);
            // Two of the four bytes left over means exactly one UTF-16 unit was written, low byte
            // first: 0xC0 gives 10 04, which is U+0410. The uchar casts prevent sign extension.
            if (iconv(cd, &inp, &inLeft, &outp, &outLeft) != size_t(-1) && outLeft == 2)
                toUnicode[b] = char16_t(uchar(out[0]) | (uchar(out[1]) << 8));
        }
        iconv_close(cd);
        converter = QStringLiteral("iconv");
    }
};

const Cp1251Table &table()
{
    static const Cp1251Table t;
    return t;
}

} // namespace

QString DecodeCp1251(const QByteArray &bytes)
{
    const Cp1251Table &t = table();
    QString out(bytes.size(), Qt::Uninitialized);
    QChar *d = out.data();
    // char may be signed, so without the cast a byte such as 0xC0 would give a negative index.
    for (qsizetype i = 0; i < bytes.size(); ++i)
        d[i] = QChar(t.toUnicode[uchar(bytes[i])]);
    return out;
}

QByteArray EncodeCp1251(const QString &text)
{
    const Cp1251Table &t = table();
    QByteArray out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        // A surrogate pair becomes a single "?", so the result can be shorter than the text's
        // count of UTF-16 units.
        if (c.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            // Nothing outside the basic plane exists in the code page.
            ++i;
            out.append('?');
            continue;
        }
        const auto it = t.fromUnicode.constFind(c.unicode());
        out.append(it == t.fromUnicode.constEnd() ? '?' : char(*it));
    }
    return out;
}

QString Cp1251ConverterName()
{
    return table().converter;
}
