/*
 * Splits XML that arrives in pieces of any size into start, end and text events for a handler.
 * feed appends a piece to the buffer and scan hands out each token that is complete; an unfinished
 * one stays in front of the buffer, with the place where its search stopped, until more bytes
 * come. finish scans once more with the end known and refuses a leftover tag. Events hold views
 * into the buffer, so they are valid only during the handler call. A handler that returns false
 * stops the scan for good, which finish counts as success.
 */
#include "operations/core/SheetXmlScanner.h"

#include <cstring>

namespace
{

// Drops a namespace prefix: "x:row" gives "row", so callers match names whatever prefix the writer
// chose.
QByteArrayView localName(QByteArrayView qualified)
{
    const qsizetype colon = qualified.indexOf(':');
    return colon < 0 ? qualified : qualified.sliced(colon + 1);
}

bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

void appendUtf8(QByteArray &out, uint code)
{
    // Zero, values beyond the Unicode range and lone surrogates are no characters to encode; such
    // a reference vanishes from the text.
    if (code == 0 || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
        return;
    const char32_t c = char32_t(code);
    out += QString::fromUcs4(&c, 1).toUtf8();
}

} // namespace

// Works in a single pass, so the result of one entity is not decoded again: "&amp;lt;" becomes
// "&lt;" and not "<".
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
        // An "&" with no ";" within the next 12 bytes is taken as a plain character, and the bytes
        // after it are read normally.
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
            // For "&#x41;" the entity is "#x41"; the digits after the "x" are read as hexadecimal
            // and give 65, the letter A.
            const uint code = ent.size() > 1 && (ent[1] == 'x' || ent[1] == 'X')
                                  ? ent.sliced(2).toByteArray().toUInt(&ok, 16)
                                  : ent.sliced(1).toByteArray().toUInt(&ok, 10);
            if (ok)
                appendUtf8(out, code);
        } else {
            // An entity of any other name stays in the text as written, "&" and ";" included.
            out += raw.sliced(i, semi - i + 1);
        }
        i = semi;
    }
    return out;
}

// Walks the raw attribute text from the left and returns the first match by local name, so "id"
// also finds "r:id". Malformed text ends the search with an empty result, the same as for a
// missing attribute.
QByteArray SheetXmlScanner::Event::attribute(const char *local) const
{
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
        // A value without "&" is returned without copying and still points into the scanner's
        // buffer; a caller that keeps it beyond the event needs a deep copy. A decoded value owns
        // its bytes.
        if (localName(name) == want)
            return value.contains('&') ? DecodeEntities(value)
                                       : QByteArray::fromRawData(value.data(), value.size());
    }
    return {};
}

QString SheetXmlScanner::Event::decodedText() const
{
    // "&" has no special meaning inside a CDATA section, so its text is taken literally.
    return QString::fromUtf8(cdata ? text.toByteArray() : DecodeEntities(text));
}

bool SheetXmlScanner::feed(QByteArrayView piece)
{
    if (stopped_ || !error_.isEmpty())
        return false;
    buffer_.append(piece);
    return scan(false);
}

bool SheetXmlScanner::finish()
{
    if (stopped_)
        return true;
    if (!error_.isEmpty())
        return false;
    if (!scan(true))
        return stopped_;
    // What remains here is a token that was begun but not ended, such as a comment without its
    // "-->".
    for (char c : buffer_)
        if (!isBlank(c)) {
            error_ = QStringLiteral("the XML ends inside a tag");
            return false;
        }
    return true;
}

// resumeAt_ counts from the start of the unfinished token. The consumed bytes are removed at the
// end, so that token begins at position 0 in the next call and the offset still fits.
bool SheetXmlScanner::scan(bool atEnd)
{
    const char *data = buffer_.constData();
    const qsizetype size = buffer_.size();
    qsizetype pos = 0;
    // The first token may be the one that was incomplete last time: its
    // bytes scanned then are not scanned again.
    qsizetype resume = resumeAt_;
    char resumeQuote = resumeQuote_;
    resumeAt_ = 0;
    resumeQuote_ = 0;
    auto emitEvent = [&](const Event &e) {
        if (!handler_(e)) {
            stopped_ = true;
            return false;
        }
        return true;
    };
    while (pos < size) {
        const qsizetype from = pos == 0 ? resume : 0;
        if (data[pos] != '<') {
            const char *lt = static_cast<const char *>(
                memchr(data + pos + from, '<', size_t(size - pos - from)));
            // Text is held back until the next "<" arrives, so an entity or a multi-byte character
            // cut by a piece boundary reaches the handler whole.
            if (!lt && !atEnd) {
                resumeAt_ = size - pos;
                break;
            }
            const qsizetype end = lt ? lt - data : size;
            Event e{Kind::Text, {}, {}, QByteArrayView(data + pos, end - pos)};
            pos = end;
            if (!emitEvent(e))
                return false;
            continue;
        }
        const QByteArrayView rest(data + pos, size - pos);
        if (rest.size() < 2) {
            if (atEnd)
                error_ = QStringLiteral("the XML ends inside a tag");
            break;
        }
        qsizetype end = -1;
        if (rest[1] == '!' || rest[1] == '?') {
            if (rest.startsWith("<!--")) {
                // The search steps back two bytes because the end mark may be split between
                // pieces: after "<!-- a -" the offset is 8, and with "->" added the search from 6
                // finds the mark at 7.
                end = rest.indexOf("-->", qMax<qsizetype>(4, from - 2));
                if (end < 0) {
                    resumeAt_ = rest.size();
                    break;
                }
                pos += end + 3;
                continue;
            }
            if (rest.startsWith("<![CDATA[")) {
                end = rest.indexOf("]]>", qMax<qsizetype>(9, from - 2));
                if (end < 0) {
                    resumeAt_ = rest.size();
                    break;
                }
                Event e{Kind::Text, {}, {}, rest.sliced(9, end - 9), true};
                pos += end + 3;
                if (!emitEvent(e))
                    return false;
                continue;
            }
            if (rest.startsWith("<?")) {
                end = rest.indexOf("?>", qMax<qsizetype>(2, from - 1));
                if (end < 0) {
                    resumeAt_ = rest.size();
                    break;
                }
                pos += end + 2;
                continue;
            }
            if (rest.startsWith("<!")) {
                // A comment or CDATA section whose opening has not all arrived yet.
                if (!atEnd && (QByteArrayView("<!--").startsWith(rest) ||
                               QByteArrayView("<![CDATA[").startsWith(rest)))
                    break;
                // Without such declarations a document cannot define entities of its own.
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
            // The open quote is remembered with the offset. If a piece ends inside a quoted value,
            // a ">" at the start of the next piece is then still part of the value and not the end
            // of the tag.
            resumeQuote_ = quote;
            break;
        }
        QByteArrayView inner = rest.sliced(1, end - 1);
        pos += end + 1;
        if (inner.startsWith('/')) {
            inner = inner.sliced(1);
            qsizetype n = 0;
            while (n < inner.size() && !isBlank(inner[n]))
                ++n;
            if (!emitEvent(Event{Kind::End, localName(inner.first(n)), {}, {}}))
                return false;
            continue;
        }
        const bool selfClosing = inner.endsWith('/');
        if (selfClosing)
            inner.chop(1);
        qsizetype n = 0;
        while (n < inner.size() && !isBlank(inner[n]))
            ++n;
        const QByteArrayView name = localName(inner.first(n));
        if (name.isEmpty()) {
            error_ = QStringLiteral("a tag has no name");
            return false;
        }
        if (!emitEvent(Event{Kind::Start, name, inner.sliced(n), {}}))
            return false;
        // An empty element yields a start and an end event, so the handler needs no separate case
        // for it.
        if (selfClosing && !emitEvent(Event{Kind::End, name, {}, {}}))
            return false;
    }
    if (!error_.isEmpty())
        return false;
    buffer_.remove(0, pos);
    // The limit applies to the unfinished token left over, not to the size of a piece, and keeps
    // the buffer from growing without end when a tag or text never closes.
    if (buffer_.size() > MaxTokenBytes) {
        error_ = QStringLiteral("a tag or text is too long");
        return false;
    }
    return true;
}
