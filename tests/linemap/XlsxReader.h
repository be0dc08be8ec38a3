#pragma once
// Reads back what a spreadsheet program would see in a written .xlsx: the
// cells of the first sheet with their styles, and the sheet settings that
// the printed extension list depends on. Just enough of the format for the
// workbook tests; a zip reader plus XML.

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QMap>
#include <QString>

struct XlsxStyle {
    int numFmtId = 0;
    QString numFmtCode; // for custom formats
    QString fontName;
    double fontSize = 0;
    QString fontColor;   // rgb attribute, e.g. FF000000
    QStringList borders; // left, right, top, bottom styles
    QString horizontal, vertical;
};

struct XlsxSheet {
    bool ok = false;
    QString error;
    // "A1" -> text; empty cells that carry a style are present with "".
    QMap<QString, QString> cells;
    QMap<QString, int> cellStyle;
    QList<XlsxStyle> styles;        // cellXfs in order
    QMap<int, double> columnWidths; // 1-based column -> stored width
    QMap<int, int> columnStyle;
    QMap<int, double> rowHeights; // 1-based row -> ht
    QMap<int, int> rowStyle;
    QString dimension;
    QHash<QString, QString> pane; // attributes of <pane>
    QString autoFilterRef;
    QHash<QString, QString> margins; // attributes of <pageMargins>
    QString printGridLines;
    QString orientation;
    QHash<QString, QString> definedNames; // name -> range
    int rowCount = 0;

    XlsxStyle styleOf(const QString &cell) const { return styles.value(cellStyle.value(cell, 0)); }
};

// Unpacks one member of a zip file; sets ok false when it is missing.
QByteArray ReadZipMember(const QString &zipFile, const QString &member, bool &ok);

XlsxSheet ReadXlsx(const QString &fileName);
