#pragma once

#include <QByteArray>
#include <QMutex>
#include <QObject>
#include <QString>
#include <QVariant>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <optional>


// The user's settings, one value per snake_case key, kept in
// ~/.config/Tarnel/Tarnel.conf. Reads distinguish a stored value from an
// absent one and never invent a value of another type: a number stored
// under a key is not a string, so stringValue() is empty for it. Values keep
// their JSON type across restarts (string, number, bool, list, map, data).
// All members may be called from any thread.
//
// The file is JSON, owner-only (0600 in a 0700 folder), and always replaced
// whole through a temporary file and a rename. A file that cannot be read
// is never written over: it is renamed "Tarnel.conf.unreadable-<UTC time>"
// before anything else happens and the store starts empty. A write that
// fails keeps the values in memory and says so through writeError, which
// the settings pages show.
class UserDefaults : public QObject
{
    Q_OBJECT
    // Empty while the file is written; otherwise why changes are not kept.
    Q_PROPERTY(QString writeError READ writeError NOTIFY writeErrorChanged)

public:
    // A store over its own file; the application's lives in the user's
    // config folder (defaultFilePath()). The file is read (or set aside) here.
    explicit UserDefaults(const QString &filePath, QObject *parent = nullptr);
    ~UserDefaults() override;

    static QString defaultFilePath();
    QString filePath() const { return m_filePath; }
    // Where an unreadable file found at construction now is; empty when
    // there was none (or it could not be moved, see writeError).
    QString setAsidePath() const { return m_setAsidePath; }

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

    // Stores a value; a null QVariant removes the key. The file is written
    // from the event loop soon after, or by sync().
    void setValue(const QString &key, const QVariant &value);
    void remove(const QString &key);
    // Writes pending changes now. False when the file could not be written
    // (now or by the last write).
    bool sync();

    bool lastWriteFailed() const;
    QString writeError() const;

signals:
    // Emitted on the thread that made the change.
    void valueChanged(const QString &key);
    // A write failed after succeeding, or the reverse.
    void writeErrorChanged();

private:
    void load();
    bool setAsideUnreadableFile();
    void scheduleWrite();
    void writeNow();

    const QString m_filePath;
    mutable QMutex m_mutex;
    QVariantMap m_values;
    bool m_dirty = false;
    bool m_writeScheduled = false;
    bool m_writeFailed = false;
    // An unreadable file is still in place (it could not be moved): it must
    // not be written over.
    bool m_unreadableFileInPlace = false;
    QString m_setAsidePath;
    // Orders whole writes, so an older snapshot never lands after a newer one.
    QMutex m_writeMutex;
};
