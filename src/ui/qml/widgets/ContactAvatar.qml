import QtQuick
import Quorvane.Ui

// The round avatar of a contact: its name colour with its initials, or its type's icon.
Item {
    id: root

    property int contactType: 1
    property string name: ""
    property real radius: 20
    property real initialsSize: 14
    property real elevation: 0
    property bool showContactInitials: true
    // A short label in place of initials and icon; empty for none.
    property string contactIconText: ""
    // Replaces the name colour when valid.
    property color backgroundColour: "transparent"
    property bool hasBackgroundColour: false

    readonly property string initials: ContactAvatarUtil.initials(contactType, name, showContactInitials)

    signal tapped()
    signal longPressed()

    implicitWidth: 2 * radius
    implicitHeight: 2 * radius

    Rectangle {
        objectName: "avatarShadow"
        x: 0
        y: root.elevation
        width: 2 * root.radius
        height: 2 * root.radius
        radius: root.radius
        color: "#000000"
        opacity: root.elevation > 0 ? 0.25 : 0

        Behavior on y {
            NumberAnimation { duration: 200 }
        }
        Behavior on opacity {
            NumberAnimation { duration: 200 }
        }
    }
    Rectangle {
        objectName: "avatarCircle"
        width: 2 * root.radius
        height: 2 * root.radius
        radius: root.radius
        color: root.hasBackgroundColour ? root.backgroundColour : ContactAvatarUtil.backgroundColour(root.contactType, root.name)
    }
    Text {
        objectName: "avatarIconText"
        visible: root.contactIconText !== ""
        anchors.centerIn: parent
        width: 2 * root.radius * 0.8
        horizontalAlignment: Text.AlignHCenter
        text: root.contactIconText
        textFormat: Text.PlainText
        color: "white"
        font.bold: true
        font.pixelSize: 14
        fontSizeMode: Text.HorizontalFit
        minimumPixelSize: 8
        maximumLineCount: 1
        wrapMode: Text.NoWrap
        elide: Text.ElideRight
    }
    Text {
        objectName: "avatarInitials"
        visible: root.contactIconText === "" && root.initials !== ""
        anchors.centerIn: parent
        text: root.initials
        textFormat: Text.PlainText
        color: "white"
        // An emoji at the letters' size is a speck in the disc: it fills about half of it instead.
        font.pixelSize: ContactAvatarUtil.isEmoji(root.initials) ? Math.max(root.initialsSize, Math.round(root.radius * 0.95))
                                                                 : root.initialsSize
    }
    AppIcon {
        objectName: "avatarIcon"
        visible: root.contactIconText === "" && root.initials === ""
        anchors.centerIn: parent
        name: ContactAvatarUtil.iconName(root.contactType)
        color: "white"
        size: Math.round(root.radius * 1.1)
    }
    MouseArea {
        anchors.fill: parent
        onClicked: root.tapped()
        onPressAndHold: root.longPressed()
    }
}
