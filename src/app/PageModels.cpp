#include "app/PageModels.h"

#include "agent/InstructionsFile.h"
#include "app/AppContext.h"
#include "integrations/diagnostics/DiagnosticsChecks.h"
#include "integrations/diagnostics/DiagnosticsRunner.h"
#include "integrations/diagnostics/OpenAIKeyChecker.h"
#include "integrations/notion/NotionAPI.h"
#include "integrations/page/IntegrationsViewModel.h"
#include "onboarding/OnboardingModel.h"
#include "platform/x11/KeySynth.h"
#include "settings/AboutSettingsViewModel.h"
#include "settings/AppearanceSettingsViewModel.h"
#include "settings/GeneralSettingsViewModel.h"
#include "settings/MyInfoViewModel.h"
#include "settings/OpenAISettingsViewModel.h"
#include "settings/SettingsViewModel.h"
#include "skills/SkillsSettingsViewModel.h"

#include <QQmlEngine>
#include <QQuickItem>

namespace {

// The item owns the model; the script engine never collects it.
template <class Model>
Model *ownedBy(QQuickItem *item, Model *model)
{
    model->setParent(item);
    QQmlEngine::setObjectOwnership(model, QQmlEngine::CppOwnership);
    return model;
}

} // namespace

PageModels::PageModels(AppContext &context, QObject *parent)
    : QObject(parent)
    , m_context(context)
{
    // Its owner keeps it; the script engine never collects it.
    QQmlEngine::setObjectOwnership(this, QQmlEngine::CppOwnership);
}

SettingsViewModel *PageModels::settings(QQuickItem *item)
{
    return ownedBy(item, new SettingsViewModel(m_context.settings()));
}

GeneralSettingsViewModel *PageModels::general(QQuickItem *item)
{
    return ownedBy(item, new GeneralSettingsViewModel(m_context.microphones(), m_context.settings()));
}

OpenAISettingsViewModel *PageModels::openAI(QQuickItem *item)
{
    return ownedBy(item, new OpenAISettingsViewModel(m_context.settings(), m_context.network(), m_context.keychain(),
                                                     OpenAIKeyChecker::keyPageTimeout));
}

MyInfoViewModel *PageModels::myInfo(QQuickItem *item)
{
    return ownedBy(item, new MyInfoViewModel(InstructionsFile::path(), m_context.scheduler()));
}

SkillsSettingsViewModel *PageModels::skills(QQuickItem *item)
{
    return ownedBy(item, new SkillsSettingsViewModel(m_context.skills(), m_context.network(), m_context.keychain()));
}

IntegrationsViewModel *PageModels::integrations(QQuickItem *item)
{
    return ownedBy(item, new IntegrationsViewModel(m_context.notionSignIn(), m_context.spotifySignIn(),
                                                   m_context.googleSignIn(), m_context.permissions(),
                                                   m_context.network(), NotionAPI::requestTimeout));
}

AppearanceSettingsViewModel *PageModels::appearance(QQuickItem *item)
{
    return ownedBy(item, new AppearanceSettingsViewModel(m_context.settings(), m_context.notifications(),
                                                         &KeySynth::isTrusted));
}

DiagnosticsRunner *PageModels::diagnostics(QQuickItem *item)
{
    return ownedBy(item, new DiagnosticsRunner(DiagnosticsChecks(m_context.permissions(), m_context.launcher(),
                                                                 m_context.network(), m_context.keychain())));
}

AboutSettingsViewModel *PageModels::about(QQuickItem *item)
{
    return ownedBy(item, new AboutSettingsViewModel(m_context.launcher()));
}

OnboardingModel *PageModels::onboarding(QQuickItem *item)
{
    return ownedBy(item, new OnboardingModel(m_context.settings(), m_context.account(), &m_context.database()));
}

TutorialModel *PageModels::tutorial(QQuickItem *item)
{
    return tutorials()->make(item);
}

TutorialModels *PageModels::tutorials()
{
    // Made when a tutorial is first opened: the network access and the
    // keychain it hands the key page are not needed at launch.
    if (!m_tutorials)
        m_tutorials = new TutorialModels(m_context.launcher(), m_context.network(), m_context.keychain(), this);
    return m_tutorials;
}
