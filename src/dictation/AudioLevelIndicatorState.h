#pragma once

#include <QColor>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

// What the level panel shows: visibility, input level, status text and dot
// colour, and whether a recording is being processed (spinner instead of
// dot and level bar). Main thread only; the view binds to it.
class AudioLevelIndicatorState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the level panel's controller")
    Q_PROPERTY(bool isVisible READ isVisible WRITE setVisible NOTIFY isVisibleChanged)
    Q_PROPERTY(float audioLevel READ audioLevel WRITE setAudioLevel NOTIFY audioLevelChanged)
    Q_PROPERTY(QString status READ status WRITE setStatus NOTIFY statusChanged)
    Q_PROPERTY(QColor statusColor READ statusColor WRITE setStatusColor NOTIFY statusColorChanged)
    Q_PROPERTY(bool isProcessing READ isProcessing WRITE setProcessing NOTIFY isProcessingChanged)
    // The level bar's left-to-right gradient.
    Q_PROPERTY(QColor barStartColor READ barStartColor CONSTANT)
    Q_PROPERTY(QColor barMiddleColor READ barMiddleColor NOTIFY audioLevelChanged)
    Q_PROPERTY(QColor barEndColor READ barEndColor NOTIFY audioLevelChanged)
public:
    // Above these levels the bar's gradient turns orange, then red.
    static constexpr float kOrangeLevel = 0.7f;
    static constexpr float kRedLevel = 0.9f;

    explicit AudioLevelIndicatorState(QObject *parent = nullptr);

    bool isVisible() const { return m_isVisible; }
    void setVisible(bool visible);
    float audioLevel() const { return m_audioLevel; }
    // Stores the level as given; the controller clamps it first.
    void setAudioLevel(float level);
    QString status() const { return m_status; }
    void setStatus(const QString &status);
    QColor statusColor() const { return m_statusColor; }
    void setStatusColor(const QColor &color);
    bool isProcessing() const { return m_isProcessing; }
    void setProcessing(bool processing);

    // Green, then orange above kOrangeLevel, then red above kRedLevel.
    QColor barStartColor() const;
    QColor barMiddleColor() const;
    QColor barEndColor() const;

signals:
    void isVisibleChanged();
    void audioLevelChanged();
    void statusChanged();
    void statusColorChanged();
    void isProcessingChanged();

private:
    bool m_isVisible = false;
    float m_audioLevel = 0;
    QString m_status;
    QColor m_statusColor;
    bool m_isProcessing = false;
};
