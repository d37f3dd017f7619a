import QtQml

// The entry of a CustomPopupMenu: a TextMenuItem or a DividerMenuItem.
QtObject {
    property string iconText: ""
    // An AppIcon in place of the text glyph when set.
    property string iconName: ""
    property string title: ""
    property string subtitle: ""
    property bool isDivider: false

    signal tapped()
}
