#pragma once

#include "dictation/PasteTarget.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QUrl>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

// What the paste-target chooser shows; its view follows every change.
// Main thread only.
class PasteActionState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made with the paste-target chooser's controller")
    Q_PROPERTY(bool isVisible READ isVisible WRITE setVisible NOTIFY isVisibleChanged)
    Q_PROPERTY(QString profile READ profile WRITE setProfile NOTIFY profileChanged)
    // The targets as the view draws them: "id", "label", "iconName",
    // "iconColor", "showsArrow" per row, labels in the language of the time
    // the targets were set.
    Q_PROPERTY(QVariantList rows READ rows NOTIFY targetsChanged)
    Q_PROPERTY(QUrl characterImage READ characterImage WRITE setCharacterImage NOTIFY characterImageChanged)
    Q_PROPERTY(double countdownProgress READ countdownProgress WRITE setCountdownProgress NOTIFY
                   countdownProgressChanged)
public:
    explicit PasteActionState(QObject *parent = nullptr);

    bool isVisible() const { return m_isVisible; }
    void setVisible(bool visible);

    QString profile() const { return m_profile; }
    void setProfile(const QString &profile);

    QList<PasteTarget> targets() const { return m_targets; }
    void setTargets(const QList<PasteTarget> &targets);
    QVariantList rows() const { return m_rows; }

    // Empty when there is no picture.
    QUrl characterImage() const { return m_characterImage; }
    void setCharacterImage(const QUrl &image);

    // The part of the countdown left, from 1.0 down to 0.0.
    double countdownProgress() const { return m_countdownProgress; }
    void setCountdownProgress(double progress);

signals:
    void isVisibleChanged();
    void profileChanged();
    void targetsChanged();
    void characterImageChanged();
    void countdownProgressChanged();

private:
    bool m_isVisible = false;
    QString m_profile = QStringLiteral("none");
    QList<PasteTarget> m_targets;
    QVariantList m_rows;
    QUrl m_characterImage;
    double m_countdownProgress = 1.0;
};
