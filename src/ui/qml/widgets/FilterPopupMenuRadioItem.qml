// A choice of one value among several; chosen when its value equals the group value.
FilterPopupMenuItem {
    property var value
    property var groupValue

    kind: "radio"
    chosen: value === groupValue
}
