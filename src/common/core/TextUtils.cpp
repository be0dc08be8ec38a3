/*
 * Parses and reshapes short texts: hexadecimal and decimal numbers, IPv4 addresses, ports,
 * separated records, text lines and CSV fields. The routines keep no state between calls, and the
 * number parsers test each byte themselves. DecimalIPv4 leaves all checking to IsIPv4Address and
 * then only does the arithmetic.
 */
#include "common/core/TextUtils.h"

namespace
{

// Reads the digits that end just before end. The caller must already know they are digits;
// IsIPv4Address lets at most three through, so the result stays within 999.
int groupValue(const QByteArray &text, qsizetype end, int digits)
{
    int v = 0;
    for (qsizetype k = end - digits; k < end; ++k)
        v = v * 10 + (text[k] - '0');
    return v;
}

} // namespace

int HexDigitValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

QByteArray HexDigitsOnly(const QByteArray &text)
{
    QByteArray out;
    out.reserve(text.size());
    for (char c : text)
        if (HexDigitValue(c) >= 0)
            out.append(c);
    return out;
}

quint32 HexToInt(const QByteArray &text, bool *ok)
{
    quint64 value = 0;
    bool clean = !text.isEmpty();
    for (char c : text) {
        const int d = HexDigitValue(c);
        if (d < 0) {
            clean = false;
            continue;
        }
        // value fits 32 bits here, so 64 bits hold the product. After an overflow the low 32 bits
        // are kept: "123456789" gives hexadecimal 23456789 with ok false.
        value = value * 16 + quint64(d);
        if (value > 0xFFFFFFFFull) {
            clean = false;
            value &= 0xFFFFFFFFull;
        }
    }
    if (ok)
        *ok = clean;
    return quint32(value);
}

QByteArray TwoDigits(int n)
{
    if (n >= 0 && n < 10)
        return QByteArray("0") + char('0' + n);
    return QByteArray::number(n);
}

bool IsIPv4Address(const QByteArray &text)
{
    if (text.isEmpty())
        return false;
    int digits = 0;
    int dots = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '.') {
            ++dots;
            // A group is judged when its dot arrives; the last group has no dot, so the return
            // statement judges it.
            if (dots > 3 || digits == 0 || groupValue(text, i, digits) > 255)
                return false;
            digits = 0;
        } else if (c >= '0' && c <= '9') {
            if (++digits > 3)
                return false;
        } else {
            return false;
        }
    }
    return dots == 3 && digits > 0 && groupValue(text, text.size(), digits) < 256;
}

std::optional<quint32> DecimalIPv4(const QByteArray &text)
{
    if (!IsIPv4Address(text))
        return std::nullopt;
    quint32 value = 0;
    quint32 group = 0;
    for (char c : text) {
        if (c == '.') {
            value = (value << 8) | group;
            group = 0;
        } else {
            group = group * 10 + quint32(c - '0');
        }
    }
    return (value << 8) | group;
}

std::optional<quint16> DecimalPort(const QByteArray &text)
{
    // Five digits keep value within 99999; leading zeros pass, so "00023" is 23.
    if (text.isEmpty() || text.size() > 5)
        return std::nullopt;
    quint32 value = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return std::nullopt;
        value = value * 10 + quint32(c - '0');
    }
    if (value < 1 || value > 65535)
        return std::nullopt;
    return quint16(value);
}

QByteArray ExtractFields(const QByteArray &text, int first, int number, char sep)
{
    QByteArray result;
    int field = 1;
    for (char c : text) {
        // A separator belongs to the field it closes, so it is appended before field goes up:
        // fields 2 and 3 of "a;b;c;d;" collect as "b;c;" and return as "b;c".
        if (first <= field && field < first + number)
            result.append(c);
        if (c == sep)
            ++field;
        if (field > first + number - 1)
            break;
    }
    // The last wanted field brought its closing separator along; a record
    // whose last field lacks one loses that field's last character instead.
    if (!result.isEmpty())
        result.chop(1);
    return result;
}

QList<QByteArray> TextFileLines(const QByteArray &text)
{
    QList<QByteArray> lines;
    qsizetype pos = 0;
    while (pos < text.size()) {
        qsizetype end = text.indexOf('\n', pos);
        if (end < 0)
            end = text.size();
        QByteArray line = text.mid(pos, end - pos);
        if (line.endsWith('\r'))
            line.chop(1);
        lines << line;
        // Steps over the LF; when there was none, pos passes the size and the loop ends.
        pos = end + 1;
    }
    return lines;
}

QString CsvField(const QString &s)
{
    if (!s.contains(',') && !s.contains('"') && !s.contains('\n') && !s.contains('\r'))
        return s;
    QString q = s;
    q.replace('"', "\"\"");
    return '"' + q + '"';
}
