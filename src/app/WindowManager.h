#pragma once

#include "app/PageModels.h"
#include "settings/SettingsTab.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QQuickWindow>

#include <chrono>
#include <memory>

class AppContext;
class QQmlEngine;

// Tarnel's ordinary windows, each made on first use and brought to the
// front when asked for: the settings (made once, then shown again as left),
// the onboarding of the first launch, and the tutorial that follows it.
// Main thread only.
class WindowManager : public QObject
{
    Q_OBJECT
public:
    // Delay between the end of onboarding and the tutorial.
    static constexpr std::chrono::milliseconds kTutorialDelay{500};

    // The windows' pages work on the services of `context`; windows are made
    // from `engine` (its own one when null). Both must outlive the manager.
    explicit WindowManager(AppContext &context, QQmlEngine *engine = nullptr, QObject *parent = nullptr);
    ~WindowManager() override;

    void openSettings();
    // The same, showing `tab`.
    void openSettingsOn(SettingsTab tab);
    void showOnboarding();
    // The onboarding's end: its window goes, the fact is stored,
    // onboardingFinished() is announced and the tutorial follows.
    void onboardingDidFinish();
    // A new window each time; an earlier one stays until the user closes it.
    // A closed tutorial window is gone.
    void showTutorial();

    QQuickWindow *settingsWindow() const { return m_settingsWindow; }
    QQuickWindow *onboardingWindow() const { return m_onboardingWindow; }
    QQuickWindow *tutorialWindow() const { return m_tutorialWindow; }

signals:
    void onboardingFinished();

private slots:
    void onOnboardingDismissed();

private:
    QQmlEngine *engine();
    QQuickWindow *createWindow(const QString &file);

    QPointer<QQmlEngine> m_engine;
    AppContext &m_context;
    PageModels m_pages;
    std::unique_ptr<QQmlEngine> m_ownEngine;
    QList<QPointer<QQuickWindow>> m_windows; // every window made, for the clean-up
    QPointer<QQuickWindow> m_settingsWindow;
    QPointer<QQuickWindow> m_onboardingWindow;
    QPointer<QQuickWindow> m_tutorialWindow;
};
