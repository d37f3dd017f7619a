import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material

ApplicationWindow {
    width: 420
    height: 860
    visible: true
    title: "Empty"
}
