/*
 * Queues output as pieces and hands it out from the front in whatever amounts the caller asks for.
 * Each piece remembers how far it has been sent, which lets abort() cut a dump in the middle
 * without touching what is queued around it.
 */
#include "OutputQueue.h"

void OutputQueue::append(const QByteArray &bytes, bool abortable)
{
    if (bytes.isEmpty())
        return;
    // Plain bytes join a plain last piece; an abortable piece stays separate so that abort() drops
    // nothing else.
    if (!abortable && !m_pieces.empty()) {
        Piece &last = m_pieces.back();
        if (!last.abortable && !last.generator) {
            last.bytes += bytes;
            return;
        }
    }
    m_pieces.push_back(Piece{bytes, 0, abortable, {}});
}

void OutputQueue::appendGenerator(Generator next)
{
    m_pieces.push_back(Piece{{}, 0, false, std::move(next)});
}

qsizetype OutputQueue::queuedBytes() const
{
    qsizetype n = 0;
    for (const Piece &p : m_pieces)
        n += p.bytes.size() - p.pos;
    return n;
}

QByteArray OutputQueue::take(qsizetype max)
{
    QByteArray out;
    while (out.size() < max && !m_pieces.empty()) {
        Piece &p = m_pieces.front();
        // The generator runs only when its previous block is used up. Its piece stays queued, and
        // isEmpty() false, until it returns an empty block.
        if (p.pos >= p.bytes.size() && p.generator) {
            p.bytes = p.generator();
            p.pos = 0;
            if (p.bytes.isEmpty()) {
                m_pieces.pop_front();
                continue;
            }
        }
        const qsizetype n = qMin(max - out.size(), p.bytes.size() - p.pos);
        out += QByteArrayView(p.bytes).sliced(p.pos, n);
        p.pos += n;
        if (p.pos >= p.bytes.size() && !p.generator)
            m_pieces.pop_front();
    }
    return out;
}

bool OutputQueue::hasAbortable() const
{
    for (const Piece &p : m_pieces)
        if (p.abortable)
            return true;
    return false;
}

bool OutputQueue::abort()
{
    bool dropped = false;
    for (auto it = m_pieces.begin(); it != m_pieces.end();) {
        if (!it->abortable) {
            ++it;
            continue;
        }
        dropped = true;
        // Finish the line that is on its way; drop everything after it.
        qsizetype keep = it->pos;
        // With "AB\r\nCD\r\nEF" and pos 5, the line is cut after "CD\r\n". The kept rest is no
        // longer abortable, so another abort() cannot split it.
        if (it->pos > 0 && it->bytes[it->pos - 1] != '\n') {
            const qsizetype lf = it->bytes.indexOf('\n', it->pos);
            keep = lf >= 0 ? lf + 1 : it->bytes.size();
        }
        if (keep > it->pos) {
            it->bytes.truncate(keep);
            it->abortable = false;
            ++it;
        } else {
            it = m_pieces.erase(it);
        }
    }
    return dropped;
}
