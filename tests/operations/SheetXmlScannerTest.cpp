// The scanner behind the workbook reader: the same events whether the part
// arrives whole, split at any byte, or a byte at a time.

#include "operations/core/SheetXmlScanner.h"

#include <QStringList>

#include <gtest/gtest.h>

namespace
{

// Events as text: "<name attrs>", "</name>", "'text'".
struct Scan {
    QStringList events;
    // True when each piece was taken and finish() accepted the end of the document.
    bool ok = false;
    QString error;
};

// Feeds the pieces in order to one scanner and notes its events as text. A start event shows its r
// attribute, or nothing after the "=" when there is none, as in "<v r=>".
Scan scan(const QList<QByteArray> &pieces)
{
    Scan r;
    // Text made of white space alone is left out, so the line breaks around the document element
    // do not show. Other text is noted once per event, so a run of text handed over in two parts
    // would fail the comparison.
    SheetXmlScanner s([&](const SheetXmlScanner::Event &e) {
        using K = SheetXmlScanner::Kind;
        if (e.kind == K::Start)
            r.events << "<" + QString::fromUtf8(e.name) +
                            " r=" + QString::fromUtf8(e.attribute("r")) + ">";
        else if (e.kind == K::End)
            r.events << "</" + QString::fromUtf8(e.name) + ">";
        else if (!e.text.trimmed().isEmpty())
            r.events << "'" + e.decodedText() + "'";
        return true;
    });
    bool fed = true;
    // After the first refused piece the && keeps feed() from being called again, and finish()
    // below is then not called either, so error() is read as the refusal left it.
    for (const QByteArray &p : pieces)
        fed = fed && s.feed(p);
    r.ok = fed && s.finish();
    r.error = s.error();
    return r;
}

} // namespace

// The document gathers what a split could break: a ">" inside a comment and inside an attribute
// value, both kinds of quotes, an empty element, entities, a CDATA section and a letter of two
// bytes.
TEST(SheetXmlScanner, SameEventsHoweverThePartIsSplit)
{
    const QByteArray doc =
        "<?xml version=\"1.0\"?>\n<!-- a > comment --><x:worksheet xmlns:x=\"urn:x\">"
        "<x:row r=\"2\"><x:c r='B2' a=\"1 > 0\" t=\"s\"/><c r=\"B3\"><v>1&lt;2 &amp; &#x41;&#66;"
        "</v></c><c r=\"B4\"><is><t><![CDATA[<raw & text>]]></t></is></c></x:row>"
        "<c r=\"&quot;q&quot;\">Ж</c></x:worksheet>\n";
    // Prefixes are dropped, so x:row and row read alike, and the empty element gives a start and
    // an end. "&#x41;&#66;" becomes "AB", while the "&" in the CDATA section stays as it is.
    const QStringList expected{"<worksheet r=>", "<row r=2>",  "<c r=B2>",       "</c>", "<c r=B3>",
                               "<v r=>",         "'1<2 & AB'", "</v>",           "</c>", "<c r=B4>",
                               "<is r=>",        "<t r=>",     "'<raw & text>'", "</t>", "</is>",
                               "</c>",           "</row>",     "<c r=\"q\">",    "'Ж'",  "</c>",
                               "</worksheet>"};
    Scan whole = scan({doc});
    ASSERT_TRUE(whole.ok) << whole.error.toStdString();
    EXPECT_EQ(whole.events, expected);
    // Runs from 1 to size - 1, so both pieces hold at least one byte, and some cuts fall inside an
    // entity or between the two bytes of "Ж".
    for (int at = 1; at < doc.size(); ++at) {
        const Scan split = scan({doc.left(at), doc.mid(at)});
        ASSERT_TRUE(split.ok) << at;
        EXPECT_EQ(split.events, expected) << "split at " << at;
    }
    QList<QByteArray> bytes;
    for (char c : doc)
        bytes << QByteArray(1, c);
    EXPECT_EQ(scan(bytes).events, expected);
}

TEST(SheetXmlScanner, RefusesWhatItMustNotRead)
{
    // No document type (and so no entity of the document) is accepted.
    Scan r = scan({"<!DOCTYPE x [<!ENTITY e \"boom\">]><x>&e;</x>"});
    EXPECT_FALSE(r.ok);
    EXPECT_TRUE(r.error.contains("document type"));
    // A part that ends inside a tag.
    r = scan({"<x><c r=\"B1"});
    EXPECT_FALSE(r.ok);
    // A tag that never ends is not held without bound.
    r = scan({"<c r=\"", QByteArray(SheetXmlScanner::MaxTokenBytes + 10, 'a')});
    // The value is longer than MaxTokenBytes and its quote never closes, so the scanner has to
    // give up while it still waits for the end of the tag.
    EXPECT_FALSE(r.ok);
    EXPECT_TRUE(r.error.contains("too long"));
}

// Each document is scanned whole and then a byte at a time, since a check that looks at one piece
// alone could miss a fault spread over two. The presence of a message is checked for the whole
// scan.
TEST(SheetXmlScanner, RefusesWhatIsNotWellFormed)
{
    // Well-formed by itself: put after "<s>" it leaves just s open, so the refusal can have no
    // other cause.
    const QByteArray row = "<row><c r=\"B2\"><v>1002</v></c></row>";
    const struct {
        const char *name;
        QByteArray doc;
    } cases[] = {
        {"\"<\" in an attribute value", "<s><c r=\"B<2\"/></s>"},
        {"\"3/c>\" for \"</c>\"", "<s><row><c r=\"B2\"><v>1002</v>3/c></row></s>"},
        {"\"</c;\"", "<s><row><c r=\"B2\"><v>1002</v></c;</row></s>"},
        {"an end tag of another element", "<s><c><v>1</c></v></s>"},
        {"an element left open", "<s>" + row},
        {"an unknown entity", "<s><v>&nbsp;</v></s>"},
        {"a stray \"&\"", "<s><v>A & B</v></s>"},
        {"a reference to no character", "<s><v>&#0;</v></s>"},
        {"a repeated attribute", "<s><c r=\"B1\" r=\"B2\"/></s>"},
        {"an attribute without quotes", "<s><c r=B2/></s>"},
        {"text after the document", "<s/>1001"},
        {"a second document element", "<s/><s/>"},
        {"\"--\" inside a comment", "<s><!-- a -- b --></s>"},
        {"a control character", "<s><v>10\x01"
                                "02</v></s>"},
        {"bytes that are not UTF-8", "<s><v>\xC0\xAF</v></s>"},
        {"a declaration that is not first", "<s><?xml version=\"1.0\"?></s>"},
        {"another encoding", "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><s/>"},
        {"nothing at all", ""},
    };
    for (const auto &c : cases) {
        const Scan whole = scan({c.doc});
        EXPECT_FALSE(whole.ok) << c.name;
        EXPECT_FALSE(whole.error.isEmpty()) << c.name;
        QList<QByteArray> bytes;
        for (char b : c.doc)
            bytes << QByteArray(1, b);
        EXPECT_FALSE(scan(bytes).ok) << c.name << " (a byte at a time)";
    }
    // The same shapes, well-formed, are read.
    EXPECT_TRUE(scan({"<s xmlns:x=\"u\"><c r=\"B2\"><v>1002</v></c><x:c/></s>"}).ok);
}
