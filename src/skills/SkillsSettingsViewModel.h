#pragma once

#include "skills/AISkillCreatorViewModel.h"
#include "skills/Skill.h"
#include "skills/SkillEditorViewModel.h"

#include <QObject>
#include <QString>
#include <QUuid>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <optional>

class KeychainHelper;
class QNetworkAccessManager;
class SkillManager;

// The state behind the skills page: the list of the user's skills, their
// switches and delete buttons, and in place of the list the editor, on an
// existing skill, on a new blank one or on one the generator just wrote. The
// page is the only place where skills are added, changed and removed; the
// editor and the generator only hand skills back.
//
// The editor shown is `editor` (null while the list shows); a new editor is
// made each time the page opens one. The generator's sheet shows while
// `aiCreator` is set. A generation still running when its sheet closes is
// kept alive: its skill, when it comes, opens the editor as a new skill.
class SkillsSettingsViewModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by its page's owner with the services it uses")

    // One row per skill in list order: id, name, icon ("⭐" when empty), isEnabled.
    Q_PROPERTY(QVariantList skills READ skillRows NOTIFY skillsChanged)
    Q_PROPERTY(bool isEmpty READ isEmpty NOTIFY skillsChanged)
    // False once the store holds its most skills: both create buttons dim.
    Q_PROPERTY(bool canCreate READ canCreate NOTIFY skillsChanged)
    Q_PROPERTY(SkillEditorViewModel *editor READ editor NOTIFY editorChanged)
    Q_PROPERTY(AISkillCreatorViewModel *aiCreator READ aiCreator NOTIFY aiCreatorChanged)
    Q_PROPERTY(bool showAICreator READ showAICreator NOTIFY aiCreatorChanged)
    // Empty while the skills file takes every change; otherwise the row the
    // page shows, so a change that was not written does not look saved.
    Q_PROPERTY(QString saveError READ saveError NOTIFY saveErrorChanged)

public:
    // Every editor the page opens allows this many words of instructions.
    static constexpr qint64 wordLimit = 500;

    using CreatorFactory = std::function<AISkillCreatorViewModel *(AISkillCreatorViewModel::OnDone)>;

    // The page over `store`; makeCreator builds each generator (by default
    // one that reads the OpenAI key in `keychain` and asks through
    // `network`).
    SkillsSettingsViewModel(SkillManager &store, QNetworkAccessManager &network, KeychainHelper &keychain,
                            CreatorFactory makeCreator = {}, QObject *parent = nullptr);

    // A skill as the create-by-hand button starts it.
    static Skill newBlankSkill();

    QVariantList skillRows() const;
    bool isEmpty() const;
    bool canCreate() const;
    SkillEditorViewModel *editor() const { return m_editor; }
    AISkillCreatorViewModel *aiCreator() const { return m_aiCreator; }
    bool showAICreator() const { return m_aiCreator != nullptr; }
    QString saveError() const;

    // The page's own state, for whoever needs to look.
    const std::optional<Skill> &editingSkill() const { return m_editingSkill; }
    bool isNewFromAI() const { return m_isNewFromAI; }
    bool isCreating() const { return m_isCreating; }

    // Ids are the skills' UUID texts as the rows give them.
    Q_INVOKABLE void edit(const QString &id);
    Q_INVOKABLE void toggle(const QString &id);
    Q_INVOKABLE void remove(const QString &id);
    Q_INVOKABLE void createManually();
    Q_INVOKABLE void createWithAI();
    // The sheet was dismissed some other way than its close button.
    Q_INVOKABLE void dismissAICreator();

signals:
    void skillsChanged();
    void editorChanged();
    void aiCreatorChanged();
    void saveErrorChanged();

private:
    enum class EditorKind { None, Skill, Blank };

    void editorDone(const std::optional<Skill> &skill);
    void blankEditorDone(const std::optional<Skill> &skill);
    void creatorDone(AISkillCreatorViewModel *creator, const std::optional<Skill> &skill);
    void closeCreator();
    // Makes the editor match the state: the skill being edited first, else
    // a blank skill being created, else none.
    void updateEditor();

    SkillManager &m_store;
    CreatorFactory m_makeCreator;

    std::optional<Skill> m_editingSkill;
    bool m_isNewFromAI = false;
    bool m_isCreating = false;

    SkillEditorViewModel *m_editor = nullptr;
    EditorKind m_editorKind = EditorKind::None;
    QUuid m_editorSkillId;
    bool m_editorIsNew = false;

    AISkillCreatorViewModel *m_aiCreator = nullptr;
};
