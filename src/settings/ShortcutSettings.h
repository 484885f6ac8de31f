#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

class UserDefaults;

// The settings that hold the global shortcuts, as the page's recorders see
// them: made by the general page's model over the application's settings,
// and handed to each recorder of the page.
class ShortcutSettings : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the general page's model")

public:
    explicit ShortcutSettings(UserDefaults &settings, QObject *parent = nullptr);

    UserDefaults &settings() const { return m_settings; }

signals:
    // The stored shortcut of `name` changed, whoever wrote it.
    void changed(const QString &name);

private:
    UserDefaults &m_settings;
};
