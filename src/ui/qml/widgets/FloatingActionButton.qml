import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material

// A screen's round floating action, its icon white on the light theme's blue in both themes: the
// dark theme's accent is lightened for text and lines, and white does not read on it.
RoundButton {
    width: 56
    height: 56
    highlighted: true
    Material.accent: "#2563eb"
}
