pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Layouts

// The settings sidebar's rows, one per tab of `model` (id, title, icon), in
// the layout the repeater sits in. The row of `selectedTab` is highlighted;
// a click reports its tab.
Repeater {
    id: tabs

    property string selectedTab

    signal tabClicked(string id)

    SidebarButton {
        required property var modelData
        objectName: "tab_" + modelData.id
        Layout.fillWidth: true
        text: modelData.title
        symbol: modelData.icon
        isSelected: tabs.selectedTab === modelData.id
        onClicked: tabs.tabClicked(modelData.id)
    }
}
