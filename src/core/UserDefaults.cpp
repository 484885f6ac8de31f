#include "core/UserDefaults.h"

#include "core/Paths.h"
#include "core/StorageMessages.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QJSEngine>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutexLocker>
#include <QSaveFile>

namespace {

// Data blobs are stored as {"$data": "<base64>"} so they come back as bytes.
const QString kDataMarker = QStringLiteral("$data");

QJsonValue toJson(const QVariant &value)
{
    if (value.typeId() == QMetaType::QByteArray) {
        return QJsonObject{{kDataMarker, QString::fromLatin1(value.toByteArray().toBase64())}};
    }
    if (value.typeId() == QMetaType::QVariantList || value.typeId() == QMetaType::QStringList) {
        QJsonArray array;
        for (const QVariant &item : value.toList())
            array.append(toJson(item));
        return array;
    }
    if (value.typeId() == QMetaType::QVariantMap) {
        QJsonObject object;
        const QVariantMap map = value.toMap();
        for (auto it = map.cbegin(); it != map.cend(); ++it)
            object.insert(it.key(), toJson(it.value()));
        return object;
    }
    return QJsonValue::fromVariant(value);
}

QVariant fromJson(const QJsonValue &value)
{
    if (value.isObject()) {
        const QJsonObject object = value.toObject();
        if (object.size() == 1 && object.contains(kDataMarker) && object.value(kDataMarker).isString())
            return QByteArray::fromBase64(object.value(kDataMarker).toString().toLatin1());
        QVariantMap map;
        for (auto it = object.constBegin(); it != object.constEnd(); ++it)
            map.insert(it.key(), fromJson(it.value()));
        return map;
    }
    if (value.isArray()) {
        QVariantList list;
        for (const QJsonValue &item : value.toArray())
            list.append(fromJson(item));
        return list;
    }
    return value.toVariant();
}

// Reads a whole settings file: false when it is not a JSON object. An
// empty file holds nothing and reads as empty.
bool readJson(const QByteArray &bytes, QVariantMap &values)
{
    if (bytes.trimmed().isEmpty())
        return true;
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return false;
    const QJsonObject object = document.object();
    for (auto it = object.constBegin(); it != object.constEnd(); ++it)
        values.insert(it.key(), fromJson(it.value()));
    return true;
}

QByteArray writeJson(const QVariantMap &values)
{
    QJsonObject object;
    for (auto it = values.cbegin(); it != values.cend(); ++it)
        object.insert(it.key(), toJson(it.value()));
    return QJsonDocument(object).toJson(QJsonDocument::Indented);
}

constexpr QFileDevice::Permissions kOwnerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;

bool isNumber(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float:
        return true;
    default:
        return false;
    }
}

} // namespace

QString UserDefaults::defaultFilePath()
{
    return Paths::configDirPath() + QStringLiteral("/Tarnel.conf");
}

UserDefaults::UserDefaults(const QString &filePath, QObject *parent)
    : QObject(parent)
    , m_filePath(filePath)
{
    // Writes are queued to the application's thread, whichever thread
    // made the store first.
    if (!parent && QCoreApplication::instance() && thread() != QCoreApplication::instance()->thread())
        moveToThread(QCoreApplication::instance()->thread());
    // The file may hold credentials: its folder and itself are the owner's
    // only, also when an older version made them readable by others.
    Paths::ensurePrivateDir(QFileInfo(m_filePath).absolutePath());
    load();
}

UserDefaults::~UserDefaults()
{
    writeNow();
}

void UserDefaults::load()
{
    QFile file(m_filePath);
    if (!file.exists())
        return;
    if (file.open(QIODevice::ReadOnly) && readJson(file.readAll(), m_values)) {
        Paths::makePrivateFile(m_filePath);
        return;
    }
    file.close();
    m_values.clear();
    // Keep the user's bytes in a file of their own before anything can
    // write over them; a file that cannot be moved stays as it is.
    if (!setAsideUnreadableFile()) {
        m_unreadableFileInPlace = true;
        m_writeFailed = true;
    }
}

bool UserDefaults::setAsideUnreadableFile()
{
    const std::optional<QString> target = Paths::setAsideUnreadableFile(m_filePath);
    if (!target)
        return false;
    m_setAsidePath = *target;
    return true;
}

void UserDefaults::scheduleWrite()
{
    // Called with m_mutex held.
    m_dirty = true;
    if (m_writeScheduled)
        return;
    m_writeScheduled = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            {
                QMutexLocker lock(&m_mutex);
                m_writeScheduled = false;
            }
            writeNow();
        },
        Qt::QueuedConnection);
}

void UserDefaults::writeNow()
{
    QMutexLocker writeLock(&m_writeMutex);
    QByteArray bytes;
    bool wasFailed = false;
    bool keepOff = false;
    {
        QMutexLocker lock(&m_mutex);
        if (!m_dirty)
            return;
        m_dirty = false;
        bytes = writeJson(m_values);
        wasFailed = m_writeFailed;
        keepOff = m_unreadableFileInPlace;
    }

    bool written = false;
    if (!keepOff && !m_filePath.isEmpty()) {
        QSaveFile file(m_filePath);
        if (file.open(QIODevice::WriteOnly)) {
            // Owner-only from the start: the temporary file becomes the settings file.
            file.setPermissions(kOwnerOnly);
            written = file.write(bytes) == bytes.size() && file.commit();
        }
    }

    {
        QMutexLocker lock(&m_mutex);
        m_writeFailed = !written;
        // What failed is tried again with the next change or sync().
        if (!written)
            m_dirty = true;
    }
    if (written == wasFailed)
        emit writeErrorChanged();
}

bool UserDefaults::sync()
{
    writeNow();
    return !lastWriteFailed();
}

bool UserDefaults::lastWriteFailed() const
{
    QMutexLocker lock(&m_mutex);
    return m_writeFailed;
}

QString UserDefaults::writeError() const
{
    if (!lastWriteFailed())
        return {};
    return StorageMessages::settingsNotSaved(QFileInfo(m_filePath).absolutePath());
}

bool UserDefaults::contains(const QString &key) const
{
    QMutexLocker lock(&m_mutex);
    return m_values.contains(key);
}

QVariant UserDefaults::value(const QString &key) const
{
    QMutexLocker lock(&m_mutex);
    return m_values.value(key);
}

std::optional<QString> UserDefaults::stringValue(const QString &key) const
{
    const QVariant stored = value(key);
    if (stored.typeId() != QMetaType::QString)
        return std::nullopt;
    return stored.toString();
}

bool UserDefaults::boolValue(const QString &key) const
{
    const QVariant stored = value(key);
    if (stored.typeId() == QMetaType::Bool)
        return stored.toBool();
    if (isNumber(stored))
        return stored.toDouble() != 0.0;
    if (stored.typeId() == QMetaType::QString) {
        const QString text = stored.toString().trimmed().toLower();
        return text == QLatin1String("true") || text == QLatin1String("yes") || text == QLatin1String("1");
    }
    return false;
}

qint64 UserDefaults::integerValue(const QString &key) const
{
    const QVariant stored = value(key);
    if (stored.typeId() == QMetaType::Bool)
        return stored.toBool() ? 1 : 0;
    if (isNumber(stored))
        return static_cast<qint64>(stored.toDouble());
    if (stored.typeId() == QMetaType::QString) {
        bool ok = false;
        const double number = stored.toString().trimmed().toDouble(&ok);
        return ok ? static_cast<qint64>(number) : 0;
    }
    return 0;
}

double UserDefaults::doubleValue(const QString &key) const
{
    const QVariant stored = value(key);
    if (stored.typeId() == QMetaType::Bool)
        return stored.toBool() ? 1.0 : 0.0;
    if (isNumber(stored))
        return stored.toDouble();
    if (stored.typeId() == QMetaType::QString) {
        bool ok = false;
        const double number = stored.toString().trimmed().toDouble(&ok);
        return ok ? number : 0.0;
    }
    return 0.0;
}

std::optional<QByteArray> UserDefaults::data(const QString &key) const
{
    const QVariant stored = value(key);
    if (stored.typeId() != QMetaType::QByteArray)
        return std::nullopt;
    return stored.toByteArray();
}

void UserDefaults::setValue(const QString &key, const QVariant &value)
{
    if (!value.isValid() || value.isNull()) {
        remove(key);
        return;
    }
    {
        QMutexLocker lock(&m_mutex);
        m_values.insert(key, value);
        scheduleWrite();
    }
    emit valueChanged(key);
}

void UserDefaults::remove(const QString &key)
{
    {
        QMutexLocker lock(&m_mutex);
        if (m_values.remove(key) == 0)
            return;
        scheduleWrite();
    }
    emit valueChanged(key);
}
