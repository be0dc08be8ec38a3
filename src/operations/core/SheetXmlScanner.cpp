/*
 * Turns a stream of XML bytes into start, end and text events for a handler, refusing malformed
 * input on the way. feed() checks the bytes of a piece, appends them to buffer_ and lets scan()
 * report the tokens that are complete; finish() runs scan() once more for the last bytes and then
 * checks that the document element was closed. An incomplete token stays at the front of buffer_,
 * with resumeAt_ and resumeQuote_ telling the next scan() where to go on. Start tags push their
 * qualified names on open_, and end tags must match and pop them. Events are views into buffer_,
 * so a handler has to copy what it keeps, and attribute values and texts are decoded only on
 * request.
 */
#include "operations/core/SheetXmlScanner.h"

#include <array>
#include <cstring>

namespace
{

QByteArrayView localName(QByteArrayView qualified)
{
    // Names are short: a loop beats a library search here.
    for (qsizetype i = 0; i < qualified.size(); ++i)
        if (qualified[i] == ':')
            return qualified.sliced(i + 1);
    return qualified;
}

bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// 1: may start a name, 2: may continue one.
constexpr auto NameClasses = [] {
    std::array<uchar, 256> t{};
    for (int c = 0; c < 256; ++c) {
        const bool start = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
        // 3 sets both bits, so a letter or "_" may start and continue a name, while 2 lets a
        // digit, "-" or "." only continue one. Bytes from 0x80 up stay 0, which holds names to
        // ASCII.
        t[c] = start ? 3 : (c >= '0' && c <= '9') || c == '-' || c == '.' ? 2 : 0;
    }
    return t;
}();

bool isNameStart(char c)
{
    // The cast matters where char is signed: a byte from 0x80 up would otherwise be a negative
    // index.
    return NameClasses[uchar(c)] & 1;
}

bool isNameChar(char c)
{
    return NameClasses[uchar(c)] & 2;
}

// A name of ASCII letters, digits, "_", "-" and ".", starting with a letter
// or "_", with at most one ":" between two such parts.
qsizetype nameLength(QByteArrayView s, int parts = 2)
{
    // Gives the length of the name at the start of s, 0 if none starts there, and -1 if a ":" is
    // misplaced; callers take n <= 0 as invalid. "x:row r" gives 5, ":a" gives 0, "a:" and "a:b:c"
    // give -1. With parts == 1 a single ":" is already too many.
    qsizetype i = 0;
    for (int part = 0; part < parts; ++part) {
        if (i >= s.size() || !isNameStart(s[i]))
            return part == 0 ? 0 : -1;
        while (i < s.size() && isNameChar(s[i]))
            ++i;
        if (i >= s.size() || s[i] != ':' || part == parts - 1)
            break;
        ++i;
    }
    if (i < s.size() && s[i] == ':')
        return -1;
    return i;
}

bool isXmlChar(uint c)
{
    return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) ||
           (c >= 0xE000 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0x10FFFF);
}

// Every "&" starts one of the five predefined entities or a character
// reference to an XML character.
bool referencesValid(QByteArrayView raw)
{
    // Most values and texts are a few bytes without any reference.
    qsizetype i = 0;
    while (i < raw.size() && raw[i] != '&')
        ++i;
    // Without a "&" the loop above has left i at the end and nothing runs here. After a
    // "continue", indexOf gives -1 when no "&" is left, which passes the loop condition, hence the
    // test inside.
    for (; i < raw.size(); i = raw.indexOf('&', i + 1)) {
        if (i < 0)
            break;
        const qsizetype semi = raw.indexOf(';', i);
        // At most 11 characters may stand between "&" and ";". DecodeEntities uses the same bound,
        // so a reference accepted here is not left undecoded there for its length.
        if (semi < 0 || semi - i > 12)
            return false;
        const QByteArrayView ent = raw.sliced(i + 1, semi - i - 1);
        if (ent == "lt" || ent == "gt" || ent == "amp" || ent == "quot" || ent == "apos")
            continue;
        if (ent.size() < 2 || ent[0] != '#')
            return false;
        // Only a small "x" marks a hexadecimal reference: in "&#X41;" the "X" is read as a decimal
        // digit and refused.
        const bool hex = ent[1] == 'x';
        const QByteArrayView digits = ent.sliced(hex ? 2 : 1);
        if (digits.isEmpty())
            return false;
        uint code = 0;
        for (char d : digits) {
            const int v = d >= '0' && d <= '9'          ? d - '0'
                          : hex && d >= 'a' && d <= 'f' ? d - 'a' + 10
                          : hex && d >= 'A' && d <= 'F' ? d - 'A' + 10
                                                        : -1;
            if (v < 0)
                return false;
            code = code * (hex ? 16 : 10) + uint(v);
            // Testing after each digit also keeps the arithmetic in range: code is at most
            // 0x10FFFF before the next step, so the largest result is 0x10FFFFFF, which fits 32
            // bits however many digits follow.
            if (code > 0x10FFFF)
                return false;
        }
        // A number in range may still be no XML character, as in "&#0;" or "&#xD800;".
        if (!isXmlChar(code))
            return false;
    }
    return true;
}

// Line ends as a parser hands them over: CR LF and a lone CR become LF.
QByteArray normalizeLineEnds(QByteArrayView raw)
{
    QByteArray out;
    // The result is at most as long as the input, so one allocation is enough: "a\r\nb\rc" becomes
    // "a\nb\nc".
    out.reserve(raw.size());
    for (qsizetype i = 0; i < raw.size(); ++i) {
        if (raw[i] == '\r') {
            out += '\n';
            if (i + 1 < raw.size() && raw[i + 1] == '\n')
                ++i;
        } else {
            out += raw[i];
        }
    }
    return out;
}

void appendUtf8(QByteArray &out, uint code)
{
    // DecodeEntities is public and may be given text that referencesValid has not seen, so zero,
    // surrogates and values past the Unicode range are dropped here.
    if (code == 0 || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
        return;
    const char32_t c = char32_t(code);
    out += QString::fromUcs4(&c, 1).toUtf8();
}

} // namespace

QByteArray SheetXmlScanner::DecodeEntities(QByteArrayView raw)
{
    if (!raw.contains('&'))
        return raw.toByteArray();
    QByteArray out;
    out.reserve(raw.size());
    for (qsizetype i = 0; i < raw.size(); ++i) {
        const char c = raw[i];
        if (c != '&') {
            out += c;
            continue;
        }
        const qsizetype semi = raw.indexOf(';', i);
        // A "&" without a near ";" is kept as a plain character, and reading goes on right behind
        // it.
        if (semi < 0 || semi - i > 12) {
            out += c;
            continue;
        }
        const QByteArrayView ent = raw.sliced(i + 1, semi - i - 1);
        if (ent == "lt")
            out += '<';
        else if (ent == "gt")
            out += '>';
        else if (ent == "amp")
            out += '&';
        else if (ent == "quot")
            out += '"';
        else if (ent == "apos")
            out += '\'';
        else if (ent.startsWith('#')) {
            bool ok = false;
            const uint code = ent.size() > 1 && (ent[1] == 'x' || ent[1] == 'X')
                                  ? ent.sliced(2).toByteArray().toUInt(&ok, 16)
                                  : ent.sliced(1).toByteArray().toUInt(&ok, 10);
            if (ok)
                appendUtf8(out, code);
        } else {
            // An unknown entity is copied whole, with its "&" and ";".
            out += raw.sliced(i, semi - i + 1);
        }
        // Going on behind the ";" decodes each reference once: "&amp;lt;" gives "&lt;", not "<".
        i = semi;
    }
    return out;
}

QByteArray SheetXmlScanner::Event::attribute(const char *local) const
{
    // Walks the raw attribute text from the left on each call. It relies on startTag having
    // checked the syntax, so its early returns are mostly the end of the list. Prefixes are
    // ignored: of "x:id" and "id" in one tag, the one written first is returned.
    const QByteArrayView want(local);
    qsizetype i = 0;
    const qsizetype n = attrs.size();
    while (i < n) {
        while (i < n && (isBlank(attrs[i]) || attrs[i] == '/'))
            ++i;
        const qsizetype nameStart = i;
        while (i < n && attrs[i] != '=' && !isBlank(attrs[i]))
            ++i;
        const QByteArrayView name = attrs.sliced(nameStart, i - nameStart);
        while (i < n && isBlank(attrs[i]))
            ++i;
        if (i >= n || attrs[i] != '=')
            return {};
        ++i;
        while (i < n && isBlank(attrs[i]))
            ++i;
        if (i >= n || (attrs[i] != '"' && attrs[i] != '\''))
            return {};
        const char quote = attrs[i++];
        const qsizetype valueStart = i;
        while (i < n && attrs[i] != quote)
            ++i;
        const QByteArrayView value = attrs.sliced(valueStart, i - valueStart);
        ++i;
        if (localName(name) != want)
            continue;
        bool plain = true;
        for (char c : value)
            plain = plain && !isBlank(c) && c != '&';
        // The usual short value is returned without a copy. The array points into the scanner's
        // buffer and has no terminating zero of its own.
        if (plain)
            return QByteArray::fromRawData(value.data(), value.size());
        // A parser gives a blank in a value as a space (CR LF as one);
        // character references are taken as they stand.
        QByteArray spaced = normalizeLineEnds(value);
        // Blanks are replaced before the references are decoded: a literal line feed becomes a
        // space, but "&#10;" still yields a line feed.
        for (char &c : spaced)
            if (isBlank(c))
                c = ' ';
        return DecodeEntities(spaced);
    }
    return {};
}

QString SheetXmlScanner::Event::decodedText() const
{
    QByteArray out;
    AppendText(out, *this);
    return QString::fromUtf8(out);
}

void SheetXmlScanner::AppendText(QByteArray &out, const Event &e)
{
    // One pass finds out which work is needed, so that a text without CR or "&" is appended
    // directly from the buffer.
    bool cr = false, reference = false;
    for (char c : e.text) {
        cr = cr || c == '\r';
        reference = reference || c == '&';
    }
    // In a CDATA section "&" is an ordinary character, so only line ends are changed. The
    // temporary array behind the view lives until the end of the statement, after the append.
    if (e.cdata)
        out += cr ? QByteArrayView(normalizeLineEnds(e.text)) : e.text;
    else if (cr)
        out += DecodeEntities(normalizeLineEnds(e.text));
    else if (reference)
        out += DecodeEntities(e.text);
    else
        out += e.text;
}

bool SheetXmlScanner::fail(const QString &why)
{
    // The first reason is kept. The false returned lets callers write "return fail(...)".
    if (error_.isEmpty())
        error_ = why;
    return false;
}

// Every byte is UTF-8 of an XML character. Most of a worksheet is ASCII
// without control characters: eight bytes are looked at together.
bool SheetXmlScanner::checkCharacters(QByteArrayView piece)
{
    const uchar *p = reinterpret_cast<const uchar *>(piece.data());
    const qsizetype n = piece.size();
    qsizetype i = 0;
    while (i < n) {
        // utf8Need_ counts the continuation bytes still due. It is a member because a piece may
        // end in the middle of a character; the next piece then starts in the lower half of this
        // loop.
        if (utf8Need_ == 0) {
            while (i + 8 <= n) {
                quint64 w;
                // memcpy reads the eight bytes at any alignment.
                memcpy(&w, p + i, 8);
                constexpr quint64 ones = 0x0101010101010101ull, highs = 0x8080808080808080ull;
                // No byte with its top bit set and none below 0x20.
                if (((w | ((w - ones * 0x20) & ~w)) & highs) != 0)
                    break;
                i += 8;
            }
            if (i >= n)
                break;
            // One byte is looked at alone, for instance a tab or line feed that stopped the fast
            // loop; after it the fast loop is tried again from the new position.
            const uchar c = p[i++];
            if (c < 0x80) {
                if (c < 0x20 && c != '\t' && c != '\n' && c != '\r')
                    return fail(QStringLiteral("it holds a control character"));
                continue;
            }
            // The lead byte gives the number of bytes to come, its payload bits and the smallest
            // code that needs this length. Continuation bytes in lead position, 0xC0, 0xC1 and
            // everything above 0xF4 fall through to the error.
            if (c >= 0xC2 && c <= 0xDF) {
                utf8Need_ = 1;
                utf8Code_ = c & 0x1F;
                utf8Min_ = 0x80;
            } else if (c >= 0xE0 && c <= 0xEF) {
                utf8Need_ = 2;
                utf8Code_ = c & 0x0F;
                utf8Min_ = 0x800;
            } else if (c >= 0xF0 && c <= 0xF4) {
                utf8Need_ = 3;
                utf8Code_ = c & 0x07;
                utf8Min_ = 0x10000;
            } else {
                return fail(QStringLiteral("it is not UTF-8"));
            }
            continue;
        }
        const uchar c = p[i++];
        if ((c & 0xC0) != 0x80)
            return fail(QStringLiteral("it is not UTF-8"));
        utf8Code_ = (utf8Code_ << 6) | (c & 0x3F);
        // The minimum refuses overlong forms: E0 80 80 gives 0, below 0x800. E2 82 AC gives 0x2,
        // 0x82, then 0x20AC, and passes. Surrogates such as ED A0 80 (0xD800) fail in isXmlChar.
        if (--utf8Need_ == 0 && (utf8Code_ < utf8Min_ || !isXmlChar(utf8Code_)))
            return fail(QStringLiteral("it is not UTF-8 of XML characters"));
    }
    return true;
}

bool SheetXmlScanner::feed(QByteArrayView piece)
{
    if (stopped_ || !error_.isEmpty())
        return false;
    // Checked before it is appended, so scan() can work on bytes and needs no test of the
    // encoding.
    if (!checkCharacters(piece))
        return false;
    buffer_.append(piece);
    return scan(false);
}

bool SheetXmlScanner::finish()
{
    // A stop asked for by the handler is a success, even though the rest of the document was not
    // looked at.
    if (stopped_)
        return true;
    if (!error_.isEmpty())
        return false;
    // A character cut off at the very end would otherwise go unnoticed, since checkCharacters only
    // sees that more bytes are due.
    if (utf8Need_ != 0)
        return fail(QStringLiteral("it is not UTF-8"));
    // The handler may also stop during this last scan, which counts as success; a failure leaves
    // stopped_ false.
    if (!scan(true))
        return stopped_;
    // At the end scan() reports a trailing text too, so what remains is a token without its end,
    // such as "<row".
    for (char c : buffer_)
        if (!isBlank(c))
            return fail(QStringLiteral("the XML ends inside a tag"));
    // rootClosed_ covers the document without any element, where open_ is empty as well.
    if (!open_.empty() || !rootClosed_)
        return fail(QStringLiteral("the XML ends before its elements are closed"));
    return true;
}

// <name attr="value" ...> or <name .../>: the text between "<" and ">".
bool SheetXmlScanner::startTag(QByteArrayView inner, bool &selfClosing, QByteArrayView &qualified)
{
    const qsizetype n = nameLength(inner);
    if (n <= 0)
        return fail(QStringLiteral("a tag has no valid name"));
    qualified = inner.first(n);
    selfClosing = false;
    // Attribute names seen in this tag, for the repeated-attribute check.
    const char *seenAt[16];
    qsizetype seenLength[16];
    int seenCount = 0;
    qsizetype i = n;
    while (i < inner.size()) {
        const qsizetype blanks = i;
        while (i < inner.size() && isBlank(inner[i]))
            ++i;
        if (i == inner.size())
            break;
        if (inner[i] == '/') {
            if (i + 1 != inner.size())
                return fail(QStringLiteral("a tag is malformed"));
            selfClosing = true;
            break;
        }
        // An attribute needs a blank before it: a="1"b="2" is malformed.
        if (i == blanks)
            return fail(QStringLiteral("a tag is malformed"));
        const qsizetype a = nameLength(inner.sliced(i));
        if (a <= 0)
            return fail(QStringLiteral("an attribute has no valid name"));
        const char *name = inner.data() + i;
        for (int k = 0; k < seenCount; ++k)
            if (seenLength[k] == a && memcmp(seenAt[k], name, size_t(a)) == 0)
                return fail(QStringLiteral("an attribute is repeated"));
        if (seenCount == 16)
            return fail(QStringLiteral("a tag has too many attributes"));
        seenAt[seenCount] = name;
        seenLength[seenCount++] = a;
        i += a;
        while (i < inner.size() && isBlank(inner[i]))
            ++i;
        if (i >= inner.size() || inner[i] != '=')
            return fail(QStringLiteral("an attribute has no value"));
        ++i;
        while (i < inner.size() && isBlank(inner[i]))
            ++i;
        if (i >= inner.size() || (inner[i] != '"' && inner[i] != '\''))
            return fail(QStringLiteral("an attribute value is not quoted"));
        const char quote = inner[i++];
        const qsizetype valueStart = i;
        bool reference = false;
        for (; i < inner.size() && inner[i] != quote; ++i) {
            if (inner[i] == '<')
                return fail(QStringLiteral("an attribute value holds \"<\""));
            reference = reference || inner[i] == '&';
        }
        if (i >= inner.size())
            return fail(QStringLiteral("an attribute value is not closed"));
        if (reference && !referencesValid(inner.sliced(valueStart, i - valueStart)))
            return fail(QStringLiteral("an attribute value holds an unknown entity or a stray "
                                       "\"&\""));
        // Steps over the closing quote; the next round then demands a blank, a final "/" or the
        // end.
        ++i;
    }
    return true;
}

bool SheetXmlScanner::endTag(QByteArrayView inner, QByteArrayView &qualified)
{
    const qsizetype n = nameLength(inner);
    if (n <= 0)
        return fail(QStringLiteral("an end tag has no valid name"));
    for (qsizetype i = n; i < inner.size(); ++i)
        if (!isBlank(inner[i]))
            return fail(QStringLiteral("an end tag is malformed"));
    qualified = inner.first(n);
    if (open_.empty())
        return fail(QStringLiteral("an end tag closes no element"));
    // The last byte of open_ is the length of the innermost name. "sheet", 5, "row", 3 is a "row"
    // inside a "sheet"; closing "row" cuts off 4 bytes. The cast keeps lengths above 127 positive.
    const int length = uchar(open_.back());
    // Lengths are compared first, so memcmp reads just the stored name. Prefixes count: "</row>"
    // does not close "<x:row>".
    if (length != qualified.size() ||
        memcmp(open_.data() + open_.size() - 1 - length, qualified.data(), size_t(length)))
        return fail(QStringLiteral("an end tag does not match its element"));
    open_.resize(open_.size() - size_t(length) - 1);
    if (open_.empty())
        rootClosed_ = true;
    return true;
}

// <?xml version="1.0" encoding="UTF-8" standalone="yes"?>, between "<?"
// and "?>": only UTF-8 is read.
bool SheetXmlScanner::declaration(QByteArrayView inner)
{
    // The caller has checked that inner starts with "xml".
    qsizetype i = 3;
    int field = 0;
    static const char *const names[] = {"version", "encoding", "standalone"};
    for (;;) {
        const qsizetype blanks = i;
        while (i < inner.size() && isBlank(inner[i]))
            ++i;
        // field is 0 until the version has been read, so "<?xml?>" is refused.
        if (i == inner.size())
            return field > 0;
        if (i == blanks)
            return false;
        int which = -1;
        // Searching from field on enforces the order and refuses repeats: after the version,
        // "standalone" may follow directly, but "encoding" may not come after it.
        for (int k = field; k < 3 && which < 0; ++k)
            if (inner.sliced(i).startsWith(names[k]))
                which = k;
        if (which < 0 || (field == 0 && which != 0))
            return false;
        i += qstrlen(names[which]);
        while (i < inner.size() && isBlank(inner[i]))
            ++i;
        if (i >= inner.size() || inner[i] != '=')
            return false;
        ++i;
        while (i < inner.size() && isBlank(inner[i]))
            ++i;
        if (i >= inner.size() || (inner[i] != '"' && inner[i] != '\''))
            return false;
        const char quote = inner[i++];
        const qsizetype end = inner.indexOf(quote, i);
        if (end < 0)
            return false;
        const QByteArray value = inner.sliced(i, end - i).toByteArray();
        const bool good = which == 0   ? value == "1.0"
                          : which == 1 ? value.compare("UTF-8", Qt::CaseInsensitive) == 0
                                       : value == "yes" || value == "no";
        if (!good)
            return false;
        i = end + 1;
        field = which + 1;
    }
}

bool SheetXmlScanner::scan(bool atEnd)
{
    // data points into buffer_ for the whole call, and consumed bytes are removed once at the end.
    // A handler must therefore not call feed() on the same scanner, as appending could move the
    // bytes being read.
    const char *data = buffer_.constData();
    const qsizetype size = buffer_.size();
    qsizetype pos = 0;
    // The first token may be the one that was incomplete last time: its
    // bytes scanned then are not scanned again.
    qsizetype resume = resumeAt_;
    char resumeQuote = resumeQuote_;
    // Both are cleared here and set again only where a token turns out to be incomplete. resumeAt_
    // counts from the start of that token, which will be at offset 0 next time.
    resumeAt_ = 0;
    resumeQuote_ = 0;
    auto emitEvent = [&](const Event &e) {
        if (!handler_(e)) {
            stopped_ = true;
            return false;
        }
        return true;
    };
    if (!bomChecked_) {
        // A byte-order mark may open the part.
        const QByteArrayView bom("\xEF\xBB\xBF");
        const QByteArrayView all(data, size);
        // With fewer than three bytes that could still become the mark, the decision waits for the
        // next piece.
        if (!atEnd && size < 3 && bom.startsWith(all))
            return true;
        bomChecked_ = true;
        if (all.startsWith(bom))
            pos = 3;
    }
    while (pos < size) {
        const qsizetype from = pos == 0 ? resume : 0;
        if (data[pos] != '<') {
            const char *lt = static_cast<const char *>(
                memchr(data + pos + from, '<', size_t(size - pos - from)));
            // A text is held back until the "<" behind it arrives. The handler thus gets the run
            // in one event, and a reference or a CR LF split between pieces is whole when it is
            // looked at.
            if (!lt && !atEnd) {
                resumeAt_ = size - pos;
                break;
            }
            started_ = true;
            const qsizetype end = lt ? lt - data : size;
            const QByteArrayView text(data + pos, end - pos);
            if (open_.empty()) {
                for (char c : text)
                    if (!isBlank(c))
                        return fail(QStringLiteral("there is text outside the document element"));
            } else {
                bool reference = false, bracket = false;
                for (char c : text) {
                    reference = reference || c == '&';
                    bracket = bracket || c == ']';
                }
                if (reference && !referencesValid(text))
                    return fail(QStringLiteral("a text holds an unknown entity or a stray \"&\""));
                if (bracket && text.contains("]]>"))
                    return fail(QStringLiteral("a text holds \"]]>\""));
            }
            // Blank text outside the document element is reported as well.
            Event e{Kind::Text, {}, {}, text};
            pos = end;
            if (!emitEvent(e))
                return false;
            continue;
        }
        const QByteArrayView rest(data + pos, size - pos);
        // The byte after "<" decides what kind of token this is.
        if (rest.size() < 2) {
            if (atEnd)
                error_ = QStringLiteral("the XML ends inside a tag");
            break;
        }
        // Taken before started_ changes: an XML declaration is accepted only as the very first
        // token, at most behind a byte-order mark.
        const bool first = !started_;
        qsizetype end = -1;
        if (rest[1] == '!' || rest[1] == '?') {
            if (rest.startsWith("<!--")) {
                // "--" may only end the comment.
                end = rest.indexOf("--", qMax<qsizetype>(4, from - 2));
                // The byte behind "--" must be there before it can be judged.
                if (end < 0 || end + 2 >= rest.size()) {
                    if (atEnd)
                        return fail(QStringLiteral("the XML ends inside a comment"));
                    resumeAt_ = rest.size();
                    break;
                }
                if (rest[end + 2] != '>')
                    return fail(QStringLiteral("a comment holds \"--\""));
                started_ = true;
                pos += end + 3;
                continue;
            }
            if (rest.startsWith("<![CDATA[")) {
                // Two bytes back again, as "]]" may have arrived without its ">". A section still
                // open at the end stays in the buffer, where finish() refuses it.
                end = rest.indexOf("]]>", qMax<qsizetype>(9, from - 2));
                if (end < 0) {
                    resumeAt_ = rest.size();
                    break;
                }
                if (open_.empty())
                    return fail(QStringLiteral("there is text outside the document element"));
                Event e{Kind::Text, {}, {}, rest.sliced(9, end - 9), true};
                pos += end + 3;
                if (!emitEvent(e))
                    return false;
                continue;
            }
            if (rest.startsWith("<?")) {
                // One byte back is enough for the two bytes of "?>".
                end = rest.indexOf("?>", qMax<qsizetype>(2, from - 1));
                if (end < 0) {
                    resumeAt_ = rest.size();
                    break;
                }
                const QByteArrayView inner = rest.sliced(2, end - 2);
                // A target holds no ":".
                const qsizetype n = nameLength(inner, 1);
                if (n <= 0 || (n < inner.size() && !isBlank(inner[n])))
                    return fail(QStringLiteral("a processing instruction is malformed"));
                // Other spellings such as "XML" are caught here too and then refused by the exact
                // comparison.
                if (n == 3 && inner.first(3).toByteArray().toLower() == "xml") {
                    if (!first || inner.first(3) != "xml" || !declaration(inner))
                        return fail(QStringLiteral("the XML declaration is malformed or not "
                                                   "UTF-8"));
                }
                started_ = true;
                pos += end + 2;
                continue;
            }
            if (rest.startsWith("<!")) {
                // A comment or CDATA section whose opening has not all arrived yet.
                if (!atEnd && (QByteArrayView("<!--").startsWith(rest) ||
                               QByteArrayView("<![CDATA[").startsWith(rest)))
                    break;
                error_ = QStringLiteral("a document type declaration is not accepted");
                return false;
            }
        }
        // A tag: its end is the first ">" outside quoted attribute values.
        char quote = pos == 0 ? resumeQuote : 0;
        for (qsizetype i = qMax<qsizetype>(1, from); i < rest.size(); ++i) {
            const char c = rest[i];
            if (quote) {
                if (c == quote)
                    quote = 0;
            } else if (c == '"' || c == '\'') {
                quote = c;
            } else if (c == '>') {
                end = i;
                break;
            }
        }
        if (end < 0) {
            resumeAt_ = rest.size();
            resumeQuote_ = quote;
            break;
        }
        started_ = true;
        QByteArrayView inner = rest.sliced(1, end - 1);
        pos += end + 1;
        QByteArrayView qualified;
        if (inner.startsWith('/')) {
            if (!endTag(inner.sliced(1), qualified))
                return false;
            if (!emitEvent(Event{Kind::End, localName(qualified), {}, {}}))
                return false;
            continue;
        }
        bool selfClosing = false;
        if (!startTag(inner, selfClosing, qualified))
            return false;
        // Tested before this tag can set rootClosed_ itself, or a lone self-closing element would
        // count as the second one.
        if (rootClosed_)
            return fail(QStringLiteral("there is a second document element"));
        // The length must fit the single byte stored behind the name in open_.
        if (qualified.size() > 255)
            return fail(QStringLiteral("a tag name is too long"));
        const QByteArrayView name = localName(qualified);
        const QByteArrayView attrs =
            inner.sliced(qualified.size(), inner.size() - qualified.size() - (selfClosing ? 1 : 0));
        if (!selfClosing) {
            // Tested before the name is added, so open_ may pass the limit by one name and its
            // length byte.
            if (qsizetype(open_.size()) > MaxDepthBytes)
                return fail(QStringLiteral("its elements are nested too deeply"));
            open_.append(qualified.data(), size_t(qualified.size()));
            open_.push_back(char(qualified.size()));
        } else if (open_.empty()) {
            rootClosed_ = true;
        }
        if (!emitEvent(Event{Kind::Start, name, attrs, {}}))
            return false;
        // Both events come from the one tag. If the handler stops at the start, the end is not
        // reported.
        if (selfClosing && !emitEvent(Event{Kind::End, name, {}, {}}))
            return false;
    }
    // Needed for the lone "<" at the end, which sets the error and leaves the loop by "break".
    if (!error_.isEmpty())
        return false;
    // Moves the incomplete token to the front, where resumeAt_ expects it.
    buffer_.remove(0, pos);
    // The limit is on what still waits for its end, so a stream without a closing ">" or "<"
    // cannot grow the buffer without bound.
    if (buffer_.size() > MaxTokenBytes) {
        error_ = QStringLiteral("a tag or text is too long");
        return false;
    }
    return true;
}
