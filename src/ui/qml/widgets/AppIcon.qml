import QtQuick
import QtQuick.Shapes

// A line icon of the application's own, drawn on a 24 by 24 grid and scaled to size.
Item {
    id: root

    property string name: ""
    property color color: "white"
    property real size: 24

    readonly property var strokes: ({
        "search": "M10 4 A6 6 0 1 1 10 16 A6 6 0 1 1 10 4 Z M14.5 14.5 L20 20",
        "back": "M19 12 L5 12 M11 6 L5 12 L11 18",
        "bluetooth": "M7 7 L17 17 L12 22 L12 2 L17 7 L7 17",
        "bluetooth_disabled": "M7 7 L17 17 L12 22 L12 2 L17 7 L7 17 M3 3 L21 21",
        "bluetooth_searching": "M4 7 L14 17 L9 22 L9 2 L14 7 L4 17 M17.5 9.5 A3.5 3.5 0 0 1 17.5 14.5 M20 6.5 A7.5 7.5 0 0 1 20 17.5",
        "wifi": "M2 9.5 A14 14 0 0 1 22 9.5 M5.2 13 A9.5 9.5 0 0 1 18.8 13 M8.5 16.4 A4.8 4.8 0 0 1 15.5 16.4 M12 20 L12 20.1",
        "check": "M4 12.5 L9.5 18 L20 6.5",
        "cell_tower": "M12 11 L8 21 M12 11 L16 21 M9.2 18 L14.8 18 M8.5 5.5 A4.5 4.5 0 0 0 8.5 12.5 M15.5 5.5 A4.5 4.5 0 0 1 15.5 12.5 M5.5 2.5 A8.5 8.5 0 0 0 5.5 15.5 M18.5 2.5 A8.5 8.5 0 0 1 18.5 15.5 M12 9 L12 9.1",
        "memory": "M7 7 L17 7 L17 17 L7 17 Z M10 10 L14 10 L14 14 L10 14 Z M9.5 3 L9.5 7 M14.5 3 L14.5 7 M9.5 17 L9.5 21 M14.5 17 L14.5 21 M3 9.5 L7 9.5 M3 14.5 L7 14.5 M17 9.5 L21 9.5 M17 14.5 L21 14.5",
        "question_mark": "M8.5 8.5 A3.5 3.5 0 1 1 13.6 11.6 C12.5 12.3 12 13 12 14.5 M12 18.5 L12 18.6",
        "refresh": "M19 12 A7 7 0 1 1 16.95 7.05 M17.5 2.5 L17.5 7.5 L12.5 7.5",
        "close": "M6 6 L18 18 M18 6 L6 18",
        "add": "M12 5 L12 19 M5 12 L19 12",
        "my_location": "M12 6 A6 6 0 1 1 12 18 A6 6 0 1 1 12 6 Z M12 2 L12 6 M12 18 L12 22 M2 12 L6 12 M18 12 L22 12 M12 10.5 A1.5 1.5 0 1 1 12 13.5 A1.5 1.5 0 1 1 12 10.5 Z",
        "label": "M4 6 L15 6 L20 12 L15 18 L4 18 Z",
        "delete": "M4 6.5 L20 6.5 M9.5 6.5 L9.5 4 L14.5 4 L14.5 6.5 M6.5 6.5 L7.5 20 L16.5 20 L17.5 6.5 M10.5 10 L10.5 16.5 M13.5 10 L13.5 16.5",
        "filter_list": "M4 7 L20 7 M7 12 L17 12 M10 17 L14 17",
        "signal_bars": "M5 20 L5 16 M10 20 L10 12 M15 20 L15 8 M20 20 L20 4",
        "sensors": "M8.5 8.5 A5 5 0 0 0 8.5 15.5 M15.5 8.5 A5 5 0 0 1 15.5 15.5 M5.6 5.6 A9 9 0 0 0 5.6 18.4 M18.4 5.6 A9 9 0 0 1 18.4 18.4",
        "tag": "M10 4 L8 20 M16 4 L14 20 M4.5 9 L19.5 9 M4.5 15 L19.5 15",
        "lock": "M5.5 11 L18.5 11 L18.5 20.5 L5.5 20.5 Z M8.5 11 L8.5 7.5 A3.5 3.5 0 0 1 15.5 7.5 L15.5 11 M12 15 L12 16.5",
        "copy": "M9 9 L20 9 L20 20 L9 20 Z M15 9 L15 4 L4 4 L4 15 L9 15",
        "pending": "M3 12 A9 9 0 1 1 21 12 A9 9 0 1 1 3 12 Z M7.5 12 L7.6 12 M12 12 L12.1 12 M16.5 12 L16.6 12",
        "message": "M4 5 L20 5 L20 16 L9 16 L4 20 Z M8 9 L16 9 M8 12.5 L13 12.5",
        "chevron_right": "M9 5 L16 12 L9 19",
        "star_outline": "M12 2.5 L14.8 8.6 L21.5 9.3 L16.5 13.8 L17.9 20.4 L12 17 L6.1 20.4 L7.5 13.8 L2.5 9.3 L9.2 8.6 Z",
        "share": "M3.5 12 A2.5 2.5 0 1 1 8.5 12 A2.5 2.5 0 1 1 3.5 12 Z M15.5 5.5 A2.5 2.5 0 1 1 20.5 5.5 A2.5 2.5 0 1 1 15.5 5.5 Z M15.5 18.5 A2.5 2.5 0 1 1 20.5 18.5 A2.5 2.5 0 1 1 15.5 18.5 Z M8.2 10.8 L15.8 6.7 M8.2 13.2 L15.8 17.3",
        "edit": "M4 20 L4 16 L15.5 4.5 L19.5 8.5 L8 20 Z M13 7 L17 11",
        "route": "M4 19 A2 2 0 1 1 8 19 A2 2 0 1 1 4 19 Z M16 5 A2 2 0 1 1 20 5 A2 2 0 1 1 16 5 Z M8 19 L15 19 A3.5 3.5 0 0 0 15 12 L9 12 A3.5 3.5 0 0 1 9 5 L16 5",
        "more_vert": "M12 5 L12 5.1 M12 12 L12 12.1 M12 19 L12 19.1",
        // Telemetry values and auto update.
        "bolt": "M13 2.5 L5.5 13.5 L11.5 13.5 L10.5 21.5 L18.5 10 L12.5 10 Z",
        "power": "M12 3 L12 11 M7.4 6.2 A7.5 7.5 0 1 0 16.6 6.2",
        "clock": "M3 12 A9 9 0 1 1 21 12 A9 9 0 1 1 3 12 Z M12 7 L12 12 L15.5 14",
        "percent": "M19 5 L5 19 M5 7 A2 2 0 1 1 9 7 A2 2 0 1 1 5 7 Z M15 17 A2 2 0 1 1 19 17 A2 2 0 1 1 15 17 Z",
        "thermometer": "M10 14.5 L10 5 A2 2 0 0 1 14 5 L14 14.5 A4 4 0 1 1 10 14.5 Z M12 9 L12 16.5",
        "water_drop": "M12 3 C12 3 5.5 10.5 5.5 14.5 A6.5 6.5 0 0 0 18.5 14.5 C18.5 10.5 12 3 12 3 Z",
        "gauge": "M4.5 18 A8.5 8.5 0 1 1 19.5 18 M12 14.5 L16 9",
        "sun": "M8 12 A4 4 0 1 1 16 12 A4 4 0 1 1 8 12 Z M12 2 L12 4 M12 20 L12 22 M2 12 L4 12 M20 12 L22 12 M4.9 4.9 L6.3 6.3 M17.7 17.7 L19.1 19.1 M4.9 19.1 L6.3 17.7 M17.7 6.3 L19.1 4.9",
        "toggle": "M7 7 L17 7 A5 5 0 0 1 17 17 L7 17 A5 5 0 0 1 7 7 Z M14.5 12 A2.5 2.5 0 1 1 19.5 12 A2.5 2.5 0 1 1 14.5 12 Z",
        "height": "M12 6 L12 18 M8.5 9 L12 5.5 L15.5 9 M8.5 15 L12 18.5 L15.5 15 M5 3 L19 3 M5 21 L19 21",
        "update": "M20 12 A8 8 0 1 1 17.7 6.3 M20 3.5 L20 8 L15.5 8 M12 8 L12 12 L15 14",
        "stop": "M6.5 6.5 L17.5 6.5 L17.5 17.5 L6.5 17.5 Z",
        // Creating and joining channels.
        "public": "M3 12 A9 9 0 1 1 21 12 A9 9 0 1 1 3 12 Z M3 12 L21 12 M12 3 C8.5 6 8.5 18 12 21 M12 3 C15.5 6 15.5 18 12 21",
        // Adding, scanning and sharing contacts.
        "photo": "M3.5 5 L20.5 5 L20.5 19 L3.5 19 Z M3.5 16 L9 10.5 L13.5 15 L16 12.5 L20.5 17 M15 8.5 L15 8.6",
        "camera": "M3 8 L7.5 8 L9 5.5 L15 5.5 L16.5 8 L21 8 L21 19 L3 19 Z M9 13.5 A3 3 0 1 1 15 13.5 A3 3 0 1 1 9 13.5 Z",
        "no_camera": "M3 8 L7.5 8 L9 5.5 L15 5.5 L16.5 8 L21 8 L21 19 L3 19 Z M9 13.5 A3 3 0 1 1 15 13.5 A3 3 0 1 1 9 13.5 Z M3 3 L21 21",
        "paste": "M8 4.5 L5.5 4.5 L5.5 21 L18.5 21 L18.5 4.5 L16 4.5 M9 3 L15 3 L15 6 L9 6 Z M9 11 L15 11 M9 15 L15 15",
        "key": "M3.5 12 A4 4 0 1 1 11.5 12 A4 4 0 1 1 3.5 12 Z M11.5 12 L21 12 M18 12 L18 15.5 M21 12 L21 15",
        "link": "M10 14 L14 10 M11 7 L13 5 A3.5 3.5 0 0 1 19 11 L17 13 M13 17 L11 19 A3.5 3.5 0 0 1 5 13 L7 11",
        "qr_code": "M4 4 L10 4 L10 10 L4 10 Z M14 4 L20 4 L20 10 L14 10 Z M4 14 L10 14 L10 20 L4 20 Z M14 14 L16.5 14 M20 14 L20 16.5 M14 17.5 L14 20 L17 20 M17 17 L20 17 L20 20 M7 7 L7 7.1 M17 7 L17 7.1 M7 17 L7 17.1",
        "map": "M3 6 L9 4 L15 6 L21 4 L21 18 L15 20 L9 18 L3 20 Z M9 4 L9 18 M15 6 L15 20",
        "info": "M3 12 A9 9 0 1 1 21 12 A9 9 0 1 1 3 12 Z M12 11 L12 17 M12 7.5 L12 7.6",
        "layers": "M12 3 L21 7.5 L12 12 L3 7.5 Z M3 12 L12 16.5 L21 12 M3 16.5 L12 21 L21 16.5",
        "reply": "M10 5 L3 11.5 L10 18 M3 11.5 L14 11.5 C18 11.5 21 14 21 19",
        "block": "M3 12 A9 9 0 1 1 21 12 A9 9 0 1 1 3 12 Z M5.6 5.6 L18.4 18.4",
        "check_circle_outline": "M3 12 A9 9 0 1 1 21 12 A9 9 0 1 1 3 12 Z M8 12.3 L10.8 15 L16 9.5",
        "notifications": "M6 17 L6 11 A6 6 0 0 1 18 11 L18 17 L20 18.5 L4 18.5 Z M10 21 L14 21 M12 3 L12 5",
        "route": "M6 19 A2 2 0 1 1 6 15 A2 2 0 1 1 6 19 Z M18 7 A2 2 0 1 1 18 3 A2 2 0 1 1 18 7 Z M8 17 L14 17 A3 3 0 0 0 14 11 L10 11 A3 3 0 0 1 10 5 L16 5",
        // Remote administration.
        "terminal": "M3 5 L21 5 L21 19 L3 19 Z M6.5 9.5 L9.5 12 L6.5 14.5 M11.5 15 L16 15",
        "settings": "M9 12 A3 3 0 1 1 15 12 A3 3 0 1 1 9 12 Z M12 2.5 L12 5.5 M12 18.5 L12 21.5 M2.5 12 L5.5 12 M18.5 12 L21.5 12 M5.3 5.3 L7.4 7.4 M16.6 16.6 L18.7 18.7 M5.3 18.7 L7.4 16.6 M16.6 7.4 L18.7 5.3 M6 12 A6 6 0 1 1 18 12 A6 6 0 1 1 6 12 Z",
        "construction": "M14 6 A4 4 0 0 0 19 11 L20.5 9.5 A4 4 0 0 1 14.5 3.5 Z M15 9 L4.5 19.5 M3.5 5 L8 9.5 M5.5 3 L10 7.5 M3.5 5 L5.5 3",
        "help": "M3 12 A9 9 0 1 1 21 12 A9 9 0 1 1 3 12 Z M9.5 9.5 A2.5 2.5 0 1 1 13.4 11.6 C12.5 12.2 12 12.8 12 14 M12 17 L12 17.1",
        "visibility": "M2 12 C5 6.5 19 6.5 22 12 C19 17.5 5 17.5 2 12 Z M9 12 A3 3 0 1 1 15 12 A3 3 0 1 1 9 12 Z",
        "visibility_off": "M2 12 C5 6.5 19 6.5 22 12 C19 17.5 5 17.5 2 12 Z M9 12 A3 3 0 1 1 15 12 A3 3 0 1 1 9 12 Z M3 3 L21 21",
        "cloud_off": "M7 18 L17.5 18 A3.5 3.5 0 0 0 18 11 A6 6 0 0 0 7 9.5 A4.25 4.25 0 0 0 7 18 Z M3 3 L21 21",
        "check_box": "M4 4 L20 4 L20 20 L4 20 Z M7.5 12 L10.5 15 L16.5 9",
        "check_box_empty": "M4 4 L20 4 L20 20 L4 20 Z",
        "location_pin": "M12 21 C7 15 5 12 5 9 A7 7 0 0 1 19 9 C19 12 17 15 12 21 Z M9.5 9 A2.5 2.5 0 1 1 14.5 9 A2.5 2.5 0 1 1 9.5 9 Z",
        "palette": "M12 3 A9 9 0 1 0 12 21 C13.5 21 14 20 13.3 18.8 C12.6 17.6 13.3 16 15 16 L17 16 A4 4 0 0 0 21 12 C21 7 17 3 12 3 Z M7.5 11 L7.6 11 M10 7.5 L10.1 7.5 M14.5 7.5 L14.6 7.5 M17 11 L17.1 11",
        "phone_erase": "M7 2.5 L17 2.5 L17 21.5 L7 21.5 Z M10.5 18.5 L13.5 18.5 M9.5 8 L14.5 13 M14.5 8 L9.5 13",
        "storage": "M4 5 L20 5 L20 9.5 L4 9.5 Z M4 14.5 L20 14.5 L20 19 L4 19 Z M4 9.5 L4 14.5 M20 9.5 L20 14.5 M7 7.25 L7.1 7.25 M7 16.75 L7.1 16.75",
        "clear": "M3 12 A9 9 0 1 1 21 12 A9 9 0 1 1 3 12 Z M8.5 8.5 L15.5 15.5 M15.5 8.5 L8.5 15.5",
        // The option screens' rows and their firmware message.
        "chart": "M4 4 L4 20 L20 20 M8 16 L8 12 M12 16 L12 8 M16 16 L16 11",
        "bug": "M8 9 A4 4 0 0 1 16 9 L16 15 A4 4 0 0 1 8 15 Z M12 11 L12 19 M8 12 L4 12 M16 12 L20 12 M8 16 L4.5 18 M16 16 L19.5 18 M8.5 8 L5 5.5 M15.5 8 L19 5.5",
        "system_update": "M7 2.5 L17 2.5 L17 21.5 L7 21.5 Z M12 7 L12 15 M8.8 11.8 L12 15 L15.2 11.8 M10.5 18.5 L13.5 18.5",
        // About, the change log and the debug log.
        "history": "M4.5 12 A7.5 7.5 0 1 0 6.7 6.7 M3.5 4 L3.5 8.5 L8 8.5 M12 8 L12 12 L15 14",
        "list": "M8 6 L20 6 M8 12 L20 12 M8 18 L20 18 M4 6 L4.1 6 M4 12 L4.1 12 M4 18 L4.1 18",
        "download": "M12 3.5 L12 15 M7 10 L12 15 L17 10 M4.5 19.5 L19.5 19.5",
        "bug_report": "M8 10 A4 4 0 0 1 16 10 L16 15 A4 4 0 0 1 8 15 Z M12 10 L12 19 M8 12.5 L4 12.5 M16 12.5 L20 12.5 M8.5 16.5 L5 19 M15.5 16.5 L19 19 M8.5 8 L5.5 5 M15.5 8 L18.5 5",
        "forum": "M3 4 L15 4 L15 12 L8 12 L4.5 15 L4.5 12 L3 12 Z M15 8 L21 8 L21 16 L19.5 16 L19.5 19 L16 16 L9 16 L9 12",
        "video": "M3 5.5 L21 5.5 L21 18.5 L3 18.5 Z M10 9 L15 12 L10 15 Z",
        "code": "M8 7 L3 12 L8 17 M16 7 L21 12 L16 17 M13.5 4.5 L10.5 19.5",
        "favorite": "M12 20 C5 15 2.5 11.5 2.5 8.5 A4.5 4.5 0 0 1 12 6.5 A4.5 4.5 0 0 1 21.5 8.5 C21.5 11.5 19 15 12 20 Z",
        "upload_file": "M6 2.5 L14 2.5 L19 7.5 L19 21.5 L6 21.5 Z M14 2.5 L14 7.5 L19 7.5 M12.5 18 L12.5 11 M9.5 14 L12.5 11 L15.5 14",
        "save": "M4 4 L17 4 L20 7 L20 20 L4 20 Z M8 4 L8 9 L15 9 L15 4 M7.5 20 L7.5 14 L16.5 14 L16.5 20",
        // The remote tool rows.
        "schedule": "M3 12 A9 9 0 1 1 21 12 A9 9 0 1 1 3 12 Z M12 7 L12 12 L15.5 14",
        "more_time": "M19.5 14 A8 8 0 1 1 11.5 5 M11.5 8.5 L11.5 13 L14.5 15 M18.5 3 L18.5 9 M15.5 6 L21.5 6",
        "shield": "M12 2.5 L19.5 5.5 L19.5 11 C19.5 16 16.5 19.5 12 21.5 C7.5 19.5 4.5 16 4.5 11 L4.5 5.5 Z M8.5 12 L11 14.5 L15.5 9.5",
        "hub": "M10 12 A2 2 0 1 1 14 12 A2 2 0 1 1 10 12 Z M12 10 L12 5 M10.3 13 L6 15.5 M13.7 13 L18 15.5 M10.5 3.5 A1.5 1.5 0 1 1 13.5 3.5 A1.5 1.5 0 1 1 10.5 3.5 Z M3 16.5 A1.5 1.5 0 1 1 6 16.5 A1.5 1.5 0 1 1 3 16.5 Z M18 16.5 A1.5 1.5 0 1 1 21 16.5 A1.5 1.5 0 1 1 18 16.5 Z",
        "bar_chart": "M4 20.5 L20 20.5 M7 17 L7 11 M12 17 L12 5 M17 17 L17 8",
        "mail_lock": "M3 5.5 L17 5.5 L17 11 M3 5.5 L3 18.5 L12 18.5 M3 5.5 L10 11 L17 5.5 M14 15 L21 15 L21 21 L14 21 Z M15.5 15 L15.5 13.5 A2 2 0 0 1 19.5 13.5 L19.5 15",
        "restart": "M5 12 A7 7 0 1 0 7.05 7.05 M6.5 2.5 L6.5 7.5 L11.5 7.5"
    })
    readonly property var fills: ({
        "send": "M3 20.5 L21.5 12 L3 3.5 L3 10 L15 12 L3 14 Z",
        "check_circle": "M12 2.5 A9.5 9.5 0 1 1 11.99 2.5 Z M7 12.3 L8.4 10.9 L10.6 13.1 L15.6 8.1 L17 9.5 L10.6 15.9 Z",
        "error": "M12 2.5 A9.5 9.5 0 1 1 11.99 2.5 Z M11 7 L13 7 L13 13.5 L11 13.5 Z M11 15.5 L13 15.5 L13 17.5 L11 17.5 Z",
        "star": "M12 2.5 L14.8 8.6 L21.5 9.3 L16.5 13.8 L17.9 20.4 L12 17 L6.1 20.4 L7.5 13.8 L2.5 9.3 L9.2 8.6 Z",
        "sensors": "M10 12 A2 2 0 1 1 14 12 A2 2 0 1 1 10 12 Z",
        "person": "M8.5 7.5 A3.5 3.5 0 1 1 15.5 7.5 A3.5 3.5 0 1 1 8.5 7.5 Z M4.5 20.5 C4.5 16 8 13.5 12 13.5 C16 13.5 19.5 16 19.5 20.5 Z",
        "groups": "M9.5 7 A2.5 2.5 0 1 1 14.5 7 A2.5 2.5 0 1 1 9.5 7 Z M7 19 C7 15 9.2 12.5 12 12.5 C14.8 12.5 17 15 17 19 Z M3 9.5 A2 2 0 1 1 7 9.5 A2 2 0 1 1 3 9.5 Z M1.5 18 C1.5 15 3 13.2 5 13.2 C5.8 13.2 6.5 13.5 7 14 C6.2 15.3 5.8 16.6 5.8 18 Z M17 9.5 A2 2 0 1 1 21 9.5 A2 2 0 1 1 17 9.5 Z M22.5 18 C22.5 15 21 13.2 19 13.2 C18.2 13.2 17.5 13.5 17 14 C17.8 15.3 18.2 16.6 18.2 18 Z"
    })

    implicitWidth: size
    implicitHeight: size
    layer.enabled: true
    layer.samples: 4

    // Qt 6.4's software shape renderer keeps its node across a window change and skips resizing a new
    // node that lands at the old one's address, so a shape leaving a window (a closed popup) and coming
    // back can crash the next frame: each stay in a window draws with a shape of its own.
    Loader {
        active: root.Window.window !== null
        sourceComponent: Shape {
            objectName: "iconShape"
            width: 24
            height: 24
            scale: root.size / 24
            transformOrigin: Item.TopLeft

            ShapePath {
                strokeColor: root.strokes[root.name] !== undefined ? root.color : "transparent"
                strokeWidth: 2
                fillColor: "transparent"
                capStyle: ShapePath.RoundCap
                joinStyle: ShapePath.RoundJoin

                PathSvg {
                    path: root.strokes[root.name] ?? ""
                }
            }
            ShapePath {
                strokeColor: "transparent"
                strokeWidth: 0
                fillColor: root.fills[root.name] !== undefined ? root.color : "transparent"

                PathSvg {
                    path: root.fills[root.name] ?? ""
                }
            }
        }
    }
}
