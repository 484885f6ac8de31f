/*
 * Holds what the chooser's view shows, as Qt properties. Each setter except setTargets emits its
 * signal only when the value changes. setTargets rebuilds m_rows, the QVariantMap form that QML
 * reads, from the PasteTarget list.
 */
#include "dictation/PasteActionState.h"

#include "core/Localization.h"

#include <QVariantMap>

PasteActionState::PasteActionState(QObject *parent)
    : QObject(parent)
{
}

void PasteActionState::setVisible(bool visible)
{
    if (m_isVisible == visible)
        return;
    m_isVisible = visible;
    emit isVisibleChanged();
}

void PasteActionState::setProfile(const QString &profile)
{
    if (m_profile == profile)
        return;
    m_profile = profile;
    emit profileChanged();
}

void PasteActionState::setTargets(const QList<PasteTarget> &targets)
{
    // Targets and rows are replaced together, so a row's id always matches an entry that
    // onTargetChosen can find.
    m_targets = targets;
    m_rows.clear();
    for (const PasteTarget &target : targets) {
        m_rows << QVariantMap{
            {QStringLiteral("id"), target.id},
            {QStringLiteral("label"), L(target.labelKey)},
            {QStringLiteral("iconName"), target.iconName},
            {QStringLiteral("iconColor"), target.iconColor},
            {QStringLiteral("showsArrow"), target.action.kind != PasteTargetAction::Kind::CopyOnly},
        };
    }
    // Every show sets the list anew, also in another language.
    emit targetsChanged();
}

void PasteActionState::setCharacterImage(const QUrl &image)
{
    if (m_characterImage == image)
        return;
    m_characterImage = image;
    emit characterImageChanged();
}

void PasteActionState::setCountdownProgress(double progress)
{
    // This is an exact comparison, so it filters only a repeated value such as 0.0 after the
    // auto-dismiss.
    if (m_countdownProgress == progress)
        return;
    m_countdownProgress = progress;
    emit countdownProgressChanged();
}
