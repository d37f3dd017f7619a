import QtQml

// The entry of a CustomPopupMenu: a TextMenuItem or a DividerMenuItem.
QtObject {
    property string iconText: ""
    property string title: ""
    property string subtitle: ""
    property bool isDivider: false

    signal tapped()
}
