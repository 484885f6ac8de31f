#pragma once

#include "skills/ModelOption.h"
#include "skills/Skill.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <optional>

// The state behind the skill editor. It edits a private copy of one skill
// and never touches the store: Back hands none to onDone, Save hands the
// copy exactly as edited (nothing trimmed, no date changed). The fields the
// editor has no control for pass through unchanged. onDone is called at most
// once; the owner then closes the editor.
class SkillEditorViewModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT

    Q_PROPERTY(QString icon READ icon WRITE setIcon NOTIFY iconChanged)
    Q_PROPERTY(QString name READ name WRITE setName NOTIFY nameChanged)
    Q_PROPERTY(QString keywords READ keywords WRITE setKeywords NOTIFY keywordsChanged)
    Q_PROPERTY(QString prompt READ prompt WRITE setPrompt NOTIFY promptChanged)

    // The model picker: the entries' names, the entry shown (-1 when the
    // stored model is none of them) and the stored id ("" for the default).
    Q_PROPERTY(QStringList modelNames READ modelNames CONSTANT)
    Q_PROPERTY(int modelIndex READ modelIndex WRITE setModelIndex NOTIFY modelChanged)
    Q_PROPERTY(QString modelId READ modelId NOTIFY modelChanged)

    // One row per tool group: id, name, subtitle ("" for none), icon (a
    // symbol name), isOn, showsDivider.
    Q_PROPERTY(QVariantList toolGroups READ toolGroupRows NOTIFY toolGroupsChanged)

    Q_PROPERTY(bool isNew READ isNew CONSTANT)
    Q_PROPERTY(QString title READ title CONSTANT)
    Q_PROPERTY(qint64 wordLimit READ wordLimit CONSTANT)
    Q_PROPERTY(int wordCount READ wordCount NOTIFY promptChanged)
    Q_PROPERTY(bool isOverLimit READ isOverLimit NOTIFY promptChanged)
    Q_PROPERTY(QString counterText READ counterText NOTIFY promptChanged)
    // The hint under the instructions shows while nothing at all is typed.
    Q_PROPERTY(bool showsPlaceholder READ showsPlaceholder NOTIFY promptChanged)
    Q_PROPERTY(bool canSave READ canSave NOTIFY validityChanged)
    Q_PROPERTY(bool saveAllowed READ saveAllowed NOTIFY validityChanged)

public:
    using OnDone = std::function<void(const std::optional<Skill> &)>;

    // An editor on a new blank skill with the usual word limit and nobody to
    // tell: what a view shows when it is given no editor of its own.
    explicit SkillEditorViewModel(QObject *parent = nullptr);
    SkillEditorViewModel(const Skill &skill, bool isNew, OnDone onDone, qint64 wordLimit,
                         QObject *parent = nullptr);

    // The picker's entries, built at each call so the first name follows the
    // language in force.
    static QList<ModelOption> modelOptions();

    const Skill &skill() const { return m_skill; }

    QString icon() const { return m_skill.icon; }
    void setIcon(const QString &icon);
    QString name() const { return m_skill.name; }
    void setName(const QString &name);
    QString keywords() const { return m_skill.keywords; }
    void setKeywords(const QString &keywords);
    QString prompt() const { return m_skill.prompt; }
    void setPrompt(const QString &prompt);

    QStringList modelNames() const;
    int modelIndex() const;
    void setModelIndex(int index);
    QString modelId() const { return m_skill.model.value_or(QString()); }

    QVariantList toolGroupRows() const;
    // On: appends the id unless it is already listed. Off: removes every
    // occurrence, the others keeping their order.
    Q_INVOKABLE void setToolGroupEnabled(const QString &id, bool enabled);

    bool isNew() const { return m_isNew; }
    QString title() const;
    qint64 wordLimit() const { return m_wordLimit; }
    int wordCount() const;
    bool isOverLimit() const { return wordCount() > m_wordLimit; }
    QString counterText() const;
    bool showsPlaceholder() const { return m_skill.prompt.isEmpty(); }
    // Name and instructions both hold more than spaces and tabs.
    bool canSave() const;
    bool saveAllowed() const { return canSave() && !isOverLimit(); }

    Q_INVOKABLE void back();
    Q_INVOKABLE void save();

signals:
    void iconChanged();
    void nameChanged();
    void keywordsChanged();
    void promptChanged();
    void modelChanged();
    void toolGroupsChanged();
    void validityChanged();

private:
    void finish(const std::optional<Skill> &result);

    Skill m_skill;
    bool m_isNew = true;
    OnDone m_onDone;
    qint64 m_wordLimit = 0;
    bool m_finished = false;
};
