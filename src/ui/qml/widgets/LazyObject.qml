import QtQml

// Makes one object from `component` (or from the file at `source`) under `parentObject` the first time
// it is wanted, and keeps it: what a window may show but rarely does costs nothing at start-up.
QtObject {
    id: root

    property bool wanted: false
    property Component component: null
    // A file rather than a component where the object's imports should also wait.
    property string source: ""
    property QtObject parentObject: null
    property var properties: ({})
    property QtObject object: null

    function make() {
        if (!wanted || object || !parentObject)
            return
        const maker = component ?? (source !== "" ? Qt.createComponent(source) : null)
        if (maker)
            object = maker.createObject(parentObject, properties)
    }

    onWantedChanged: make()
    Component.onCompleted: make()
}
