#pragma once

#include <QObject>
#include <QtQml/qqmlregistration.h>

// Whether the paste hint is shown; its view fades in and out with it.
// Main thread only.
class PasteHintState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made with the paste hint's controller")
    Q_PROPERTY(bool isVisible READ isVisible WRITE setVisible NOTIFY isVisibleChanged)
public:
    explicit PasteHintState(QObject *parent = nullptr)
        : QObject(parent)
    {
    }

    bool isVisible() const { return m_isVisible; }
    void setVisible(bool visible)
    {
        if (m_isVisible == visible)
            return;
        m_isVisible = visible;
        emit isVisibleChanged();
    }

signals:
    void isVisibleChanged();

private:
    bool m_isVisible = false;
};
