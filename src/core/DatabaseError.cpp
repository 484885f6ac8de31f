#include "core/DatabaseError.h"

#include <SQLiteCpp/Exception.h>
#include <sqlite3.h>

DatabaseError::DatabaseError(Kind kind, const QString &detail, int resultCode, int extendedResultCode)
    : m_kind(kind)
    , m_detail(detail)
    , m_resultCode(resultCode)
    , m_extendedResultCode(extendedResultCode)
{
}

DatabaseError DatabaseError::notOpen()
{
    return DatabaseError(Kind::NotOpen, QString());
}

DatabaseError DatabaseError::fromSqlite(const SQLite::Exception &exception)
{
    const int code = exception.getErrorCode();
    const int extended = exception.getExtendedErrorCode();
    // The primary code is the low byte of the extended one.
    const int primary = code >= 0 ? (code & 0xff) : (extended >= 0 ? (extended & 0xff) : SQLITE_ERROR);
    return DatabaseError(Kind::Sqlite, QString::fromUtf8(exception.what()), primary, extended >= 0 ? extended : primary);
}

bool DatabaseError::isDamagedFile() const
{
    return m_kind == Kind::Sqlite && (m_resultCode == SQLITE_NOTADB || m_resultCode == SQLITE_CORRUPT);
}

QString DatabaseError::description() const
{
    switch (m_kind) {
    case Kind::NotOpen:
        return QStringLiteral("The database is not open.");
    case Kind::CannotCreateFolder:
        return QStringLiteral("Could not create the database folder %1.").arg(m_detail);
    case Kind::Sqlite:
        return QStringLiteral("SQLite error %1: %2").arg(m_resultCode).arg(m_detail);
    case Kind::InvalidValue:
        return QStringLiteral("Could not read the stored value of %1.").arg(m_detail);
    }
    return m_detail;
}
