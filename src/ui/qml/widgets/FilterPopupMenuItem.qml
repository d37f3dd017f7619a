import QtQml

// The entry of a FilterPopupMenu: a label, radio or checkbox item.
QtObject {
    property string kind: "label"
    property string label: ""
    property bool chosen: false
    property bool round: false

    signal tapped()
}
