#pragma once

#include "dictation/FABLayout.h"

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <functional>

class AppNotifications;
class UserDefaults;

// The appearance page: the floating button's switch and size, whether
// automatic paste can work in this session, and how dictated text is
// pasted. Each change is stored at once; the floating button hears of its
// own settings through AppNotifications.
class AppearanceSettingsViewModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by its page's owner with the services it uses")

    // Follows "fab_hidden", also when the tray menu changes it.
    Q_PROPERTY(bool showsFloatingButton READ showsFloatingButton WRITE setShowsFloatingButton NOTIFY showsFloatingButtonChanged)
    // 40 to 100 in steps of 5; 60 until a size is stored.
    Q_PROPERTY(double fabSize READ fabSize WRITE setFabSize NOTIFY fabSizeChanged)
    Q_PROPERTY(QString pixelsText READ pixelsText NOTIFY pixelsTextChanged)
    Q_PROPERTY(bool accessibilityGranted READ accessibilityGranted NOTIFY accessibilityGrantedChanged)
    // Why automatic paste does not work here and what to do; empty when it works.
    Q_PROPERTY(QString accessibilityExplanation READ accessibilityExplanation NOTIFY accessibilityGrantedChanged)
    Q_PROPERTY(PasteMode pasteMode READ pasteMode NOTIFY pasteModeChanged)

public:
    enum class PasteMode { NotChosen, Direct, ChooseApp };
    Q_ENUM(PasteMode)

    static constexpr double kMinimumSize = FABLayout::kMinimumButtonSize;
    static constexpr double kMaximumSize = FABLayout::kMaximumButtonSize;
    static constexpr double kSizeStep = 5;
    // Shown while nothing is stored (the button itself is drawn at 100 then).
    static constexpr double kUnsetSize = 60;

    using TrustTest = std::function<bool()>;

    // `isTrusted` tells whether synthetic key presses reach other windows;
    // the floating button hears of its changes through `notifications`.
    AppearanceSettingsViewModel(UserDefaults &defaults, AppNotifications &notifications, TrustTest isTrusted,
                                QObject *parent = nullptr);

    bool showsFloatingButton() const;
    // Stores the opposite under "fab_hidden", then tells the floating button.
    void setShowsFloatingButton(bool shows);

    double fabSize() const { return m_fabSize; }
    // Put on the slider's grid first; a size equal to the one shown writes
    // nothing. Otherwise stores it under "fab_size", then tells the button.
    void setFabSize(double size);
    QString pixelsText() const;

    bool accessibilityGranted() const { return m_accessibilityGranted; }
    QString accessibilityExplanation() const;
    // Runs the trust test again (each time the card comes on screen).
    Q_INVOKABLE void refreshAccessibilityStatus();

    PasteMode pasteMode() const;
    // As the paste-mode chooser stores an answer: the mode, and that it was chosen.
    Q_INVOKABLE void setPasteModeDirect(bool direct);

signals:
    void showsFloatingButtonChanged();
    void fabSizeChanged();
    void pixelsTextChanged();
    void accessibilityGrantedChanged();
    void pasteModeChanged();

private:
    UserDefaults &m_defaults;
    AppNotifications &m_notifications;
    TrustTest m_isTrusted;
    double m_fabSize = kUnsetSize;
    bool m_accessibilityGranted = false;
};
