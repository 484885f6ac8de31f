#pragma once

#include <QImage>
#include <QQuickPaintedItem>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

// A picture cropped to the circle that fills the item: the picture is drawn
// 1.2 times the item's size, centred, so its middle 83 % fills the circle.
// Takes SVG and bitmap pictures.
class RoundImage : public QQuickPaintedItem
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QUrl source READ source WRITE setSource NOTIFY sourceChanged)
public:
    static constexpr double kOverscan = 1.2;

    explicit RoundImage(QQuickItem *parent = nullptr);

    QUrl source() const { return m_source; }
    void setSource(const QUrl &source);

    void paint(QPainter *painter) override;

    // The picture of `source` at `diameter` pixels, cropped to its circle;
    // null when it cannot be read.
    static QImage render(const QUrl &source, int diameter);

signals:
    void sourceChanged();

private:
    QUrl m_source;
};
