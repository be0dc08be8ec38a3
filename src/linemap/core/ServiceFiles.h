#pragma once
// The files Linemap reads and writes, apart from the workbook: the RC file in,
// Cos.dat and the plain text copy out. Every output goes to a temporary file
// in the target folder and is renamed into place only when complete, so an
// interrupted or failed save never leaves a truncated cos.dat for the console
// to load. Errors come back as one line naming the file and the system's
// reason.

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>

#include <functional>

namespace linemap
{

// Splits text into lines at CR LF, LF or a lone CR, as a text box loads a
// file; a final line break adds no empty line.
QList<QByteArray> SplitLines(const QByteArray &text);

// Splits text that may arrive in pieces into lines at CR LF, LF or a lone
// CR, as a text box loads a file; a final line break adds no empty line. A CR
// LF split between two pieces is still one line break.
class LineSplitter
{
public:
    // Calls f(QByteArrayView) for every line completed by this piece.
    template <class F> void feed(QByteArrayView piece, F f)
    {
        qsizetype start = 0;
        for (qsizetype i = 0; i < piece.size(); ++i) {
            const char c = piece[i];
            if (afterCr_) {
                afterCr_ = false;
                if (c == '\n') {
                    start = i + 1;
                    continue;
                }
            }
            if (c != '\n' && c != '\r')
                continue;
            if (partial_.isEmpty()) {
                f(piece.sliced(start, i - start));
            } else {
                partial_.append(piece.sliced(start, i - start));
                f(QByteArrayView(partial_));
                partial_.clear();
            }
            afterCr_ = c == '\r';
            start = i + 1;
        }
        partial_.append(piece.sliced(start));
    }
    // The last line, when the text does not end in a line break.
    template <class F> void finish(F f)
    {
        if (!partial_.isEmpty())
            f(QByteArrayView(partial_));
        partial_.clear();
        afterCr_ = false;
    }

private:
    QByteArray partial_;
    bool afterCr_ = false;
};

// Calls f(QByteArrayView) for every line of text, without copying the lines.
template <class F> void ForEachLine(QByteArrayView text, F f)
{
    LineSplitter splitter;
    splitter.feed(text, f);
    splitter.finish(f);
}

// Reads a file piece by piece and calls f(QByteArrayView) for every line, so a
// long RC file is never held whole. On failure error names the file and the
// system's reason.
bool ForEachFileLine(const QString &fileName, const std::function<void(QByteArrayView)> &f,
                     QString &error);

// Reads the whole RC file. On failure returns false, sets error and leaves
// lines untouched.
bool ReadRcFile(const QString &fileName, QList<QByteArray> &lines, QString &error);

// Writes lines, each followed by CR LF, replacing fileName atomically.
bool WriteCrLfFile(const QString &fileName, const QList<QByteArray> &lines, QString &error);

// What an RC text looked like, for the reason it gave no cos.dat entry.
struct RcShape {
    qsizetype lines = 0;
    bool tabs = false; // blanks saved as TABs by an editor
    bool nuls = false; // UTF-16 text
    // Lines that hold a TAB and gave no entry. The exchange prints no TABs:
    // such a line is one an editor changed, and may have been an entry.
    qsizetype skippedTabbed = 0;
    void see(QByteArrayView line)
    {
        lines += line.trimmed().isEmpty() ? 0 : 1;
        tabs = tabs || line.contains('\t');
        nuls = nuls || line.contains('\0');
    }
    void skipped(QByteArrayView line) { skippedTabbed += line.contains('\t') ? 1 : 0; }
};

// A cos.dat written while lines were skipped for their TABs would lack
// their extensions: it is not written either. The refusal's text, counting
// them.
QString TabbedLinesRefusal(const RcShape &shape, const QString &cosPath);

// A cos.dat without any entry would leave the console without its
// extensions: it is never written over the one in cosPath's folder. The
// refusal's text, naming why the RC file gave none.
QString EmptyCosDatRefusal(const RcShape &shape, const QString &cosPath);

// cos.dat of the selected lines into folder; returns the file's path in path.
// Refused (error set, nothing written) when no line gives an entry.
bool WriteCosDat(const QString &folder, const QList<QByteArray> &rcLines,
                 const QByteArray &cardType, QString &error, QString *path = nullptr);

} // namespace linemap
