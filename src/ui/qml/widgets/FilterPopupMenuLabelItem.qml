// A section heading of a FilterPopupMenu; choosing it only closes the menu.
FilterPopupMenuItem {
    kind: "label"
}
