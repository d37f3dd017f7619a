import QtQml

// Lets the owning screen clear its search bar; does nothing until a bar takes it over, and a later
// bar given the same controller takes it over.
QtObject {
    property QtObject owner: null

    signal clearRequested(QtObject target)

    function clearSearch() {
        if (owner)
            clearRequested(owner)
    }
}
