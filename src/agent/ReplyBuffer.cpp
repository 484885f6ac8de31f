#include "agent/ReplyBuffer.h"

#include "agent/ReplyTextCleaner.h"
#include "agent/SentenceQueue.h"

#include <QTextBoundaryFinder>

#include <algorithm>
#include <iterator>

namespace {

// Characters as a reader counts them: "é" written as e and an accent is one.
qsizetype characterCount(const QString &text)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype count = 0;
    while (finder.toNextBoundary() > 0)
        ++count;
    return count;
}

bool isTerminator(QChar c)
{
    return std::find(std::begin(ReplyBuffer::kSentenceTerminators), std::end(ReplyBuffer::kSentenceTerminators),
                     c.unicode())
        != std::end(ReplyBuffer::kSentenceTerminators);
}

} // namespace

ReplyBuffer::ReplyBuffer(SentenceQueue &queue)
    : m_queue(queue)
{
}

bool ReplyBuffer::addDelta(const QString &delta)
{
    m_text += delta;

    // The tag is looked for only while the reply is still that short: later
    // the same text is part of what is said.
    const qsizetype length = characterCount(m_text);
    if (length >= 4 && length <= 9) {
        if (const qsizetype tag = ReplyTextCleaner::languageTagLength(m_text)) {
            m_text.remove(0, tag);
            m_position = 0;
        }
    }

    const qsizetype before = m_text.size();
    m_text = ReplyTextCleaner::cleanReplyText(m_text);
    if (m_text.size() < before)
        m_position = std::min(m_position, m_text.size());

    bool queuedFirst = false;
    for (const QString &sentence : cutSentences(m_text, m_position)) {
        m_queue.enqueue(sentence);
        if (!m_sentenceQueued)
            queuedFirst = true;
        m_sentenceQueued = true;
    }
    return queuedFirst;
}

void ReplyBuffer::finish()
{
    const QString rest = m_text.mid(m_position).trimmed();
    m_position = m_text.size();
    if (rest.isEmpty())
        return;
    m_queue.enqueue(rest);
    m_sentenceQueued = true;
}

QStringList ReplyBuffer::cutSentences(const QString &text, qsizetype &position)
{
    QStringList sentences;
    qsizetype start = position;
    for (qsizetype i = position; i < text.size(); ++i) {
        if (!isTerminator(text.at(i)))
            continue;
        const QString candidate = text.mid(start, i + 1 - start).trimmed();
        if (characterCount(candidate) >= kMinimumSentenceLength) {
            sentences.append(candidate);
            start = i + 1;
        }
    }
    position = start;
    return sentences;
}
