import QtQuick
import QtQuick.Window
import Tarnel.App
import Tarnel.Onboarding

// The first-launch window: a title but no close, minimise or resize control.
// It ends only when its pages have been gone through; the app then hides it.
Window {
    id: root

    // Makes the pages' models over the application's services.
    required property PageModels pages

    // Emitted when the user has finished the onboarding.
    signal dismiss()

    // The pages are laid out for 540 × 780. On a screen too short for that
    // and a title bar (a 768-pixel laptop panel), the whole window shrinks
    // to fit, so its buttons are never below the edge of the screen.
    readonly property real fit: Screen.desktopAvailableHeight > 0 && Screen.desktopAvailableHeight < 820
                                ? (Screen.desktopAvailableHeight - 40) / 780 : 1
    width: Math.round(540 * fit)
    height: Math.round(780 * fit)
    minimumWidth: width
    minimumHeight: height
    maximumWidth: width
    maximumHeight: height
    flags: Qt.Window | Qt.CustomizeWindowHint | Qt.WindowTitleHint
    title: "Tarnel"

    onClosing: (close) => { close.accepted = false }

    OnboardingView {
        id: onboardingView
        objectName: "onboardingView"
        model: root.pages.onboarding(onboardingView)
        width: 540
        height: 780
        scale: root.fit
        transformOrigin: Item.TopLeft
        onDismiss: root.dismiss()
    }
}
