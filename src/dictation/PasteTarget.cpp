#include "dictation/PasteTarget.h"

#include "core/StandardColors.h"

const QString PasteTarget::kCopyOnly = QStringLiteral("copy_only");
const QString PasteTarget::kNotes = QStringLiteral("notes");
const QString PasteTarget::kMail = QStringLiteral("mail");
const QString PasteTarget::kGmail = QStringLiteral("gmail");
const QString PasteTarget::kLinkedIn = QStringLiteral("linkedin");

namespace {

using Kind = PasteTargetAction::Kind;

// A new message in the first signed-in account.
const QString kGmailCompose = QStringLiteral("https://mail.google.com/mail/u/0/#inbox?compose=new");
const QString kLinkedInFeed = QStringLiteral("https://www.linkedin.com/feed/");

} // namespace

PasteTarget PasteTarget::withId(const QString &id)
{
    if (id == kNotes) {
        return {kNotes, QStringLiteral("paste_action_notes"), QStringLiteral("note.text"), StandardColors::yellow,
                {Kind::App, kNotes}};
    }
    if (id == kMail) {
        return {kMail, QStringLiteral("paste_action_mail"), QStringLiteral("envelope.fill"), StandardColors::blue,
                {Kind::App, kMail}};
    }
    if (id == kGmail) {
        return {kGmail, QStringLiteral("paste_action_gmail"), QStringLiteral("envelope.open.fill"),
                StandardColors::red, {Kind::Url, kGmailCompose}};
    }
    if (id == kLinkedIn) {
        return {kLinkedIn, QStringLiteral("paste_action_linkedin"), QStringLiteral("person.2.fill"),
                StandardColors::blue, {Kind::Url, kLinkedInFeed}};
    }
    return {kCopyOnly, QStringLiteral("paste_action_copy_only"), QStringLiteral("doc.on.doc"), StandardColors::gray,
            {Kind::CopyOnly, {}}};
}

QStringList PasteTarget::desktopIdsForApp(const QString &appKind)
{
    if (appKind == kNotes) {
        return {QStringLiteral("org.gnome.Notes.desktop"), QStringLiteral("org.kde.marknote.desktop"),
                QStringLiteral("org.kde.knotes.desktop"), QStringLiteral("net.cozic.joplin_desktop.desktop"),
                QStringLiteral("joplin.desktop"), QStringLiteral("xpad.desktop")};
    }
    if (appKind == kMail) {
        return {QStringLiteral("thunderbird.desktop"), QStringLiteral("org.mozilla.Thunderbird.desktop"),
                QStringLiteral("org.gnome.Evolution.desktop"), QStringLiteral("org.kde.kmail2.desktop"),
                QStringLiteral("org.gnome.Geary.desktop")};
    }
    return {};
}

QList<PasteTarget> pasteTargetsForProfile(const QString &profile)
{
    QStringList ids;
    if (profile == QLatin1String("none"))
        ids = {PasteTarget::kNotes};
    else if (profile == QLatin1String("translate"))
        ids = {PasteTarget::kNotes, PasteTarget::kMail};
    else if (profile == QLatin1String("creator") || profile == QLatin1String("networker"))
        ids = {PasteTarget::kLinkedIn, PasteTarget::kNotes};
    else if (profile == QLatin1String("mailer"))
        ids = {PasteTarget::kMail, PasteTarget::kGmail};
    else
        ids = {PasteTarget::kNotes};
    ids << PasteTarget::kCopyOnly;

    QList<PasteTarget> targets;
    for (const QString &id : std::as_const(ids))
        targets << PasteTarget::withId(id);
    return targets;
}
