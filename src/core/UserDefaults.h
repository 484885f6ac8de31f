#pragma once

#include <QByteArray>
#include <QMutex>
#include <QObject>
#include <QSettings>
#include <QString>
#include <QVariant>

#include <memory>
#include <optional>

// The user's settings, one value per snake_case key, kept in
// ~/.config/Tarnel/Tarnel.conf. Reads distinguish a stored value from an
// absent one and never invent a value of another type: a number stored
// under a key is not a string, so stringValue() is empty for it. Values keep
// their JSON type across restarts (string, number, bool, list, map, data).
// All members may be called from any thread.
class UserDefaults : public QObject
{
    Q_OBJECT
public:
    static UserDefaults &shared();

    // A store over its own file; the shared one lives in the user's config folder.
    explicit UserDefaults(const QString &filePath, QObject *parent = nullptr);
    ~UserDefaults() override;

    static QString defaultFilePath();

    bool contains(const QString &key) const;
    QVariant value(const QString &key) const; // invalid when absent

    std::optional<QString> stringValue(const QString &key) const;
    // false when absent; true for a stored true, a non-zero number, or the
    // texts "true"/"yes"/"1" in any case.
    bool boolValue(const QString &key) const;
    // 0 when absent or not a number (a numeric text counts).
    qint64 integerValue(const QString &key) const;
    double doubleValue(const QString &key) const;
    std::optional<QByteArray> data(const QString &key) const;

    // Stores a value; a null QVariant removes the key.
    void setValue(const QString &key, const QVariant &value);
    void remove(const QString &key);
    // Writes pending changes to disk now (they are written soon anyway).
    void sync();

signals:
    // Emitted on the thread that made the change.
    void valueChanged(const QString &key);

private:
    mutable QMutex m_mutex;
    std::unique_ptr<QSettings> m_settings;
};
