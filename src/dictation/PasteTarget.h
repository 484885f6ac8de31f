#pragma once

#include <QColor>
#include <QList>
#include <QString>
#include <QStringList>

// What choosing a paste target does once the chooser has closed.
struct PasteTargetAction
{
    enum class Kind {
        App,     // start an application of a kind ("notes", "mail"), then paste in it
        Url,     // open a web page, then paste in it
        CopyOnly // nothing beyond the copy already made
    };

    Kind kind = Kind::CopyOnly;
    QString value; // the application kind or the web address; empty for CopyOnly

    friend bool operator==(const PasteTargetAction &, const PasteTargetAction &) = default;
};

// One row of the paste-target chooser.
struct PasteTarget
{
    QString id;       // unique within a list
    QString labelKey; // text-table key of the row's label
    QString iconName; // one of Tarnel's symbols
    QColor iconColor;
    PasteTargetAction action;

    // The ids of the five targets.
    static const QString kCopyOnly;
    static const QString kNotes;
    static const QString kMail;
    static const QString kGmail;
    static const QString kLinkedIn;

    // The target with one of the ids above; copy_only for any other.
    static PasteTarget withId(const QString &id);

    // Desktop entries of the applications that serve an application kind,
    // the usual choice first: the first one installed is opened.
    static QStringList desktopIdsForApp(const QString &appKind);
};

// The targets offered after a dictation rewritten with `profile` (a profile
// key, compared exactly), "Copy only" always last. A new list every call.
QList<PasteTarget> pasteTargetsForProfile(const QString &profile);
