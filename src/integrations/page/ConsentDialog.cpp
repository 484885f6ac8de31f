/*
 * Shows the consent dialog as a QML window, one at a time. ConsentDialogModel holds a kind's texts
 * and keeps only the first answer it receives. open builds the view with its model, ask waits for
 * the model's answered signal, and close, queued after that signal, hides the window and deletes
 * it later. While a window is open, another open only raises it and returns no model, so that
 * second ask answers Dismissed. Destroying the dialog dismisses a waiting model, so whoever waits
 * still resumes.
 */
#include "integrations/page/ConsentDialog.h"

#include "integrations/IntegrationsLog.h"
#include "core/Localization.h"

#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>

#include <QCoro/QCoroSignal>

// The default is a Calendar model with a fixed folder text.
ConsentDialogModel::ConsentDialogModel(QObject *parent)
    : ConsentDialogModel(Kind::Calendar, QStringLiteral("~/.local/share/Tarnel/calendars"), parent)
{
}

ConsentDialogModel::ConsentDialogModel(Kind kind, const QString &folder, QObject *parent)
    : QObject(parent)
    , m_kind(kind)
    , m_folder(kind == Kind::Accessibility ? QString() : folder)
{
}

QString ConsentDialogModel::title() const
{
    switch (m_kind) {
    case Kind::Calendar:
        return L(QStringLiteral("consent_calendars_title"));
    case Kind::Contacts:
        return L(QStringLiteral("consent_contacts_title"));
    case Kind::Accessibility:
        break;
    }
    // Accessibility has no consent texts of its own and uses the paste-unavailable ones.
    return L(QStringLiteral("session_paste_unavailable_title"));
}

QString ConsentDialogModel::body() const
{
    switch (m_kind) {
    case Kind::Calendar:
        return L(QStringLiteral("consent_calendars_body"));
    case Kind::Contacts:
        return L(QStringLiteral("consent_contacts_body"));
    case Kind::Accessibility:
        break;
    }
    return L(QStringLiteral("consent_paste_body"));
}

QString ConsentDialogModel::allowText() const
{
    // Accessibility has only an acknowledgement button: its refusal text is null.
    return m_kind == Kind::Accessibility ? QStringLiteral("OK") : L(QStringLiteral("diag_authorize"));
}

QString ConsentDialogModel::refuseText() const
{
    return m_kind == Kind::Accessibility ? QString()
                                         : L(QStringLiteral("consent_refuse"));
}

void ConsentDialogModel::allow()
{
    settle(ConsentPrompt::Answer::Allowed);
}

void ConsentDialogModel::refuse()
{
    settle(ConsentPrompt::Answer::Refused);
}

void ConsentDialogModel::dismiss()
{
    settle(ConsentPrompt::Answer::Dismissed);
}

void ConsentDialogModel::settle(ConsentPrompt::Answer answer)
{
    // Only the first answer counts. For example, after allow() the queued close hides the window,
    // visibleChanged(false) calls dismiss(), and that call is ignored here.
    if (m_answer)
        return;
    m_answer = answer;
    emit answered();
}

ConsentDialog::ConsentDialog(FolderOf folderOf, QObject *parent)
    : QObject(parent)
    , m_folderOf(std::move(folderOf))
{
}

ConsentDialog::~ConsentDialog()
{
    // Whoever still waits for an answer gets one; it is resumed through the
    // event loop, so the model stays until then.
    if (m_model) {
        // Unparented so that deleting the view below does not take the model with it; deleteLater
        // keeps it until the waiting ask has read its answer.
        m_model->setParent(nullptr);
        m_model->dismiss();
        m_model->deleteLater();
    }
    delete m_window;
}

QCoro::Task<ConsentPrompt::Answer> ConsentDialog::ask(Permissions::Consent consent)
{
    const ConsentDialogModel::Kind kind =
        consent == Permissions::Consent::Calendar ? ConsentDialogModel::Kind::Calendar : ConsentDialogModel::Kind::Contacts;
    // With no folder function the folder is null.
    QPointer<ConsentDialogModel> model = open(kind, m_folderOf ? m_folderOf(consent) : QString());
    // No model when a window is already open or the QML could not be loaded.
    if (!model)
        co_return Answer::Dismissed;
    // Nothing of this object is touched after the wait: the dialog may have
    // gone with it.
    if (!model->isAnswered())
        co_await qCoro(model.data(), &ConsentDialogModel::answered);
    // The model may have been deleted while ask waited; that also counts as Dismissed.
    co_return model ? model->answer() : Answer::Dismissed;
}

void ConsentDialog::explainAccessibility()
{
    open(ConsentDialogModel::Kind::Accessibility, QString());
}

ConsentDialogModel *ConsentDialog::open(ConsentDialogModel::Kind kind, const QString &folder)
{
    // The caller gets no model, so it never receives the first asker's answer.
    if (m_window) {
        m_window->raise();
        m_window->requestActivate();
        return nullptr;
    }
    auto *view = new QQuickView;
    // A child of the view, so deleting the view deletes the model too.
    auto *model = new ConsentDialogModel(kind, folder, view);
    view->setTitle(QStringLiteral("Tarnel"));
    view->setFlags(Qt::Dialog);
    view->setModality(Qt::ApplicationModal);
    view->setResizeMode(QQuickView::SizeViewToRootObject);
    view->setInitialProperties({{QStringLiteral("model"), QVariant::fromValue(model)}});
    view->setSource(QUrl(QStringLiteral("qrc:/Tarnel/Integrations/qml/ConsentDialog.qml")));
    if (view->status() != QQuickView::Ready) {
        qCWarning(lcIntegrations) << "The consent dialog could not be made:" << view->errors();
        // Deletes the model with it, as its parent.
        delete view;
        return nullptr;
    }
    // Closed by the window manager: no answer.
    connect(view, &QWindow::visibleChanged, model, [model](bool visible) {
        // Also fires when close() hides the window after an answer; settle() ignores it then.
        if (!visible)
            model->dismiss();
    });
    // Queued: whoever awaits the answer is resumed through the event loop
    // too, and must find the model still there.
    connect(model, &ConsentDialogModel::answered, this, &ConsentDialog::close, Qt::QueuedConnection);
    m_window = view;
    m_model = model;
    view->show();
    view->requestActivate();
    emit shown();
    return model;
}

void ConsentDialog::close()
{
    if (m_window) {
        // Deleted later rather than at once, as its child model may still be read by the resumed
        // asker.
        m_window->hide();
        m_window->deleteLater();
    }
    // Cleared so that the next open() builds a new window instead of raising this one.
    m_window.clear();
    m_model.clear();
}
