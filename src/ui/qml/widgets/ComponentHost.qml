import QtQuick

// Shows one object made from `component`, made again whenever the component changes. It uses
// createObject rather than a Loader: Qt 6.4's Loader refuses every component declared in a file
// with `pragma ComponentBehavior: Bound`, while createObject keeps the component's own context.
Item {
    id: root

    property Component component: null
    property bool active: true
    property Item item: null
    property int builds: 0
    // The first component is set before completion too; building only after it avoids a second copy.
    property bool completed: false

    implicitWidth: item ? item.implicitWidth : 0
    implicitHeight: item ? item.implicitHeight : 0
    visible: item !== null

    function rebuild() {
        if (item) {
            item.destroy()
            item = null
        }
        if (active && component) {
            item = component.createObject(root) as Item
            builds += 1
        }
    }

    onComponentChanged: if (completed) rebuild()
    onActiveChanged: if (completed) rebuild()
    Component.onCompleted: {
        completed = true
        rebuild()
    }
}
