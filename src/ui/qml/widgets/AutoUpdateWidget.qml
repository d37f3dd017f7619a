import QtQuick

// Builds its view again after every interval, so time-dependent texts stay current. The interval is
// read once, when the widget is created.
Item {
    id: root

    property int interval: 1000
    property Component builder: null

    implicitWidth: host.implicitWidth
    implicitHeight: host.implicitHeight

    Component.onCompleted: {
        timer.interval = interval
        timer.start()
    }

    // Not a Loader: it would refuse a builder declared in a bound file.
    ComponentHost {
        id: host

        anchors.fill: parent
        component: root.builder
    }

    Timer {
        id: timer

        repeat: true
        onTriggered: host.rebuild()
    }
}
