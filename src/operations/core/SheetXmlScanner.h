#pragma once
// A small pull scanner for the large parts of a workbook (the worksheet and
// the shared strings), which the batch reads only a few elements of. It is
// fed the part as it inflates, in pieces split anywhere, and reports each
// start tag, end tag and text run; a self-closing tag gives a start and an
// end. Names are local (a "x:" prefix is dropped). Texts and attribute
// values are decoded (the five predefined entities and character
// references) only when asked for. Comments, processing instructions and
// CDATA sections are understood; a document type declaration is refused, so
// no entity of the document is ever expanded.
//
// What is not well-formed XML is refused, never read around: bytes that are
// not UTF-8 or not XML characters, a tag whose name or attributes are
// malformed ("<" inside a value, a repeated attribute), an end tag that does
// not close the open element, an unknown entity, text or a second element
// outside the document element, a document that ends with elements open. A
// strict parser reads what the scanner accepts, with the same elements and
// texts. Names are held to ASCII (the parts of a workbook use no others).
//
// A token longer than MaxTokenBytes (a tag or a text run without end) is an
// error: the scanner never holds more than that beyond one piece.

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <functional>
#include <string>

class SheetXmlScanner
{
public:
    static constexpr qsizetype MaxTokenBytes = 1024 * 1024;
    // The names of the open elements together (a worksheet nests five deep).
    static constexpr qsizetype MaxDepthBytes = 64 * 1024;

    enum class Kind { Start, End, Text };
    struct Event {
        Kind kind;
        QByteArrayView name;  // Start, End: local name
        QByteArrayView attrs; // Start: the raw attribute text
        QByteArrayView text;  // Text: raw, undecoded
        bool cdata = false;   // Text from a CDATA section: not to be decoded

        bool isStart(const char *n) const { return kind == Kind::Start && name == n; }
        bool isEnd(const char *n) const { return kind == Kind::End && name == n; }
        // The attribute's decoded value (local name match); empty if absent.
        // It may share the scanner's buffer: copy it to keep it past the
        // handler's return.
        QByteArray attribute(const char *local) const;
        QString decodedText() const;
    };

    // handler returns false to stop scanning (not an error).
    explicit SheetXmlScanner(std::function<bool(const Event &)> handler)
        : handler_(std::move(handler))
    {
    }

    // False once scanning stopped (handler) or failed (error()).
    bool feed(QByteArrayView piece);
    // At the end of the part: what is left must be blank.
    bool finish();
    QString error() const { return error_; }
    bool stopped() const { return stopped_; }

    // "&amp;" and the like in a text or attribute value, as UTF-8 bytes.
    static QByteArray DecodeEntities(QByteArrayView raw);
    // Appends a text event as a parser reads it: line ends as LF, entities
    // decoded.
    static void AppendText(QByteArray &out, const Event &e);

private:
    bool scan(bool atEnd);
    bool fail(const QString &why);
    bool checkCharacters(QByteArrayView piece);
    bool startTag(QByteArrayView inner, bool &selfClosing, QByteArrayView &qualified);
    bool endTag(QByteArrayView inner, QByteArrayView &qualified);
    bool declaration(QByteArrayView inner);

    std::function<bool(const Event &)> handler_;
    QByteArray buffer_;
    QString error_;
    bool stopped_ = false;
    qsizetype resumeAt_ = 0; // bytes of the incomplete first token already scanned
    char resumeQuote_ = 0;   // the quote open at resumeAt_ inside a tag
    // The open elements' qualified names, each followed by its length.
    std::string open_;
    bool bomChecked_ = false;
    bool started_ = false;    // anything but a byte-order mark seen
    bool rootClosed_ = false; // the document element has ended
    // UTF-8 sequence in progress across pieces.
    int utf8Need_ = 0;
    uint utf8Code_ = 0;
    uint utf8Min_ = 0;
};
