#include "core/AuthManager.h"

#include "core/UserDefaults.h"

AuthManager::AuthManager(const UserDefaults &defaults, QObject *parent)
    : QObject(parent)
{
    std::optional<QString> userId = defaults.stringValue(QStringLiteral("auth_user_id"));
    if (!userId)
        return;
    m_userId = std::move(userId);
    m_userEmail = defaults.stringValue(QStringLiteral("auth_user_email"));
    m_displayName = defaults.stringValue(QStringLiteral("auth_display_name"));
    m_isSignedIn = true;
}

void AuthManager::setSignedIn(bool signedIn)
{
    if (m_isSignedIn == signedIn)
        return;
    m_isSignedIn = signedIn;
    emit isSignedInChanged();
}

void AuthManager::setUserEmail(const std::optional<QString> &email)
{
    if (m_userEmail == email)
        return;
    m_userEmail = email;
    emit userEmailChanged();
}

void AuthManager::setDisplayName(const std::optional<QString> &name)
{
    if (m_displayName == name)
        return;
    m_displayName = name;
    emit displayNameChanged();
}

void AuthManager::setUserId(const std::optional<QString> &id)
{
    if (m_userId == id)
        return;
    m_userId = id;
    emit userIdChanged();
}

void AuthManager::setLoading(bool loading)
{
    if (m_isLoading == loading)
        return;
    m_isLoading = loading;
    emit isLoadingChanged();
}
