import QtQuick

// One of the pages' pictures, filling its band and cropped to it, never
// stretched.
Image {
    property string name

    source: name.length > 0 ? "qrc:/Tarnel/Onboarding/images/" + name + ".svg" : ""
    // Drawn once at the band's size; the software renderer only copies it.
    sourceSize.width: width
    sourceSize.height: height
    fillMode: Image.PreserveAspectCrop
    clip: true
    asynchronous: false
}
