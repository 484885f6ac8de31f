#pragma once

#include <QObject>
#include <QtQml/qqmlregistration.h>

// The models' own headers: the QML types of the makers' results.
#include "integrations/diagnostics/DiagnosticsRunner.h"
#include "integrations/page/IntegrationsViewModel.h"
#include "onboarding/OnboardingModel.h"
#include "onboarding/TutorialModel.h"
#include "onboarding/TutorialModels.h"
#include "settings/AboutSettingsViewModel.h"
#include "settings/AppearanceSettingsViewModel.h"
#include "settings/GeneralSettingsViewModel.h"
#include "settings/MyInfoViewModel.h"
#include "settings/OpenAISettingsViewModel.h"
#include "settings/SettingsViewModel.h"
#include "skills/SkillsSettingsViewModel.h"

class AppContext;
class QQuickItem;

// Makes the view-models of the windows' pages over the application's
// services. A window is given the maker as its `pages`; each page asks for
// its model when it is made, so nothing is made before a page is shown.
// Every model is a new child of the item it is made for and goes with it.
// The context outlives the maker and everything it made.
class PageModels : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("given to the windows by their owner")

public:
    explicit PageModels(AppContext &context, QObject *parent = nullptr);

    // The settings window and its pages.
    Q_INVOKABLE SettingsViewModel *settings(QQuickItem *item);
    Q_INVOKABLE GeneralSettingsViewModel *general(QQuickItem *item);
    Q_INVOKABLE OpenAISettingsViewModel *openAI(QQuickItem *item);
    Q_INVOKABLE MyInfoViewModel *myInfo(QQuickItem *item);
    Q_INVOKABLE SkillsSettingsViewModel *skills(QQuickItem *item);
    Q_INVOKABLE IntegrationsViewModel *integrations(QQuickItem *item);
    Q_INVOKABLE AppearanceSettingsViewModel *appearance(QQuickItem *item);
    Q_INVOKABLE DiagnosticsRunner *diagnostics(QQuickItem *item);
    Q_INVOKABLE AboutSettingsViewModel *about(QQuickItem *item);

    // The onboarding's pages and the tutorial's.
    Q_INVOKABLE OnboardingModel *onboarding(QQuickItem *item);
    Q_INVOKABLE TutorialModel *tutorial(QQuickItem *item);
    // Makes each tutorial's model, for the views that open tutorials.
    Q_INVOKABLE TutorialModels *tutorials();

private:
    AppContext &m_context;
    TutorialModels *m_tutorials = nullptr;
};
