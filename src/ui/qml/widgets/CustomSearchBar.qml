import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quorvane.Ui

// The search field above a list: reports every change of its text at once, unchanged.
Item {
    id: root

    property string label: ""
    property CustomSearchBarController controller: null
    property Component filterMenu: null
    property bool autofocus: false
    readonly property string searchText: field.text

    signal search(string text)

    implicitHeight: field.implicitHeight + 8

    function clear() {
        field.text = ""
    }

    onControllerChanged: if (controller) controller.owner = root
    Component.onCompleted: {
        if (controller)
            controller.owner = root
        if (autofocus)
            field.forceActiveFocus()
    }

    Connections {
        target: root.controller

        function onClearRequested(target) {
            if (target === root)
                root.clear()
        }
    }

    RowLayout {
        anchors.fill: parent
        anchors.margins: 4
        spacing: 4

        TextField {
            id: field

            objectName: "searchField"
            Layout.fillWidth: true
            placeholderText: root.label !== "" ? root.label : "Search"
            leftPadding: 36
            inputMethodHints: Qt.ImhNoPredictiveText | Qt.ImhNoAutoUppercase
            EnterKey.type: Qt.EnterKeyDone
            onTextChanged: root.search(text)
            // Escape clears a search first; an empty one lets it go on to close the screen.
            Keys.onEscapePressed: (event) => {
                event.accepted = field.text !== ""
                if (event.accepted)
                    root.clear()
            }

            AppIcon {
                anchors.left: parent.left
                anchors.leftMargin: 8
                anchors.verticalCenter: parent.verticalCenter
                // On the text's line: the style's bottom padding is the larger.
                anchors.verticalCenterOffset: (field.topPadding - field.bottomPadding) / 2
                name: "search"
                size: 20
                color: field.palette.placeholderText
            }
        }
        ToolButton {
            objectName: "searchClearButton"
            visible: field.text !== ""
            text: "\u2715"
            onClicked: root.clear()
        }
        ComponentHost {
            component: root.filterMenu
        }
    }

    // A tap elsewhere takes the focus from the field a moment later, so the keyboard closes.
    OutsideTapWatcher {
        item: field
        active: field.activeFocus
        onTappedOutside: blurTimer.restart()
    }
    Timer {
        id: blurTimer

        objectName: "searchBlurTimer"
        interval: 100
        onTriggered: field.focus = false
    }
    Connections {
        target: field

        function onActiveFocusChanged() {
            if (!field.activeFocus)
                blurTimer.stop()
        }
    }
}
