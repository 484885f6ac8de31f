#pragma once

#include "platform/desktop/Permissions.h"

#include <QList>

// Consents and permissions set by the test. A consent request answers at
// once as `answer` says, like a dialog the user answered that way; panes are
// only written down.
class FakePermissions final : public Permissions
{
public:
    int calendar = notDetermined;
    int contacts = notDetermined;
    bool microphone = true;
    bool trusted = true;
    bool hasSoundSettings = true;
    ConsentPrompt::Answer answer = ConsentPrompt::Answer::Allowed;

    int calendarRequests = 0;
    int contactsRequests = 0;
    QList<Pane> openedPanes;

    int calendarStatus() const override { return calendar; }
    int contactsStatus() const override { return contacts; }
    bool microphoneAuthorized() const override { return microphone; }
    bool accessibilityTrusted() const override { return trusted; }

    QCoro::Task<int> requestCalendarAccess() override
    {
        ++calendarRequests;
        calendar = answered(calendar);
        announce(Consent::Calendar);
        co_return calendar;
    }

    QCoro::Task<int> requestContactsAccess() override
    {
        ++contactsRequests;
        contacts = answered(contacts);
        announce(Consent::Contacts);
        co_return contacts;
    }

    bool canOpenPane(Pane pane) const override { return pane != Pane::Microphone || hasSoundSettings; }
    void openPane(Pane pane) override { openedPanes << pane; }

private:
    void announce(Consent consent)
    {
        if (answer != ConsentPrompt::Answer::Dismissed)
            emit consentChanged(consent);
    }

    int answered(int before) const
    {
        switch (answer) {
        case ConsentPrompt::Answer::Allowed:
            return granted;
        case ConsentPrompt::Answer::Refused:
            return denied;
        case ConsentPrompt::Answer::Dismissed:
            break;
        }
        return before;
    }
};

// A consent dialog that answers at once as the test says and writes down
// what it was asked.
class FakeConsentPrompt final : public ConsentPrompt
{
public:
    Answer answer = Answer::Allowed;
    QList<Permissions::Consent> asked;
    int explanations = 0;

    QCoro::Task<Answer> ask(Permissions::Consent consent) override
    {
        asked << consent;
        co_return answer;
    }

    void explainAccessibility() override { ++explanations; }
};
