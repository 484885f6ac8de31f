#pragma once

#include "core/TarnelError.h"

#include <QString>

namespace SQLite {
class Exception;
}

// The error every database operation throws: SQLite's own failure (with its
// result codes), a store that has no open database, a data folder that could
// not be made, or a stored value that cannot be read as the expected type.
class DatabaseError : public TarnelError
{
public:
    enum class Kind {
        NotOpen,
        CannotCreateFolder,
        Sqlite,
        InvalidValue,
    };

    DatabaseError(Kind kind, const QString &detail, int resultCode = 0, int extendedResultCode = 0);

    static DatabaseError notOpen();
    static DatabaseError fromSqlite(const SQLite::Exception &exception);

    Kind kind() const { return m_kind; }
    // SQLite's primary and extended result codes; 0 for the other kinds.
    int resultCode() const { return m_resultCode; }
    int extendedResultCode() const { return m_extendedResultCode; }

    // True when SQLite says the file is not a database or is damaged: the only
    // failures after which the store may set the files aside and start afresh.
    bool isDamagedFile() const;

    QString description() const override;

private:
    Kind m_kind;
    QString m_detail;
    int m_resultCode;
    int m_extendedResultCode;
};
