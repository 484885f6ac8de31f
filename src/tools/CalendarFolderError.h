#pragma once

#include "core/TarnelError.h"

// What the calendar tools throw when the user has not let Tarnel use their
// calendars.
class CalendarFolderError : public TarnelError
{
public:
    enum class Kind {
        NoAccess,
    };

    explicit CalendarFolderError(Kind kind = Kind::NoAccess)
        : m_kind(kind)
    {
    }

    Kind kind() const { return m_kind; }
    QString description() const override;

    bool operator==(const CalendarFolderError &other) const { return m_kind == other.m_kind; }

private:
    Kind m_kind;
};
