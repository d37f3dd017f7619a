import Quorvane.Ui

// The paths over which the radio heard a received channel message.
HeardRepeatsScreen {
    objectName: "heardViaScreen"
    heardVia: true
}
