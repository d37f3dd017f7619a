// An on/off filter; round marks instead of square boxes when round is set.
FilterPopupMenuItem {
    property bool checked: false

    kind: "checkbox"
    chosen: checked
}
