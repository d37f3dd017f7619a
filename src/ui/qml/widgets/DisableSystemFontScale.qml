import QtQuick

// Shows its content at scale 1.0: children size their text in pixels, which the user's text-size
// setting does not change.
Item {
    default property alias content: holder.data

    implicitWidth: holder.childrenRect.width
    implicitHeight: holder.childrenRect.height

    Item {
        id: holder

        anchors.fill: parent
    }
}
