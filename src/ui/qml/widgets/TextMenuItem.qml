// One entry of a CustomPopupMenu: icon, title over subtitle, and its action.
PopupMenuItem {}
