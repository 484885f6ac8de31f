#pragma once

#include <QString>

class UserDefaults;

// Credentials of the product's backend. They are never compiled in: each is
// read at run time from the environment variable of its name, else from the
// user default of the same name, and is empty when neither is set.
namespace BuildSecrets {

inline constexpr char backendTokenName[] = "TARNEL_BACKEND_TOKEN";
inline constexpr char backendAppKeyName[] = "TARNEL_BACKEND_APP_KEY";

QString backendBearerToken(const UserDefaults &settings);
QString backendAppKey(const UserDefaults &settings);

} // namespace BuildSecrets
