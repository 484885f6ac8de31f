#include "skills/SkillsSettingsViewModel.h"

#include "skills/SkillManager.h"

#include <QPointer>

#include <memory>

namespace {

const QString defaultIcon = QStringLiteral("⭐");

QUuid uuidFrom(const QString &id)
{
    return QUuid::fromString(id);
}

} // namespace

SkillsSettingsViewModel::SkillsSettingsViewModel(SkillManager &store, QNetworkAccessManager &network,
                                                 KeychainHelper &keychain, CreatorFactory makeCreator,
                                                 QObject *parent)
    : QObject(parent)
    , m_store(store)
    , m_makeCreator(std::move(makeCreator))
{
    if (!m_makeCreator) {
        m_makeCreator = [&network, &keychain](AISkillCreatorViewModel::OnDone onDone) {
            return new AISkillCreatorViewModel(network, keychain, std::move(onDone));
        };
    }
    connect(&m_store, &SkillManager::skillsChanged, this, &SkillsSettingsViewModel::skillsChanged);
    connect(&m_store, &SkillManager::saveErrorChanged, this, &SkillsSettingsViewModel::saveErrorChanged);
}

Skill SkillsSettingsViewModel::newBlankSkill()
{
    Skill skill = Skill::makeNew();
    skill.icon = defaultIcon;
    return skill;
}

QVariantList SkillsSettingsViewModel::skillRows() const
{
    QVariantList rows;
    for (const Skill &skill : m_store.skills()) {
        rows.append(QVariantMap{
            {QStringLiteral("id"), skill.id.toString(QUuid::WithoutBraces)},
            {QStringLiteral("name"), skill.name},
            {QStringLiteral("icon"), skill.icon.isEmpty() ? defaultIcon : skill.icon},
            {QStringLiteral("isEnabled"), skill.isEnabled},
        });
    }
    return rows;
}

QString SkillsSettingsViewModel::saveError() const
{
    return m_store.saveError();
}

bool SkillsSettingsViewModel::isEmpty() const
{
    return m_store.skills().isEmpty();
}

bool SkillsSettingsViewModel::canCreate() const
{
    return m_store.skills().size() < SkillManager::maxSkills;
}

void SkillsSettingsViewModel::edit(const QString &id)
{
    const QUuid uuid = uuidFrom(id);
    for (const Skill &skill : m_store.skills()) {
        if (skill.id == uuid) {
            m_editingSkill = skill;
            updateEditor();
            return;
        }
    }
}

void SkillsSettingsViewModel::toggle(const QString &id)
{
    m_store.toggle(uuidFrom(id));
}

void SkillsSettingsViewModel::remove(const QString &id)
{
    m_store.remove(uuidFrom(id));
}

void SkillsSettingsViewModel::createManually()
{
    if (!canCreate())
        return;
    m_isCreating = true;
    updateEditor();
}

void SkillsSettingsViewModel::createWithAI()
{
    if (!canCreate() || m_aiCreator)
        return;
    // The generator learns who it is only after it is made, so its handler
    // finds it through this shared pointer.
    auto self = std::make_shared<QPointer<AISkillCreatorViewModel>>();
    AISkillCreatorViewModel *creator = m_makeCreator(
        [this, self](const std::optional<Skill> &skill) { creatorDone(*self, skill); });
    *self = creator;
    creator->setParent(this);
    // A closed sheet's generation that fails has nothing more to give.
    connect(creator, &AISkillCreatorViewModel::isGeneratingChanged, this, [this, creator] {
        if (creator != m_aiCreator && !creator->isGenerating())
            creator->deleteLater();
    });
    m_aiCreator = creator;
    emit aiCreatorChanged();
}

void SkillsSettingsViewModel::dismissAICreator()
{
    closeCreator();
}

void SkillsSettingsViewModel::closeCreator()
{
    if (!m_aiCreator)
        return;
    AISkillCreatorViewModel *creator = m_aiCreator;
    m_aiCreator = nullptr;
    if (!creator->isGenerating())
        creator->deleteLater();
    emit aiCreatorChanged();
}

void SkillsSettingsViewModel::creatorDone(AISkillCreatorViewModel *creator, const std::optional<Skill> &skill)
{
    if (skill) {
        // Not stored yet: it reaches the store only if the user saves it.
        m_isNewFromAI = true;
        m_editingSkill = skill;
    }
    closeCreator();
    if (skill && creator)
        creator->deleteLater();
    updateEditor();
}

void SkillsSettingsViewModel::editorDone(const std::optional<Skill> &skill)
{
    if (skill) {
        if (m_isNewFromAI)
            m_store.add(*skill);
        else
            m_store.update(*skill);
    }
    m_editingSkill.reset();
    m_isNewFromAI = false;
    updateEditor();
}

void SkillsSettingsViewModel::blankEditorDone(const std::optional<Skill> &skill)
{
    if (skill)
        m_store.add(*skill);
    m_isCreating = false;
    updateEditor();
}

void SkillsSettingsViewModel::updateEditor()
{
    const EditorKind kind = m_editingSkill ? EditorKind::Skill
                            : m_isCreating ? EditorKind::Blank
                                           : EditorKind::None;
    const QUuid skillId = m_editingSkill ? m_editingSkill->id : QUuid();
    if (kind == m_editorKind && skillId == m_editorSkillId && m_isNewFromAI == m_editorIsNew)
        return;

    // The old editor may be the one calling us: it goes once its call is over.
    if (m_editor)
        m_editor->deleteLater();
    m_editor = nullptr;
    m_editorKind = kind;
    m_editorSkillId = skillId;
    m_editorIsNew = m_isNewFromAI;

    if (kind == EditorKind::Skill) {
        m_editor = new SkillEditorViewModel(
            *m_editingSkill, m_isNewFromAI, [this](const std::optional<Skill> &skill) { editorDone(skill); },
            wordLimit, this);
    } else if (kind == EditorKind::Blank) {
        m_editor = new SkillEditorViewModel(
            newBlankSkill(), true, [this](const std::optional<Skill> &skill) { blankEditorDone(skill); },
            wordLimit, this);
    }
    emit editorChanged();
}
