// The worksheet scanner against a strict XML parser. The input is a list of
// edits to a small worksheet (delete, insert, replace a byte; the bytes
// that matter to XML first), so most runs give a document close to a real
// one. Whatever the scanner accepts, the strict parser must accept too, with
// the same elements, the same r and t attributes and the same texts; and
// the scanner must give the same events whether the document comes whole
// or in pieces. A refusal by the scanner is always allowed.
#include "operations/core/SheetXmlScanner.h"

#include <QXmlStreamReader>

#include <cstdint>
#include <cstdlib>

namespace
{

const QByteArray Seed =
    "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n"
    "<!-- list --><x:worksheet xmlns:x=\"urn:x\" xmlns=\"urn:y\"><sheetData>"
    "<row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c><c r='B1' t=\"inlineStr\"><is><t>Ext"
    " &amp; &#x41;&#66;</t></is></c></row>\n<row r=\"2\"><c r=\"B2\"><f>A2+1</f><v>1001</v>"
    "</c><x:c r=\"B3\" t=\"str\"><v><![CDATA[10<0>2]]></v></x:c><c r=\"B&#52;\" t=\"s\"/>"
    "<?pi data?></row></sheetData></x:worksheet>\n";

const char Alphabet[] = "<>/\"'=&;!?-[]:# \r\n\tabcrvtx0123456789\x80\xC3\xA9\xEF\xBF\xBE";

// "S name r=.. t=..", "E name", "T text" (adjacent texts joined), as UTF-8
// bytes (a decoder would drop a leading U+FEFF).
using Events = QList<QByteArray>;

void addText(Events &out, const QByteArray &text)
{
    if (!out.isEmpty() && out.last().startsWith("T "))
        out.last() += text;
    else
        out << "T " + text;
}

bool scannerEvents(const QByteArray &doc, qsizetype piece, Events &out)
{
    int depth = 0;
    SheetXmlScanner s([&](const SheetXmlScanner::Event &e) {
        using K = SheetXmlScanner::Kind;
        depth += e.kind == K::Start ? 1 : e.kind == K::End ? -1 : 0;
        // Blanks around the document element are no text of it.
        if (e.kind == K::Text && depth == 0)
            return true;
        if (e.kind == K::Start) {
            out << "S " + e.name.toByteArray() + " r=" + e.attribute("r") +
                       " t=" + e.attribute("t");
        } else if (e.kind == K::End) {
            out << "E " + e.name.toByteArray();
        } else {
            QByteArray text;
            SheetXmlScanner::AppendText(text, e);
            addText(out, text);
        }
        return true;
    });
    for (qsizetype at = 0; at < doc.size(); at += piece)
        if (!s.feed(QByteArrayView(doc).sliced(at, qMin(piece, doc.size() - at))))
            return false;
    return s.finish();
}

QByteArray local(QStringView qualified)
{
    const qsizetype colon = qualified.indexOf(':');
    return (colon < 0 ? qualified : qualified.sliced(colon + 1)).toUtf8();
}

bool strictEvents(const QByteArray &doc, Events &out)
{
    QXmlStreamReader x(doc);
    x.setNamespaceProcessing(false);
    auto attribute = [&](const char *name) {
        for (const QXmlStreamAttribute &a : x.attributes())
            if (local(a.qualifiedName()) == name)
                return a.value().toUtf8();
        return QByteArray();
    };
    while (!x.atEnd()) {
        switch (x.readNext()) {
        case QXmlStreamReader::StartElement:
            out << "S " + local(x.qualifiedName()) + " r=" + attribute("r") +
                       " t=" + attribute("t");
            break;
        case QXmlStreamReader::EndElement:
            out << "E " + local(x.qualifiedName());
            break;
        case QXmlStreamReader::Characters:
            addText(out, x.text().toUtf8());
            break;
        case QXmlStreamReader::EntityReference:
            return false;
        default:
            break;
        }
    }
    return !x.hasError();
}

QByteArray edited(const uint8_t *data, size_t size)
{
    QByteArray doc = Seed;
    if (size == 0)
        return doc;
    // A few edits, each of four bytes: what, where (two bytes), which byte.
    const size_t edits = 1 + data[0] % 3;
    for (size_t e = 0, i = 1; e < edits && i + 4 <= size; ++e, i += 4) {
        const uint8_t op = data[i], arg = data[i + 3];
        const qsizetype at = doc.isEmpty() ? 0 : (data[i + 1] << 8 | data[i + 2]) % doc.size();
        const char byte = arg < 160 ? Alphabet[arg % (sizeof Alphabet - 1)] : char(arg);
        switch (op % 5) {
        case 0:
            doc.remove(at, 1 + op / 5 % 4);
            break;
        case 1:
            doc.insert(at, byte);
            break;
        case 2:
            if (!doc.isEmpty())
                doc[at] = byte;
            break;
        case 3:
            // A span copied elsewhere: tags and texts out of place.
            doc.insert(at, doc.mid((at * 31 + arg) % qMax<qsizetype>(1, doc.size()), arg % 24));
            break;
        default:
            // The input's own bytes from here on.
            doc.insert(at, QByteArray(reinterpret_cast<const char *>(data + i + 4),
                                      qsizetype(qMin<size_t>(size - i - 4, arg % 12))));
            break;
        }
    }
    return doc;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray doc = edited(data, size);
    Events whole;
    if (!scannerEvents(doc, qMax<qsizetype>(1, doc.size()), whole))
        return 0;
    Events strict;
    if (!strictEvents(doc, strict) || strict != whole)
        std::abort();
    for (qsizetype piece : {1, 3, 7}) {
        Events split;
        if (!scannerEvents(doc, piece, split) || split != whole)
            std::abort();
    }
    return 0;
}
