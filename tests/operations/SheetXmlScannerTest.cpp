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
    bool ok = false;
    QString error;
};

Scan scan(const QList<QByteArray> &pieces)
{
    Scan r;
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
    for (const QByteArray &p : pieces)
        fed = fed && s.feed(p);
    r.ok = fed && s.finish();
    r.error = s.error();
    return r;
}

} // namespace

TEST(SheetXmlScanner, SameEventsHoweverThePartIsSplit)
{
    const QByteArray doc =
        "<?xml version=\"1.0\"?>\n<!-- a > comment --><x:worksheet xmlns:x=\"urn:x\">"
        "<x:row r=\"2\"><x:c r='B2' a=\"1 > 0\" t=\"s\"/><c r=\"B3\"><v>1&lt;2 &amp; &#x41;&#66;"
        "</v></c><c r=\"B4\"><is><t><![CDATA[<raw & text>]]></t></is></c></x:row>"
        "<c r=\"&quot;q&quot;\">Ж</c></x:worksheet>\n";
    const QStringList expected{"<worksheet r=>",
                               "<row r=2>",
                               "<c r=B2>",
                               "</c>",
                               "<c r=B3>",
                               "<v r=>",
                               "'1<2 & AB'",
                               "</v>",
                               "</c>",
                               "<c r=B4>",
                               "<is r=>",
                               "<t r=>",
                               "'<raw & text>'",
                               "</t>",
                               "</is>",
                               "</c>",
                               "</row>",
                               "<c r=\"q\">",
                               "'Ж'",
                               "</c>",
                               "</worksheet>"};
    Scan whole = scan({doc});
    ASSERT_TRUE(whole.ok) << whole.error.toStdString();
    EXPECT_EQ(whole.events, expected);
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
    EXPECT_FALSE(r.ok);
    EXPECT_TRUE(r.error.contains("too long"));
}
