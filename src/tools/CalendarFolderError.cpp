#include "tools/CalendarFolderError.h"

QString CalendarFolderError::description() const
{
    switch (m_kind) {
    case Kind::NoAccess:
        return QStringLiteral("Accès au calendrier Apple non autorisé. Autorisez dans Réglages Système > "
                              "Confidentialité > Calendriers.");
    }
    Q_UNREACHABLE();
}
