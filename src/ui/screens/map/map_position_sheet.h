#pragma once

#include "services/utils/geo_position.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QQmlEngine>
#include <QVariantList>

#include <functional>

/**
 * The sheet a long press on a map opens: "Position" over the point's text and the map's actions. An
 * action's tap closes the sheet first, then runs the action with the point.
 */
class MapPositionSheetState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by MapPositionSheetState::open.")
    Q_PROPERTY(QString title READ title CONSTANT)
    Q_PROPERTY(QString subtitle READ subtitle CONSTANT)
    /** Each {title, iconName}, in the order given. */
    Q_PROPERTY(QVariantList actions READ actions CONSTANT)

public:
    struct Action {
        QString title;
        QString iconName;
        std::function<void(GeoPosition)> run;
    };

    MapPositionSheetState(GeoPosition point, QList<Action> actions, QObject *parent = nullptr);

    /** Shows the sheet; completes when it closes. */
    static QCoro::Task<> open(GeoPosition point, QList<Action> actions);
    /**
     * What a node map's sheet offers: "Copy to Clipboard" (the text copied, then shown under "Copied
     * to Clipboard") and "Set as My Position", which runs the map's own step.
     */
    static QList<Action> positionActions(std::function<void(GeoPosition)> setAsMyPosition);
    /** Latitude and longitude with six decimals, joined by a comma without a blank. */
    static QString positionText(const GeoPosition &point);

    static QString title() { return QStringLiteral("Position"); }
    QString subtitle() const { return positionText(m_point); }
    QVariantList actions() const;
    Q_INVOKABLE void activate(int index);

private:
    GeoPosition m_point;
    QList<Action> m_actions;
};
