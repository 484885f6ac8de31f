#pragma once

#include <QObject>
#include <QString>

#include <optional>

class UserDefaults;

// The user's local account fields. Loaded once, when the object is made,
// from the settings "auth_user_id", "auth_user_email" and
// "auth_display_name"; without "auth_user_id" the other two are not read and
// every field keeps its initial value. Setting a field does not write the
// settings back (the onboarding writes "auth_display_name" itself). Used on
// the main thread.
class AuthManager : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool isSignedIn READ isSignedIn WRITE setSignedIn NOTIFY isSignedInChanged)
    Q_PROPERTY(bool isLoading READ isLoading WRITE setLoading NOTIFY isLoadingChanged)

public:
    explicit AuthManager(const UserDefaults &defaults, QObject *parent = nullptr);

    bool isSignedIn() const { return m_isSignedIn; }
    std::optional<QString> userEmail() const { return m_userEmail; }
    std::optional<QString> displayName() const { return m_displayName; }
    std::optional<QString> userId() const { return m_userId; }
    bool isLoading() const { return m_isLoading; }

    void setSignedIn(bool signedIn);
    void setUserEmail(const std::optional<QString> &email);
    void setDisplayName(const std::optional<QString> &name);
    void setUserId(const std::optional<QString> &id);
    void setLoading(bool loading);

signals:
    void isSignedInChanged();
    void userEmailChanged();
    void displayNameChanged();
    void userIdChanged();
    void isLoadingChanged();

private:
    bool m_isSignedIn = false;
    std::optional<QString> m_userEmail;
    std::optional<QString> m_displayName;
    std::optional<QString> m_userId;
    bool m_isLoading = false;
};
