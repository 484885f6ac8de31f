pragma ComponentBehavior: Bound
import QtQuick
import Tarnel.Onboarding

// The band at the top of each tutorial page: a picture 200 px high, cropped
// to the band, and its caption over it, dark on a white halo.
Item {
    id: header

    property string image
    property string caption

    implicitHeight: 200

    HeroImage {
        anchors.fill: parent
        name: header.image
    }

    Item {
        anchors.fill: parent
        anchors.leftMargin: 30
        anchors.rightMargin: 30
        visible: header.caption.length > 0

        // The halo: white copies around the caption, cheaper to draw than
        // blurred shadows.
        Repeater {
            model: [[-2, 0], [2, 0], [0, -2], [0, 2], [-2, -2], [2, 2], [-2, 2], [2, -2], [0, 0]]

            Text {
                required property var modelData
                anchors.fill: parent
                anchors.leftMargin: modelData[0]
                anchors.rightMargin: -modelData[0]
                anchors.topMargin: modelData[1]
                anchors.bottomMargin: -modelData[1]
                text: header.caption
                color: "white"
                style: Text.Outline
                styleColor: "white"
                font.pixelSize: 26
                font.weight: Font.Black
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
                wrapMode: Text.Wrap
            }
        }
        Text {
            objectName: "caption"
            anchors.fill: parent
            text: header.caption
            color: Qt.rgba(0.15, 0.15, 0.25, 1)
            font.pixelSize: 26
            font.weight: Font.Black
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
            wrapMode: Text.Wrap
        }
    }
}
