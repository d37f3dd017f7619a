pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quorvane.Ui

// A repeater's neighbours: a map with a dashed line to each neighbour of known position, and the list
// of all of them. Both tabs stay made; the bottom bar only shows one.
Page {
    id: page

    property alias ticket: screenState.ticket
    readonly property RepeaterNeighboursMapScreenState state: screenState

    objectName: "repeaterNeighboursMapScreen"

    RepeaterNeighboursMapScreenState {
        id: screenState

        map: map
    }

    header: ScreenAppBar {
        title: "Neighbours"
        subtitle: screenState.subtitle

        FilterPopupMenu {
            objectName: "neighboursOrderMenu"
            visible: screenState.paginated
            iconName: "filter_list"
            iconColour: "white"
            items: [
                FilterPopupMenuLabelItem { label: "Order" },
                FilterPopupMenuRadioItem {
                    label: "Newest to Oldest"; value: 0; groupValue: screenState.order
                    onTapped: screenState.orderChosen(0)
                },
                FilterPopupMenuRadioItem {
                    label: "Oldest to Newest"; value: 1; groupValue: screenState.order
                    onTapped: screenState.orderChosen(1)
                },
                FilterPopupMenuRadioItem {
                    label: "Strongest to Weakest"; value: 2; groupValue: screenState.order
                    onTapped: screenState.orderChosen(2)
                },
                FilterPopupMenuRadioItem {
                    label: "Weakest to Strongest"; value: 3; groupValue: screenState.order
                    onTapped: screenState.orderChosen(3)
                }
            ]
        }
        ProgressActionButtonWidget {
            objectName: "neighboursRefreshButton"
            busy: screenState.loading
            onPressAction: screenState.reloadPressed()

            AppIcon {
                anchors.centerIn: parent
                visible: !screenState.loading
                name: "refresh"
            }
        }
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        InfoBannerWidget {
            objectName: "neighboursBanner"
            Layout.fillWidth: true
            visible: text !== ""
            text: screenState.bannerText
        }
        Item {
            Layout.fillWidth: true
            Layout.fillHeight: true

            Item {
                objectName: "neighboursMapTab"
                anchors.fill: parent
                visible: screenState.tab === 0
                clip: true

                MapView {
                    id: map

                    objectName: "neighboursMap"
                    anchors.fill: parent
                    minZoom: 1
                    maxZoom: 22
                    tileLayer: screenState.tileLayer
                    polylines: screenState.lines
                    // New Zealand until the neighbours place the camera.
                    Component.onCompleted: moveTo(-41.383724, 172.350966, 5)

                    Repeater {
                        model: screenState.markers

                        delegate: ContactMapMarker {
                            required property var modelData

                            objectName: "neighbourMarker"
                            map: map
                            contactType: 2
                            name: modelData.name
                            latitude: modelData.latitude
                            longitude: modelData.longitude
                            showLabel: screenState.showNameLabels
                            onTapped: screenState.detailsPressed(modelData.index)
                            onLongPressed: screenState.markerLongPressed(modelData.index)
                        }
                    }
                    ContactMapMarker {
                        objectName: "repeaterMarker"
                        map: map
                        visible: screenState.ownMarker.name !== undefined
                        contactType: 2
                        name: screenState.ownMarker.name ?? ""
                        latitude: screenState.ownMarker.latitude ?? 0
                        longitude: screenState.ownMarker.longitude ?? 0
                        showLabel: screenState.showNameLabels
                        hasBackgroundColour: true
                        backgroundColour: "#1F2937"
                        labelBackgroundColour: "#1F2937"
                        labelTextColour: "white"
                        onTapped: screenState.ownMarkerPressed()
                        onLongPressed: screenState.ownMarkerPressed()
                    }
                    Repeater {
                        model: screenState.showSnrLabels ? screenState.snrLabels : []

                        delegate: SnrLabelMarker {
                            required property var modelData

                            objectName: "neighbourSnrLabel"
                            map: map
                            text: modelData.text
                            latitude: modelData.latitude
                            longitude: modelData.longitude
                            onTapped: screenState.detailsPressed(modelData.index)
                        }
                    }
                    AttributionOverlay {
                        attributionText: screenState.tileLayer.attributionText
                        attributionUrl: screenState.tileLayer.attributionUrl
                    }
                    MapButtonColumn {

                        MapFloatingButton {
                            objectName: "nameLabelsButton"
                            iconName: "label"
                            color: screenState.showNameLabels ? "#4CAF50" : "#1F2937"
                            onClicked: screenState.showNameLabels = !screenState.showNameLabels
                        }
                        MapFloatingButton {
                            objectName: "snrLabelsButton"
                            iconName: "signal_bars"
                            color: screenState.showSnrLabels ? "#4CAF50" : "#1F2937"
                            onClicked: screenState.showSnrLabels = !screenState.showSnrLabels
                        }
                        MapTileLayerFloatingActionButton {
                            currentLayer: screenState.tileLayer
                            onChanged: layer => screenState.tileLayer = layer
                        }
                    }
                }
            }
            Item {
                objectName: "neighboursListTab"
                anchors.fill: parent
                visible: screenState.tab === 1

                ListView {
                    id: list

                    objectName: "neighboursList"
                    anchors.fill: parent
                    visible: screenState.count > 0
                    clip: true
                    model: screenState.rows
                    // Load More replaces the rows; the view keeps its place.
                    property real keptY: 0
                    onContentYChanged: if (!refresher.refreshing && count > 0) keptY = contentY
                    onCountChanged: if (keptY > 0 && count > 0) contentY = Math.min(keptY, Math.max(0, contentHeight - height))

                    delegate: AvatarListRow {
                        id: neighbourRow

                        required property int index
                        required property string name
                        required property bool matched
                        required property string prefixText
                        required property string heardText
                        required property real snr

                        objectName: "neighbourRow"
                        focusPolicy: Qt.TabFocus
                        width: ListView.view.width
                        title: name
                        subtitle: prefixText
                        secondLine: heardText
                        showDivider: index < screenState.count - 1
                        onClicked: screenState.rowTapped(index)
                        onPressAndHold: removeMenu.openFor(index)
                        trailing: [
                            SnrSignalBar {
                                snr: neighbourRow.snr
                                showLabel: true
                            }
                        ]

                        Rectangle {
                            anchors.fill: parent
                            radius: width / 2
                            color: "#607E8C"

                            AppIcon {
                                anchors.centerIn: parent
                                name: neighbourRow.matched ? "cell_tower" : "question_mark"
                                color: "white"
                            }
                        }
                    }
                    // The last row: a footer component would not load from this file in Qt 6.4.
                    bottomMargin: screenState.showLoadMore ? 72 : 0

                    ProgressOutlinedTextButtonWidget {
                        objectName: "loadMoreButton"
                        parent: list.contentItem
                        visible: screenState.showLoadMore && list.count > 0
                        x: (list.width - width) / 2
                        y: list.originY + list.contentHeight + 12
                        label: "Load More"
                        busy: screenState.loading
                        onPressAction: screenState.loadMorePressed()
                    }
                    ScrollBar.vertical: ScrollBar {}
                }
                PullToRefresh {
                    id: refresher

                    anchors.fill: list
                    target: list
                    pullEnabled: screenState.count > 0
                    refreshing: screenState.loading && screenState.count > 0
                    onRefresh: screenState.reloadPressed()
                }
                BusyIndicator {
                    objectName: "neighboursSpinner"
                    anchors.centerIn: parent
                    visible: screenState.count === 0 && screenState.loading
                    running: visible
                }
                EmptyStateActionWidget {
                    objectName: "neighboursEmpty"
                    anchors.fill: parent
                    visible: screenState.count === 0 && !screenState.loading
                    iconName: "hub"
                    title: "No Neighbours"
                    message: "The neighbours list for this repeater is empty."
                    hasAction: true
                    actionLabel: "Reload"
                    onAction: screenState.reloadPressed()
                }
            }
        }
    }

    AppMenu {
        id: removeMenu

        property int row: -1

        function openFor(row) {
            removeMenu.row = row
            popup()
        }

        objectName: "removeNeighbourMenu"

        AppMenuItem {
            objectName: "removeNeighbourEntry"
            text: "Remove Neighbour"
            onPicked: screenState.removePressed(removeMenu.row)
        }
    }

    footer: TabBar {
        objectName: "neighboursTabs"
        currentIndex: screenState.tab
        onCurrentIndexChanged: screenState.tab = currentIndex

        IconTabButton {
            objectName: "neighboursMapTabButton"
            text: "Map"
            iconName: "map"
        }
        IconTabButton {
            objectName: "neighboursListTabButton"
            text: "List"
            iconName: "list"
        }
    }
}
