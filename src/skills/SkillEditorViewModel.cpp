/*
 * Backs the skill editor with setters that ignore unchanged values and otherwise update the
 * private copy and emit the matching signal. name and prompt also emit validityChanged because
 * canSave and saveAllowed depend on them. The model picker maps between a list index and the
 * optional model id through modelOptions(), which is rebuilt at each call. The tool-group rows are
 * rebuilt from ToolGroupInfo::all() against the copy's list. Back and Save both pass through
 * finish(), which calls onDone at most once.
 */
#include "skills/SkillEditorViewModel.h"

#include "core/Localization.h"
#include "skills/SkillsSettingsViewModel.h"
#include "skills/ToolGroupInfo.h"
#include "core/Words.h"

#include <algorithm>

namespace {

bool isSpaceOrTab(QChar c)
{
    // Besides the tab, any Unicode space separator counts as blank, such as a no-break space; line
    // breaks are not in that category.
    return c == QLatin1Char('\t') || c.category() == QChar::Separator_Space;
}

// Line breaks count as content here: only spaces and tabs make a field blank.
bool hasContent(const QString &text)
{
    return std::any_of(text.cbegin(), text.cend(), [](QChar c) { return !isSpaceOrTab(c); });
}

} // namespace

// Built with no onDone, so Back and Save only mark the editor finished.
SkillEditorViewModel::SkillEditorViewModel(QObject *parent)
    : SkillEditorViewModel(SkillsSettingsViewModel::newBlankSkill(), true, {},
                           SkillsSettingsViewModel::wordLimit, parent)
{
}

SkillEditorViewModel::SkillEditorViewModel(const Skill &skill, bool isNew, OnDone onDone, qint64 wordLimit,
                                           QObject *parent)
    : QObject(parent)
    , m_skill(skill)
    , m_isNew(isNew)
    , m_onDone(std::move(onDone))
    , m_wordLimit(wordLimit)
{
}

QList<ModelOption> SkillEditorViewModel::modelOptions()
{
    return {
        {QString(), L(QStringLiteral("model_default"))},
        {QStringLiteral("gpt-5.4-nano"), QStringLiteral("GPT-5.4 Nano")},
        {QStringLiteral("gpt-5.4-mini"), QStringLiteral("GPT-5.4 Mini")},
        {QStringLiteral("gpt-5.4"), QStringLiteral("GPT-5.4")},
    };
}

void SkillEditorViewModel::setIcon(const QString &icon)
{
    if (icon == m_skill.icon)
        return;
    m_skill.icon = icon;
    emit iconChanged();
}

void SkillEditorViewModel::setName(const QString &name)
{
    if (name == m_skill.name)
        return;
    m_skill.name = name;
    emit nameChanged();
    // canSave reads the name, so bindings on canSave and saveAllowed must be told as well.
    emit validityChanged();
}

void SkillEditorViewModel::setKeywords(const QString &keywords)
{
    if (keywords == m_skill.keywords)
        return;
    m_skill.keywords = keywords;
    emit keywordsChanged();
}

void SkillEditorViewModel::setPrompt(const QString &prompt)
{
    if (prompt == m_skill.prompt)
        return;
    m_skill.prompt = prompt;
    emit promptChanged();
    emit validityChanged();
}

QStringList SkillEditorViewModel::modelNames() const
{
    QStringList names;
    for (const ModelOption &option : modelOptions())
        names.append(option.name);
    return names;
}

int SkillEditorViewModel::modelIndex() const
{
    // A skill whose model is none gives "" here and matches the default entry at index 0.
    const QString id = modelId();
    const QList<ModelOption> options = modelOptions();
    for (int i = 0; i < options.size(); ++i) {
        if (options.at(i).id == id)
            return i;
    }
    // A model this version does not offer stays stored until the user picks
    // an entry.
    return -1;
}

void SkillEditorViewModel::setModelIndex(int index)
{
    const QList<ModelOption> options = modelOptions();
    // Out-of-range indexes are ignored, and choosing the entry already shown emits nothing.
    if (index < 0 || index >= options.size() || index == modelIndex())
        return;
    const QString id = options.at(index).id;
    // Choosing the default entry stores none rather than an empty string, which keeps the "none
    // means default" rule of Skill.
    m_skill.model = id.isEmpty() ? std::nullopt : std::optional<QString>(id);
    emit modelChanged();
}

QVariantList SkillEditorViewModel::toolGroupRows() const
{
    const QList<ToolGroupInfo> groups = ToolGroupInfo::all();
    QVariantList rows;
    for (const ToolGroupInfo &group : groups) {
        rows.append(QVariantMap{
            {QStringLiteral("id"), group.id},
            {QStringLiteral("name"), group.name},
            {QStringLiteral("subtitle"), group.subtitle.value_or(QString())},
            {QStringLiteral("icon"), group.icon},
            {QStringLiteral("isOn"), m_skill.toolGroups.contains(group.id)},
            {QStringLiteral("showsDivider"), group.id != groups.last().id},
        });
    }
    return rows;
}

void SkillEditorViewModel::setToolGroupEnabled(const QString &id, bool enabled)
{
    // Nothing changes and nothing is emitted when the group is already in the wanted state, so
    // enabling it twice never lists it twice.
    if (enabled == m_skill.toolGroups.contains(id))
        return;
    if (enabled)
        m_skill.toolGroups.append(id);
    else
        m_skill.toolGroups.removeAll(id);
    emit toolGroupsChanged();
}

QString SkillEditorViewModel::title() const
{
    return L(m_isNew ? QStringLiteral("skills_new") : QStringLiteral("skills_edit"));
}

int SkillEditorViewModel::wordCount() const
{
    return int(splitIntoWords(m_skill.prompt).size());
}

QString SkillEditorViewModel::counterText() const
{
    // For 12 words and a limit of 300, this gives "12/300" followed by the localised label for
    // words.
    return QStringLiteral("%1/%2 %3").arg(wordCount()).arg(m_wordLimit).arg(L(QStringLiteral("agent_words")));
}

bool SkillEditorViewModel::canSave() const
{
    return hasContent(m_skill.name) && hasContent(m_skill.prompt);
}

void SkillEditorViewModel::back()
{
    finish(std::nullopt);
}

void SkillEditorViewModel::save()
{
    // When saving is not allowed, Save does nothing: there is no message and onDone is not called.
    if (saveAllowed())
        finish(m_skill);
}

void SkillEditorViewModel::finish(const std::optional<Skill> &result)
{
    // A second click before the page has closed the editor must not add the
    // skill twice.
    if (m_finished)
        return;
    // The flag is set before onDone runs, so a call made from inside onDone also returns early.
    m_finished = true;
    if (m_onDone)
        m_onDone(result);
}
