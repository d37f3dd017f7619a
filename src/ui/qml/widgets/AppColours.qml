pragma Singleton
import QtQuick
import Quorvane.Ui

// The application's own colours, for the theme the window shows (the window sets `dark`, also when
// it follows the desktop).
QtObject {
    property bool dark: false

    // The dark slate of the light theme; under the dark theme a lighter slate, or raised buttons,
    // chips and discs would sink into the page.
    readonly property color slate: dark ? "#52606f" : "#1f2937"
    readonly property color slatePressed: dark ? "#647386" : "#374151"
    // Marks and spinners drawn on the page or a menu: dark slate on light themes, white on dark.
    readonly property color ink: dark ? "white" : "#1f2937"
    // The blue of links, chosen tabs, headings and dialog buttons, light enough to read on the dark page.
    readonly property color accent: dark ? "#6ea0ff" : "#2563eb"
    // Filled blue under white icons and labels (floating actions, map buttons, a question's confirm
    // button): the light theme's blue in both themes, since white does not read on the lighter accent.
    readonly property color accentFill: "#2563eb"
    // Thin lines between rows, cards and bars: at least 3:1 on the page and on menus and cards.
    readonly property color divider: dark ? "#949494" : "#8a8a8a"
    // A modal dim that darkens in both themes (Material's own lightens the dark theme).
    readonly property color modalDim: dark ? "#99000000" : "#80000000"
}
