/*
 * Common helpers for the table views: they build a read-only grid, set and read its cells, and
 * turn its content into CSV or aligned text. Cells are created only when first written, so Cell()
 * reads a missing one as empty text, and both exports rely on that. The exports take what the grid
 * shows at that moment, header row first.
 */
#include "tables/ui/TableGrid.h"

#include "common/core/TextUtils.h"

#include <QFontMetrics>
#include <QHeaderView>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTableWidget>

QTableWidget *TableGrid::Make(QWidget *parent, int rows, const QStringList &headers,
                              const QList<int> &widths)
{
    auto *grid = new QTableWidget(rows, int(headers.size()), parent);
    grid->setHorizontalHeaderLabels(headers);
    grid->verticalHeader()->hide();
    grid->verticalHeader()->setDefaultSectionSize(20);
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid->setSelectionMode(QAbstractItemView::SingleSelection);
    // The given widths, widened where this platform's font needs more room
    // for the header.
    const QFontMetrics fm(grid->horizontalHeader()->font());
    // A header text of 30 pixels in a column given as 20 yields 30 + 14 = 44; an empty header
    // needs only 14, so a given 37 stays. value() returns an empty text where there are fewer
    // headers than widths.
    for (int c = 0; c < widths.size(); ++c)
        grid->setColumnWidth(c, qMax(widths[c], fm.horizontalAdvance(headers.value(c)) + 14));
    // The last column takes up the space left over, so its given width is only a starting point.
    grid->horizontalHeader()->setStretchLastSection(true);
    return grid;
}

// Call it after the column widths are final: the width is fixed here and does not follow later
// changes. Room for the vertical scroll bar is counted even when none is shown, so its appearing
// does not cover a column.
void TableGrid::FitWidthToColumns(QTableWidget *grid)
{
    int width = 2 * grid->frameWidth() + grid->verticalScrollBar()->sizeHint().width();
    for (int c = 0; c < grid->columnCount(); ++c)
        width += grid->columnWidth(c);
    grid->setFixedWidth(width);
}

// A new grid has no items, so the first write to a cell makes one, which the grid then owns; later
// writes reuse it and keep its other properties.
void TableGrid::SetCell(QTableWidget *grid, int row, int column, const QString &text)
{
    QTableWidgetItem *item = grid->item(row, column);
    if (!item) {
        item = new QTableWidgetItem;
        grid->setItem(row, column, item);
    }
    item->setText(text);
}

QString TableGrid::Cell(const QTableWidget *grid, int row, int column)
{
    const QTableWidgetItem *item = grid->item(row, column);
    return item ? item->text() : QString();
}

QPushButton *TableGrid::MakeCloseButton(QWidget *parent)
{
    auto *b = new QPushButton(QStringLiteral("\u2715"), parent);
    b->setFixedSize(22, 22);
    b->setToolTip(QStringLiteral("Close"));
    return b;
}

QString TableGrid::ToCsv(const QTableWidget *grid)
{
    QString out;
    QStringList fields;
    for (int c = 0; c < grid->columnCount(); ++c) {
        const QTableWidgetItem *h = grid->horizontalHeaderItem(c);
        fields << CsvField(h ? h->text() : QString());
    }
    out += fields.join(',') + "\r\n";
    for (int r = 0; r < grid->rowCount(); ++r) {
        fields.clear();
        for (int c = 0; c < grid->columnCount(); ++c) {
            // A spreadsheet reads "02" as the number 2: digits with a leading
            // zero go out as a formula giving the text.
            const QString cell = Cell(grid, r, c);
            // Static, so the pattern is compiled once and not for each cell. "02" matches and goes
            // out as ="02"; "0", "10" and "0A" do not match and go out as they are.
            static const QRegularExpression leadingZero(QStringLiteral("^0[0-9]+$"));
            fields << CsvField(leadingZero.match(cell).hasMatch() ? "=\"" + cell + "\"" : cell);
        }
        out += fields.join(',') + "\r\n";
    }
    return out;
}

// The text is gathered first and laid out second, because a column's width is known only after its
// longest cell, header included, has been seen.
QStringList TableGrid::ToLines(const QTableWidget *grid)
{
    QList<QStringList> rows;
    QStringList header;
    for (int c = 0; c < grid->columnCount(); ++c) {
        const QTableWidgetItem *h = grid->horizontalHeaderItem(c);
        header << (h ? h->text() : QString());
    }
    rows << header;
    for (int r = 0; r < grid->rowCount(); ++r) {
        QStringList row;
        for (int c = 0; c < grid->columnCount(); ++c)
            row << Cell(grid, r, c);
        rows << row;
    }
    QList<qsizetype> widths(grid->columnCount(), 0);
    for (const QStringList &row : rows)
        for (int c = 0; c < row.size(); ++c)
            widths[c] = qMax(widths[c], row[c].size());
    QStringList lines;
    for (const QStringList &row : rows) {
        QString line;
        // With widths 5 and 3, the cells "ab" and "c" give "ab", three blanks of padding, two of
        // separation, then "c" and its own padding.
        for (int c = 0; c < row.size(); ++c)
            line += (c ? "  " : "") + row[c].leftJustified(widths[c]);
        // Removes the last column's padding and that of empty cells before it; a row with only
        // empty cells becomes an empty line.
        while (line.endsWith(' '))
            line.chop(1);
        lines << line;
    }
    return lines;
}
