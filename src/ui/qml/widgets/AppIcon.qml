import QtQuick
import Quorvane.Ui

// A line icon of the application's own, drawn on a 24 by 24 grid and scaled to size.
Item {
    id: root

    property string name: ""
    property color color: "white"
    property real size: 24

    implicitWidth: size
    implicitHeight: size

    PathIcon {
        width: root.size
        height: root.size
        strokePath: AppIconPaths.strokes[root.name] ?? ""
        fillPath: AppIconPaths.fills[root.name] ?? ""
        color: root.color
    }
}
