#include "onboarding/OnboardingModel.h"

#include "core/AuthManager.h"
#include "core/DatabaseManager.h"
#include "settings/GeneralSettingsViewModel.h"
#include "core/Localization.h"
#include "onboarding/OnboardingLog.h"
#include "core/UserDefaults.h"

#include <exception>

namespace {

bool isBlank(QChar c)
{
    return c == QLatin1Char('\t') || c.category() == QChar::Separator_Space;
}

// The user has just read the pages in this language: offer it first.
QString initialLanguage(const UserDefaults &defaults, const QStringList &preferredLanguages)
{
    const QString texts = Localization::textLanguage(
        defaults.stringValue(GeneralSettingsViewModel::kAppLanguageKey), preferredLanguages);
    return texts == QLatin1String("fr") ? OnboardingModel::kFrenchName : OnboardingModel::kEnglishName;
}

} // namespace

OnboardingModel::OnboardingModel(UserDefaults &defaults, AuthManager &auth, DatabaseManager *memories,
                                 QObject *parent)
    : OnboardingModel(defaults, auth, memories, Localization::preferredLanguages(), parent)
{
}

OnboardingModel::OnboardingModel(UserDefaults &defaults, AuthManager &auth, DatabaseManager *memories,
                                 const QStringList &preferredLanguages, QObject *parent)
    : QObject(parent)
    , m_defaults(defaults)
    , m_auth(auth)
    , m_memories(memories)
    , m_spokenLanguage(defaults.stringValue(kSpokenLanguageKey)
                           .value_or(initialLanguage(defaults, preferredLanguages)))
    , m_languages(GeneralSettingsViewModel::spokenLanguages())
{
}

QString OnboardingModel::trimBlanks(const QString &text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && isBlank(text.at(begin)))
        ++begin;
    while (end > begin && isBlank(text.at(end - 1)))
        --end;
    return text.mid(begin, end - begin);
}

bool OnboardingModel::canSaveName() const
{
    return !trimBlanks(m_firstName).isEmpty() && !trimBlanks(m_lastName).isEmpty();
}

void OnboardingModel::setText(QString &field, const QString &text, void (OnboardingModel::*changed)())
{
    if (field == text)
        return;
    const bool couldSave = canSaveName();
    field = text;
    emit(this->*changed)();
    if (canSaveName() != couldSave)
        emit canSaveNameChanged();
}

void OnboardingModel::setFirstName(const QString &name)
{
    setText(m_firstName, name, &OnboardingModel::firstNameChanged);
}

void OnboardingModel::setLastName(const QString &name)
{
    setText(m_lastName, name, &OnboardingModel::lastNameChanged);
}

void OnboardingModel::setSpokenLanguage(const QString &language)
{
    setText(m_spokenLanguage, language, &OnboardingModel::spokenLanguageChanged);
}

void OnboardingModel::setJob(const QString &text)
{
    setText(m_job, text, &OnboardingModel::jobChanged);
}

void OnboardingModel::setMusicGenre(const QString &text)
{
    setText(m_musicGenre, text, &OnboardingModel::musicGenreChanged);
}

void OnboardingModel::setRelaxWay(const QString &text)
{
    setText(m_relaxWay, text, &OnboardingModel::relaxWayChanged);
}

void OnboardingModel::setObjective(const QString &text)
{
    setText(m_objective, text, &OnboardingModel::objectiveChanged);
}

void OnboardingModel::goToPage(int page)
{
    if (page == m_currentPage || page < 0 || page >= kPageCount)
        return;
    m_currentPage = page;
    emit currentPageChanged();
}

void OnboardingModel::start()
{
    if (m_currentPage == 0)
        goToPage(1);
}

void OnboardingModel::saveNameAndLanguage()
{
    if (m_currentPage != 1 || !canSaveName())
        return;
    const QString first = trimBlanks(m_firstName);
    const QString last = trimBlanks(m_lastName);
    const QString displayName = last.isEmpty() ? first : first + QLatin1Char(' ') + last;
    // The settings first: they are kept even when the memory cannot be.
    m_auth.setDisplayName(displayName);
    m_defaults.setValue(kDisplayNameKey, displayName);
    m_defaults.setValue(kSpokenLanguageKey, m_spokenLanguage);
    qCInfo(lcOnboarding) << "Name and spoken language stored";
    remember(QStringLiteral("prenom: ") + first + QStringLiteral(", nom: ") + last + QStringLiteral(", langue: ")
                 + m_spokenLanguage,
             QStringLiteral("info_perso"));
    goToPage(2);
}

void OnboardingModel::showAboutYou()
{
    if (m_currentPage == 2)
        goToPage(3);
}

void OnboardingModel::saveAboutYou()
{
    const struct
    {
        const QString &answer;
        QString prefix;
        QString category;
    } questions[] = {
        {m_job, QStringLiteral("travaille comme "), QStringLiteral("work")},
        {m_musicGenre, QStringLiteral("écoute "), QStringLiteral("preference")},
        {m_relaxWay, QStringLiteral("se détend avec "), QStringLiteral("preference")},
        {m_objective, QStringLiteral("objectif actuel: "), QStringLiteral("general")},
    };
    for (const auto &question : questions) {
        const QString answer = trimBlanks(question.answer);
        if (!answer.isEmpty())
            remember(question.prefix + answer, question.category);
    }
}

void OnboardingModel::finish()
{
    if (m_finished || m_currentPage != 3)
        return;
    m_finished = true;
    saveAboutYou();
    qCInfo(lcOnboarding) << "Onboarding pages done";
    emit dismissed();
}

void OnboardingModel::remember(const QString &content, const QString &category)
{
    // The onboarding goes on without the memory: it is a help for the agent,
    // not something the user has to fix now.
    if (!m_memories || !m_memories->isOpen()) {
        qCInfo(lcOnboarding) << "No memories store; the answer in" << category << "is not remembered";
        return;
    }
    try {
        m_memories->saveMemory(content, category);
    } catch (const std::exception &error) {
        qCWarning(lcOnboarding) << "Could not remember an answer in" << category << ":" << error.what();
    }
}
