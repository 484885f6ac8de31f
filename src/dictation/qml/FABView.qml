import QtQuick
import Tarnel.Dictation

// The floating button: the stop capsule while recording, the shortcut hints
// while the pointer is over an idle button, and the round button with its
// picture, pulse ring and gear. Clicks and drags go to the view state.
Item {
    id: view

    property FABState fabState: null
    property FABViewState viewState: null

    readonly property real size: viewState ? viewState.buttonSize : 100
    readonly property bool recording: fabState ? fabState.isRecording : false
    readonly property bool processing: fabState ? fabState.isProcessing : false
    readonly property bool success: fabState ? fabState.showSuccess : false
    readonly property bool hovering: viewState ? viewState.isHovering : false
    readonly property bool extrasShown: hovering && !recording && !processing

    Column {
        id: stack
        anchors.centerIn: parent
        spacing: 4

        HoverHandler {
            onHoveredChanged: if (view.viewState) view.viewState.isHovering = hovered
        }

        // Stops the recording.
        Rectangle {
            id: stopCapsule
            objectName: "stopCapsule"
            anchors.horizontalCenter: parent.horizontalCenter
            visible: view.recording
            width: stopRow.width + 24
            height: stopRow.height + 12
            radius: height / 2
            color: Qt.rgba(0.957, 0.263, 0.227, 0.85)

            SoftShadow {
                z: -1
                anchors.fill: parent
                radius: parent.radius
                color: Qt.rgba(0.957, 0.263, 0.227, 0.3)
                blur: 4
                offsetY: 2
            }

            Row {
                id: stopRow
                anchors.centerIn: parent
                spacing: 5

                Image {
                    anchors.verticalCenter: parent.verticalCenter
                    source: "qrc:/icons/fab-stop.svg"
                    sourceSize: Qt.size(9, 9)
                }

                Text {
                    anchors.verticalCenter: parent.verticalCenter
                    text: view.viewState ? view.viewState.stopLabel : ""
                    color: "white"
                    font.pixelSize: 11
                    font.weight: Font.DemiBold
                }
            }

            MouseArea {
                anchors.fill: parent
                onClicked: if (view.viewState) view.viewState.stopTapped()
            }
        }

        // The two shortcuts, on hover.
        Column {
            id: hints
            objectName: "hints"
            anchors.horizontalCenter: parent.horizontalCenter
            spacing: 4
            opacity: view.extrasShown ? 1 : 0
            visible: opacity > 0
            Behavior on opacity { NumberAnimation { duration: 150; easing.type: Easing.InOutQuad } }

            Repeater {
                model: [
                    { "text": view.viewState ? view.viewState.switchHint : "", "tint": Qt.rgba(1, 0.584, 0, 1) },
                    { "text": view.viewState ? view.viewState.talkHint : "", "tint": Qt.rgba(0.122, 0.486, 0.957, 1) }
                ]

                Rectangle {
                    required property var modelData

                    anchors.horizontalCenter: parent.horizontalCenter
                    width: hintText.width + 20
                    height: hintText.height + 10
                    radius: height / 2
                    color: Qt.rgba(modelData.tint.r, modelData.tint.g, modelData.tint.b, 0.85)

                    SoftShadow {
                        z: -1
                        anchors.fill: parent
                        radius: parent.radius
                        color: Qt.rgba(parent.modelData.tint.r, parent.modelData.tint.g, parent.modelData.tint.b, 0.3)
                        blur: 4
                        offsetY: 2
                    }

                    Text {
                        id: hintText
                        anchors.centerIn: parent
                        text: parent.modelData.text
                        color: "white"
                        font.pixelSize: 10
                        font.weight: Font.DemiBold
                    }
                }
            }
        }

        // The round button.
        Item {
            id: button
            objectName: "button"
            anchors.horizontalCenter: parent.horizontalCenter
            width: view.size
            height: view.size

            RoundImage {
                anchors.fill: parent
                visible: view.fabState !== null && view.fabState.currentImage.toString() !== ""
                source: view.fabState ? view.fabState.currentImage : ""
            }

            Rectangle {
                anchors.fill: parent
                visible: view.fabState === null || view.fabState.currentImage.toString() === ""
                radius: width / 2
                color: Qt.rgba(0.557, 0.557, 0.58, 0.5)
            }

            // A faint ring that grows and fades once a second. It starts the
            // first time it shows; shown again later in the same view, it
            // stays at its end (full size, transparent).
            PulseRing {
                id: ring
                objectName: "pulseRing"
                anchors.fill: parent
                shown: !view.processing && !view.success

                Rectangle {
                    anchors.fill: parent
                    radius: width / 2
                    color: Qt.rgba(0.122, 0.486, 0.957, 0.2)
                }
            }

            // Clicks and drags; the gear above takes its own clicks. A right
            // click opens the button's menu.
            MouseArea {
                property point pressPosition

                anchors.fill: parent
                acceptedButtons: Qt.LeftButton | Qt.RightButton
                onPressed: (mouse) => {
                    if (mouse.button === Qt.RightButton) {
                        if (view.viewState)
                            view.viewState.menuRequested()
                        return
                    }
                    pressPosition = Qt.point(mouse.x, mouse.y)
                }
                onPositionChanged: (mouse) => {
                    if (view.viewState && (mouse.buttons & Qt.LeftButton))
                        view.viewState.dragChanged(Qt.point(mouse.x - pressPosition.x, mouse.y - pressPosition.y))
                }
                onReleased: (mouse) => {
                    if (view.viewState && mouse.button === Qt.LeftButton)
                        view.viewState.dragEnded()
                }
                onCanceled: if (view.viewState) view.viewState.dragCancelled()
            }

            Rectangle {
                id: gear
                objectName: "gear"
                x: parent.width - width + 6
                y: parent.height - height + 6
                width: 22
                height: 22
                radius: 11
                color: Qt.rgba(0.557, 0.557, 0.58, 0.7)
                opacity: view.extrasShown ? 1 : 0
                visible: opacity > 0
                Behavior on opacity { NumberAnimation { duration: 150; easing.type: Easing.InOutQuad } }

                SoftShadow {
                    z: -1
                    anchors.fill: parent
                    radius: parent.radius
                    blur: 3
                    offsetY: 1
                }

                Image {
                    anchors.centerIn: parent
                    source: "qrc:/icons/fab-gear.svg"
                    sourceSize: Qt.size(11, 11)
                }

                MouseArea {
                    anchors.fill: parent
                    onClicked: if (view.viewState) view.viewState.settingsTapped()
                }
            }
        }
    }
}
