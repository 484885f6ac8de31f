#pragma once

// The key page's model: the QML type of keyPageModel()'s result.
#include "onboarding/TutorialAPIKeyModel.h"

#include <QObject>
#include <QString>
#include <QUrl>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <optional>

class KeychainHelper;
class Launcher;
class QNetworkAccessManager;
class QQuickItem;

// The tutorial's eight pages: how to make an OpenAI key and give it to
// Tarnel (pages 0 to 2), the two modes and the memory (3 to 5), and skills
// (6 and 7). The pages only go forward, one at a time, each button to the
// page after its own; the last one ends the tutorial. Each showing of the
// tutorial makes a new model on page 0.
class TutorialModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by its page's owner with the services it uses")

    Q_PROPERTY(int currentPage READ currentPage NOTIFY currentPageChanged)
    Q_PROPERTY(int totalPages READ totalPages CONSTANT)
    // Chooses the first page when the view comes on screen (applyStartSection()).
    Q_PROPERTY(int startSection READ startSection WRITE setStartSection NOTIFY startSectionChanged)
    // The shown page's frame: kind ("steps", "links", "examples", "modes",
    // "text", "apiKey", "skills"), image, captionKey, buttonKey.
    Q_PROPERTY(QVariantMap page READ page NOTIFY currentPageChanged)
    // Page 1's five steps: number, textKey, buttonKey and url (both empty
    // when the step has no link).
    Q_PROPERTY(QVariantList linkSteps READ linkSteps CONSTANT)

public:
    static constexpr int kTotalPages = 8;
    static constexpr int kKeyPage = 2;
    static constexpr int kSkillPage = 7;

    // `launcher` opens the links; the key page tests keys on `network` and
    // keeps the key in `keychain`. All three outlive the model.
    TutorialModel(Launcher &launcher, QNetworkAccessManager &network, KeychainHelper &keychain,
                  QObject *parent = nullptr);

    int currentPage() const { return m_currentPage; }
    static int totalPages() { return kTotalPages; }
    int startSection() const { return m_startSection; }
    void setStartSection(int section);
    QVariantMap page() const { return pageInfo(m_currentPage); }

    // The frame of a page; any number but 0 to 6 is the skill page.
    Q_INVOKABLE static QVariantMap pageInfo(int page);
    // The first page a start section chooses: 1 -> 1, 2 -> 3, 3 -> 6;
    // nothing for any other section.
    static std::optional<int> firstPageOfSection(int section);
    static QVariantList linkSteps();
    // The page of the OpenAI platform site at `path`; an invalid URL when the
    // result does not parse.
    static QUrl platformPage(const QString &path);

    // Runs once when the view comes on screen: the start section's page,
    // shown without animation.
    Q_INVOKABLE void applyStartSection();
    // The shown page's button (and the key page's "next"): the page after it.
    Q_INVOKABLE void next();
    // The skill page's final button: finished(), once per model.
    Q_INVOKABLE void finish();
    // Opens one of page 1's links in the browser.
    Q_INVOKABLE void openLink(const QUrl &url);
    // The key page's model, a new child of `item` that goes with it.
    Q_INVOKABLE TutorialAPIKeyModel *keyPageModel(QQuickItem *item);

signals:
    void currentPageChanged();
    void startSectionChanged();
    // The user went through to the end; whoever shows the tutorial closes it.
    void finished();

private:
    Launcher &m_launcher;
    QNetworkAccessManager &m_network;
    KeychainHelper &m_keychain;
    int m_currentPage = 0;
    int m_startSection = 0;
    bool m_finished = false;
};
