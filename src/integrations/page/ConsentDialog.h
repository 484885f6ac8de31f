#pragma once

#include "platform/desktop/Permissions.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <QQuickView>

// What the consent dialog says and how the user answered. For the calendar
// and the address book: what Tarnel will read and write and in which folder,
// with Allow and Don't allow; for synthetic keys: why automatic paste is
// unavailable, with one button to close.
class ConsentDialogModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString title READ title CONSTANT)
    Q_PROPERTY(QString body READ body CONSTANT)
    // Empty for the explanation.
    Q_PROPERTY(QString folder READ folder CONSTANT)
    Q_PROPERTY(QString allowText READ allowText CONSTANT)
    // Empty for the explanation, which only closes.
    Q_PROPERTY(QString refuseText READ refuseText CONSTANT)

public:
    enum class Kind { Calendar, Contacts, Accessibility };

    // The calendar consent over an example folder; for the views' own checks.
    explicit ConsentDialogModel(QObject *parent = nullptr);
    ConsentDialogModel(Kind kind, const QString &folder, QObject *parent = nullptr);

    Kind kind() const { return m_kind; }
    QString title() const;
    QString body() const;
    QString folder() const { return m_folder; }
    QString allowText() const;
    QString refuseText() const;

    bool isAnswered() const { return m_answer.has_value(); }
    ConsentPrompt::Answer answer() const { return m_answer.value_or(ConsentPrompt::Answer::Dismissed); }

    Q_INVOKABLE void allow();
    Q_INVOKABLE void refuse();
    // The window was closed some other way.
    Q_INVOKABLE void dismiss();

signals:
    // Once, with the first answer.
    void answered();

private:
    void settle(ConsentPrompt::Answer answer);

    Kind m_kind;
    QString m_folder;
    std::optional<ConsentPrompt::Answer> m_answer;
};

// Shows the dialog in a small window of its own, made when asked and gone
// once answered. One dialog at a time: asking while one is open brings it to
// the front and counts the second ask as closed without an answer.
class ConsentDialog : public QObject, public ConsentPrompt
{
    Q_OBJECT
public:
    using FolderOf = std::function<QString(Permissions::Consent)>;

    ConsentDialog(FolderOf folderOf, QObject *parent = nullptr);
    ~ConsentDialog() override;

    QCoro::Task<Answer> ask(Permissions::Consent consent) override;
    void explainAccessibility() override;

    // The dialog's window while one is shown, for tests.
    QQuickView *window() const { return m_window; }

signals:
    void shown();

private:
    // Null when another dialog is open.
    ConsentDialogModel *open(ConsentDialogModel::Kind kind, const QString &folder);
    void close();

    FolderOf m_folderOf;
    QPointer<QQuickView> m_window;
    QPointer<ConsentDialogModel> m_model;
};
