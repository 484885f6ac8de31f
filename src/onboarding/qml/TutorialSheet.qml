import QtQuick
import QtQuick.Window
import Tarnel.Onboarding

// The tutorial opened again from the settings: a window of the tutorial's
// size over the settings window, which waits for it. The final button or
// the window's close button ends it, and it goes with its pages.
Window {
    id: sheet
    objectName: "tutorialSheet"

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
    modality: Qt.WindowModal
    flags: Qt.Dialog | Qt.CustomizeWindowHint | Qt.WindowTitleHint | Qt.WindowCloseButtonHint
    title: "Tarnel"

    // Makes the tutorial's model.
    required property TutorialModels tutorials

    TutorialView {
        id: tutorial
        objectName: "sheetTutorial"
        model: sheet.tutorials.make(tutorial)
        width: 540
        height: 780
        scale: sheet.fit
        transformOrigin: Item.TopLeft
        onDismiss: sheet.close()
    }
}
