import QtQuick
import Quorvane.Ui
import QtQuick.Controls
import QtQuick.Controls.Material

// A screen's round floating action, its icon white on the accent's fill in both themes.
RoundButton {
    width: 56
    height: 56
    highlighted: true
    Material.accent: AppColours.accentFill
}
