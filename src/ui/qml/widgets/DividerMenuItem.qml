// A separating line in a CustomPopupMenu.
PopupMenuItem {
    isDivider: true
}
