#include "dictation/RoundImage.h"

#include <QPainter>
#include <QQuickWindow>
#include <QSvgRenderer>

namespace {

QString localPath(const QUrl &source)
{
    if (source.scheme() == QLatin1String("qrc"))
        return QLatin1Char(':') + source.path();
    return source.toLocalFile();
}

} // namespace

RoundImage::RoundImage(QQuickItem *parent)
    : QQuickPaintedItem(parent)
{
    setAntialiasing(true);
}

void RoundImage::setSource(const QUrl &source)
{
    if (m_source == source)
        return;
    m_source = source;
    emit sourceChanged();
    update();
}

void RoundImage::paint(QPainter *painter)
{
    const qreal ratio = window() ? window()->effectiveDevicePixelRatio() : 1.0;
    const int diameter = qRound(std::min(width(), height()) * ratio);
    const QImage image = render(m_source, diameter);
    if (image.isNull())
        return;
    const QRectF target((width() - diameter / ratio) / 2, (height() - diameter / ratio) / 2, diameter / ratio,
                        diameter / ratio);
    painter->drawImage(target, image);
}

QImage RoundImage::render(const QUrl &source, int diameter)
{
    if (diameter <= 0 || source.isEmpty())
        return {};
    const QString path = localPath(source);
    const int drawn = qRound(diameter * kOverscan);
    const QRectF pictureRect(-(drawn - diameter) / 2.0, -(drawn - diameter) / 2.0, drawn, drawn);

    QImage picture(diameter, diameter, QImage::Format_ARGB32_Premultiplied);
    picture.fill(Qt::transparent);
    {
        QPainter painter(&picture);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        if (path.endsWith(QLatin1String(".svg"), Qt::CaseInsensitive)) {
            QSvgRenderer renderer(path);
            if (!renderer.isValid())
                return {};
            renderer.render(&painter, pictureRect);
        } else {
            const QImage bitmap(path);
            if (bitmap.isNull())
                return {};
            painter.drawImage(pictureRect, bitmap);
        }
    }

    // Filling a circle with the picture gives it a smooth edge, where a clip
    // would leave it jagged.
    QImage round(diameter, diameter, QImage::Format_ARGB32_Premultiplied);
    round.fill(Qt::transparent);
    QPainter painter(&round);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QBrush(picture));
    painter.drawEllipse(QRectF(0, 0, diameter, diameter));
    return round;
}
