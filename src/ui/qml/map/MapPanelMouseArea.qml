import QtQuick

// A mouse area in a panel lying over a map: it takes the presses and the wheel its panel's controls
// leave, so the map beneath neither pans, places points nor zooms; a list in the panel still scrolls.
MouseArea {
    onWheel: wheel => wheel.accepted = true
}
