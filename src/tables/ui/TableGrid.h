#pragma once
// Small helpers the table views share: a read-only grid with a fixed header
// row and fixed column widths, the close cross, and exporting a grid as CSV.

#include <QString>
#include <QStringList>

class QPushButton;
class QTableWidget;
class QWidget;

namespace TableGrid
{

// A grid of rows data rows under a header row, the given headers and
// column widths; cells cannot be edited.
QTableWidget *Make(QWidget *parent, int rows, const QStringList &headers, const QList<int> &widths);
void SetCell(QTableWidget *grid, int row, int column, const QString &text);
QString Cell(const QTableWidget *grid, int row, int column);

// Fixes the grid's width to its columns, its frame and a vertical scroll bar.
void FitWidthToColumns(QTableWidget *grid);

// The close cross of a panel.
QPushButton *MakeCloseButton(QWidget *parent);

// The grid's header and cells as CSV text (UTF-8 when written), fields
// quoted where they need it.
QString ToCsv(const QTableWidget *grid);
// The grid's header and rows as lines of text for printing, each column as
// wide as its longest text and two blanks between columns.
QStringList ToLines(const QTableWidget *grid);

} // namespace TableGrid
