import QtQuick
import QtQuick.Window
import Tarnel.App
import Tarnel.Onboarding

// The tutorial window: a fixed size, a title and a close button. The
// tutorial's final button closes it too.
Window {
    id: root

    // Makes the pages' models over the application's services.
    required property PageModels pages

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
    flags: Qt.Window | Qt.CustomizeWindowHint | Qt.WindowTitleHint | Qt.WindowCloseButtonHint
    title: "Tarnel"

    TutorialView {
        id: tutorialView
        objectName: "tutorialView"
        model: root.pages.tutorial(tutorialView)
        width: 540
        height: 780
        scale: root.fit
        transformOrigin: Item.TopLeft
        onDismiss: root.close()
    }
}
