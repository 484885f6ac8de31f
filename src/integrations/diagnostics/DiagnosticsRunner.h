#pragma once

#include "integrations/diagnostics/DiagnosticsChecks.h"
#include "platform/desktop/Permissions.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QUuid>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

// The state behind the diagnostics page: the rows of the essential and the
// services checks, the run that fills them and the summary line.
//
// A run replaces every row with a pending one, starts the six essential
// checks together and writes each result into its row as it arrives; once
// the last one is in, the four services checks run the same way. A new run
// or the end of this object (the page going away) drops the results still
// to come: the checks finish on their own, within their time-outs, and
// nothing is written any more.
//
// A consent answered meanwhile (the calendar's or the contacts' row button,
// or the integrations page) updates its row at once.
class DiagnosticsRunner : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by its page's owner with the services it uses")

    // One map per row: "id", "name", "status" (CheckStatus), "message",
    // "showsMessage", "hasAction", "actionLabel", "dimmed" (skipped), and the
    // row's look: "symbol" (empty while checking: a spinner), "tone"
    // ("secondary", "green", "orange", "red") and "toneOpacity".
    Q_PROPERTY(QVariantList essentialChecks READ essentialRows NOTIFY checksChanged)
    Q_PROPERTY(QVariantList serviceChecks READ serviceRows NOTIFY checksChanged)
    Q_PROPERTY(bool isRunning READ isRunning NOTIFY isRunningChanged)
    Q_PROPERTY(bool showsSummary READ showsSummary NOTIFY summaryChanged)
    Q_PROPERTY(QString summary READ summary NOTIFY summaryChanged)
    Q_PROPERTY(bool allPassed READ allPassed NOTIFY summaryChanged)

public:
    enum class Group { Essential, Services };
    Q_ENUM(Group)

    struct Row
    {
        QUuid id;
        QString name;
        CheckResult result;
    };

    explicit DiagnosticsRunner(DiagnosticsChecks checks, QObject *parent = nullptr);

    // The checks of each group, in row order.
    static QList<DiagnosticsChecks::Check> checksOf(Group group);

    const QList<Row> &rows(Group group) const;
    QVariantList essentialRows() const { return rowMaps(Group::Essential); }
    QVariantList serviceRows() const { return rowMaps(Group::Services); }
    bool isRunning() const { return m_isRunning; }

    // Rows that were tested (ok, warning, error) and those of them that
    // passed (ok, warning).
    int testedCount() const;
    int passingCount() const;
    bool showsSummary() const;
    QString summary() const;
    bool allPassed() const;

    Q_INVOKABLE void runChecks();
    // The button of row `index` of `group` ("essential" or "services").
    Q_INVOKABLE void triggerAction(const QString &group, int index);

signals:
    void checksChanged();
    void isRunningChanged();
    void summaryChanged();
    // One result landed in its row.
    void rowUpdated(DiagnosticsRunner::Group group, int index);
    // The run ended with every result in.
    void finished();

private:
    friend QCoro::Task<> deliverCheck(QPointer<DiagnosticsRunner>, quint64, Group, int, DiagnosticsChecks,
                                      DiagnosticsChecks::Check);

    void startGroup(Group group);
    void consentChanged(Permissions::Consent consent);
    // Checks a row again at once, unless it still waits for its run.
    void recheck(Group group, DiagnosticsChecks::Check check);
    void apply(quint64 run, Group group, int index, CheckResult result);
    void setRunning(bool running);
    QVariantList rowMaps(Group group) const;
    QList<Row> &rowsOf(Group group) { return group == Group::Essential ? m_essential : m_services; }

    DiagnosticsChecks m_checks;
    QList<Row> m_essential;
    QList<Row> m_services;
    bool m_isRunning = false;
    quint64 m_run = 0;
    int m_outstanding = 0;
};
