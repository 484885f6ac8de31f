#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <chrono>

class Scheduler;

// The personal-instructions page: the text of "tarnel.md" in an editor, saved
// whole once the typing pauses, as long as it keeps within 500 words, with a
// short "Saved" notice after each save that was written. A save that failed
// says so in place of the notice, and is logged once until a save succeeds
// again. Text still waiting for its pause is written when the page goes.
//
// The file is never written over before it was read: a file that cannot be
// decoded is set aside under another name (the page says where) and an
// empty one takes its place; a file that cannot be opened at all is left
// alone and the page does not save.
class MyInfoViewModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by its page's owner with the services it uses")

    Q_PROPERTY(QString content READ content WRITE setContent NOTIFY contentChanged)
    Q_PROPERTY(int wordCount READ wordCount NOTIFY contentChanged)
    Q_PROPERTY(bool overLimit READ overLimit NOTIFY contentChanged)
    // "12/500 words", in the language in force.
    Q_PROPERTY(QString countText READ countText NOTIFY contentChanged)
    Q_PROPERTY(bool saved READ saved NOTIFY savedChanged)
    // Why the text on screen is not in the file; empty after a good save.
    Q_PROPERTY(QString saveError READ saveError NOTIFY saveErrorChanged)
    // What happened to a file that could not be read; empty otherwise.
    Q_PROPERTY(QString loadNotice READ loadNotice CONSTANT)

public:
    static constexpr int wordLimit = 500;
    static constexpr std::chrono::milliseconds noticeDuration{1500};
    // How long the text must stay unchanged before it is written.
    static constexpr std::chrono::milliseconds savePause{500};

    // Loads `filePath` at once (creating it empty when missing).
    MyInfoViewModel(const QString &filePath, Scheduler &scheduler, QObject *parent = nullptr);
    ~MyInfoViewModel() override;

    QString content() const { return m_content; }
    // Each change is saved after the pause, unless it goes over the word
    // limit; a newer change starts the pause again.
    void setContent(const QString &content);
    int wordCount() const { return m_wordCount; }
    bool overLimit() const { return m_wordCount > wordLimit; }
    QString countText() const;
    bool saved() const { return m_saved; }
    QString saveError() const { return m_saveError; }
    QString loadNotice() const { return m_loadNotice; }

signals:
    void contentChanged();
    void savedChanged();
    void saveErrorChanged();

private:
    void load();
    void updateContent(const QString &content);
    // Writes the text to the file; false when it could not.
    bool write();
    void save();
    void setSaved(bool saved);
    void setSaveError(const QString &error);

    const QString m_filePath;
    Scheduler &m_scheduler;
    QString m_content;
    int m_wordCount = 0;
    bool m_saved = false;
    QString m_saveError;
    QString m_loadNotice;
    // False when the file on disk could not be read: it must not be replaced.
    bool m_mayWrite = true;
    // The save waiting for the typing to pause; 0 when none waits.
    quint64 m_pendingSave = 0;
};
