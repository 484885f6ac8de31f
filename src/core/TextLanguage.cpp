#include "core/TextLanguage.h"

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
