#include "integrations/common/ServiceAnswer.h"

#include "core/Localization.h"
#include "dictation/SystemError.h"

#include <QJsonParseError>
#include <QStringDecoder>
#include <QTextBoundaryFinder>

namespace ServiceAnswer {

QString utf8Text(const QByteArray &body)
{
    QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    QString text = decoder.decode(body);
    if (decoder.hasError())
        return {};
    return text;
}

QString firstCharacters(const QString &text, int count)
{
    if (text.size() <= count)
        return text;
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, text);
    qsizetype end = 0;
    for (int seen = 0; seen < count; ++seen) {
        end = graphemes.toNextBoundary();
        if (end < 0)
            return text;
    }
    return text.left(end);
}

void throwIfTransportFailed(const HttpAnswer &answer)
{
    if (!answer.failedInTransport())
        return;
    if (answer.timedOut)
        throw SystemError(SystemError::Kind::Network, L(QStringLiteral("request_timed_out")));
    throw SystemError(SystemError::Kind::Network, answer.transportMessage);
}

QJsonDocument parseJson(const QByteArray &body)
{
    QJsonParseError error;
    QJsonDocument document = QJsonDocument::fromJson(body, &error);
    if (error.error != QJsonParseError::NoError)
        throw SystemError(SystemError::Kind::Json, error.errorString());
    return document;
}

} // namespace ServiceAnswer
