#include "ConsentDialog.h"

#include "IntegrationsLog.h"
#include "Localization.h"

#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>

#include <QCoro/QCoroSignal>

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
        return L(QStringLiteral("Autoriser Tarnel à utiliser vos calendriers ?"),
                 QStringLiteral("Allow Tarnel to use your calendars?"));
    case Kind::Contacts:
        return L(QStringLiteral("Autoriser Tarnel à lire vos contacts ?"),
                 QStringLiteral("Allow Tarnel to read your contacts?"));
    case Kind::Accessibility:
        break;
    }
    return L(QStringLiteral("Collage automatique indisponible"), QStringLiteral("Automatic paste unavailable"));
}

QString ConsentDialogModel::body() const
{
    switch (m_kind) {
    case Kind::Calendar:
        return L(QStringLiteral("L'assistant pourra lire vos événements et rappels, et en créer, modifier ou "
                                "supprimer quand vous le lui demandez. Il ne touche qu'aux calendriers de ce "
                                "dossier :"),
                 QStringLiteral("The assistant will be able to read your events and reminders, and create, "
                                "change or delete them when you ask it to. It only touches the calendars in "
                                "this folder:"));
    case Kind::Contacts:
        return L(QStringLiteral("L'assistant pourra lire les noms, numéros de téléphone et adresses e-mail de "
                                "vos contacts pour trouver les personnes que vous citez. Il ne les modifie "
                                "jamais. Il ne lit que les fiches de ce dossier :"),
                 QStringLiteral("The assistant will be able to read your contacts' names, phone numbers and "
                                "e-mail addresses to find the people you mention. It never changes them. It "
                                "only reads the cards in this folder:"));
    case Kind::Accessibility:
        break;
    }
    return L(QStringLiteral("Tarnel ne peut taper Ctrl+V pour vous que dans une session X11 : choisissez-en "
                            "une sur l'écran de connexion. En attendant, le texte dicté reste dans le "
                            "presse-papiers, collez-le avec Ctrl+V."),
             QStringLiteral("Tarnel can only press Ctrl+V for you in an X11 session: choose one on the login "
                            "screen. Until then, the dictated text stays on the clipboard: paste it with "
                            "Ctrl+V."));
}

QString ConsentDialogModel::allowText() const
{
    return m_kind == Kind::Accessibility ? QStringLiteral("OK") : L(QStringLiteral("diag_authorize"));
}

QString ConsentDialogModel::refuseText() const
{
    return m_kind == Kind::Accessibility ? QString()
                                         : L(QStringLiteral("Ne pas autoriser"), QStringLiteral("Don't allow"));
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
    QPointer<ConsentDialogModel> model = open(kind, m_folderOf ? m_folderOf(consent) : QString());
    if (!model)
        co_return Answer::Dismissed;
    // Nothing of this object is touched after the wait: the dialog may have
    // gone with it.
    if (!model->isAnswered())
        co_await qCoro(model.data(), &ConsentDialogModel::answered);
    co_return model ? model->answer() : Answer::Dismissed;
}

void ConsentDialog::explainAccessibility()
{
    open(ConsentDialogModel::Kind::Accessibility, QString());
}

ConsentDialogModel *ConsentDialog::open(ConsentDialogModel::Kind kind, const QString &folder)
{
    if (m_window) {
        m_window->raise();
        m_window->requestActivate();
        return nullptr;
    }
    auto *view = new QQuickView;
    auto *model = new ConsentDialogModel(kind, folder, view);
    view->setTitle(QStringLiteral("Tarnel"));
    view->setFlags(Qt::Dialog);
    view->setModality(Qt::ApplicationModal);
    view->setResizeMode(QQuickView::SizeViewToRootObject);
    view->setInitialProperties({{QStringLiteral("model"), QVariant::fromValue(model)}});
    view->setSource(QUrl(QStringLiteral("qrc:/Tarnel/Integrations/qml/ConsentDialog.qml")));
    if (view->status() != QQuickView::Ready) {
        qCWarning(lcIntegrations) << "The consent dialog could not be made:" << view->errors();
        delete view;
        return nullptr;
    }
    // Closed by the window manager: no answer.
    connect(view, &QWindow::visibleChanged, model, [model](bool visible) {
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
        m_window->hide();
        m_window->deleteLater();
    }
    m_window.clear();
    m_model.clear();
}
