#pragma once

#include "core/UserDefaults.h"

#include <QDir>
#include <QImage>
#include <QQuickItem>
#include <QQuickWindow>
#include <QStringList>
#include <QTest>

// Helpers shared by the settings tests.
namespace SettingsTestSupport {

// The settings keys the pages write, cleared between tests.
inline void clearPageSettings(UserDefaults &settings)
{
    for (const char *key : {"app_language", "spoken_language", "selected_microphone_id", "openai_llm_model",
                            "fab_hidden", "fab_size", "has_chosen_paste_mode", "paste_mode_direct",
                            "shortcut_toggleRecording", "shortcut_toggleAgentMode"})
        settings.remove(QLatin1String(key));
}

// An item by name in the visual tree under `item` (items a Repeater or a
// Loader made are not always QObject children of their parent).
inline QQuickItem *find(QQuickItem *item, const QString &objectName)
{
    if (!item)
        return nullptr;
    if (item->objectName() == objectName)
        return item;
    for (QQuickItem *child : item->childItems()) {
        if (QQuickItem *found = find(child, objectName))
            return found;
    }
    return nullptr;
}

inline QQuickItem *find(QQuickWindow *window, const QString &objectName)
{
    return window ? find(window->contentItem(), objectName) : nullptr;
}

// Clicks the middle of an item of the window.
inline bool click(QQuickWindow *window, QQuickItem *item)
{
    if (!window || !item)
        return false;
    const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
    QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, centre.toPoint());
    return true;
}

// Keeps the picture under $TARNEL_SCREENSHOTS when it is set, to look at.
inline void keep(const QImage &image, const QString &name)
{
    const QString folder = qEnvironmentVariable("TARNEL_SCREENSHOTS");
    if (folder.isEmpty())
        return;
    QDir().mkpath(folder);
    image.save(QDir(folder).filePath(name + QStringLiteral(".png")));
}

// True when the image holds more than one colour.
inline bool drawsSomething(const QImage &image)
{
    if (image.isNull())
        return false;
    const QRgb first = image.pixel(0, 0);
    for (int y = 0; y < image.height(); y += 2) {
        for (int x = 0; x < image.width(); x += 2) {
            if (image.pixel(x, y) != first)
                return true;
        }
    }
    return false;
}

} // namespace SettingsTestSupport
