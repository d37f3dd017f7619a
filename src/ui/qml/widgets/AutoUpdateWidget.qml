import QtQuick

// Builds its view again after every interval, so time-dependent texts stay current. The interval is
// read once, when the widget is created.
Item {
    id: root

    property int interval: 1000
    property Component builder: null

    implicitWidth: loader.implicitWidth
    implicitHeight: loader.implicitHeight

    Component.onCompleted: {
        timer.interval = interval
        timer.start()
    }

    Loader {
        id: loader

        anchors.fill: parent
        sourceComponent: root.builder
    }

    Timer {
        id: timer

        repeat: true
        onTriggered: {
            loader.sourceComponent = null
            loader.sourceComponent = root.builder
        }
    }
}
