import QtQuick
import Quorvane.Ui

// The check mark of a screen that writes to the radio: a spinner while saving, dimmed while refused.
ProgressActionButtonWidget {
    id: root

    property bool saving: false
    property bool allowed: true

    objectName: "saveButton"
    busy: saving
    enabled: allowed || saving

    AppIcon {
        anchors.centerIn: parent
        visible: !root.saving
        opacity: root.enabled ? 1 : 0.4
        name: "check"
    }
}
