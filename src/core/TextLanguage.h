#pragma once

#include <QObject>
#include <QString>

#include <optional>

class UserDefaults;

// The language every text comes out in is one for the whole process, as the
// default locale is: L() reads it on any thread, from code that has no
// settings at hand. The application context keeps it equal to its settings'
// "app_language" (unset: the system's languages decide).
class TextLanguage : public QObject
{
    Q_OBJECT

public:
    // The stored "app_language", or nullopt while the user has not chosen.
    static std::optional<QString> appLanguage();
    // Sets it; languageChanged() follows on the notifier's thread when it
    // differs. Any thread.
    static void setAppLanguage(std::optional<QString> code);

    // Keeps the language equal to `settings`' "app_language" (a string;
    // anything else counts as unset) for as long as `settings` lives.
    static void follow(UserDefaults &settings);

    // Sends languageChanged() whenever the stored language changes.
    static TextLanguage &notifier();

signals:
    void languageChanged();

private:
    TextLanguage() = default;
};
