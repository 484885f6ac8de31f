#include "core/TextLanguage.h"

#include "core/UserDefaults.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QMutex>

namespace {

QMutex g_mutex;
std::optional<QString> g_appLanguage;

} // namespace

std::optional<QString> TextLanguage::appLanguage()
{
    const QMutexLocker lock(&g_mutex);
    return g_appLanguage;
}

void TextLanguage::setAppLanguage(std::optional<QString> code)
{
    {
        const QMutexLocker lock(&g_mutex);
        if (g_appLanguage == code)
            return;
        g_appLanguage = std::move(code);
    }
    TextLanguage &sender = notifier();
    QMetaObject::invokeMethod(&sender, &TextLanguage::languageChanged, Qt::AutoConnection);
}

void TextLanguage::follow(UserDefaults &settings)
{
    const QString key = QStringLiteral("app_language");
    setAppLanguage(settings.stringValue(key));
    QObject::connect(&settings, &UserDefaults::valueChanged, &settings, [&settings, key](const QString &changed) {
        if (changed == key)
            setAppLanguage(settings.stringValue(key));
    });
}

TextLanguage &TextLanguage::notifier()
{
    // Never destroyed: L() may run on a worker thread while the process ends.
    static TextLanguage *const one = [] {
        auto *made = new TextLanguage;
        if (QCoreApplication *app = QCoreApplication::instance())
            made->moveToThread(app->thread());
        return made;
    }();
    return *one;
}
