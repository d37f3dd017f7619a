#pragma once

#include <QFont>
#include <QObject>
#include <QQmlEngine>
#include <QSizeF>
#include <QString>
#include <QVariantMap>

/**
 * The sizes of the node marker and the SNR text marker, measured with the fonts they are drawn in.
 * ContactMapMarker.qml and SnrLabelMarker.qml draw them.
 */
class MapMarkerUtil : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    static constexpr double avatarSize = 40;
    static constexpr int labelPixelSize = 11;
    static constexpr int snrPixelSize = 12;

    explicit MapMarkerUtil(QObject *parent = nullptr) : QObject(parent) {}

    /** The application's font at that pixel size and weight, as a plain Text draws it. */
    static QFont textStyle(int pixelSize, QFont::Weight weight);
    /** The width and height of the text on one line, left to right, in that style. */
    static QSizeF measureText(const QString &text, const QFont &style);
    static double measureTextWidth(const QString &text, const QFont &style) { return measureText(text, style).width(); }

    /** The name, or the name + " • " + the trailing text when there is one. */
    Q_INVOKABLE static QString labelText(const QString &name, const QString &trailingText);
    /**
     * The node marker's "width", "height", "alignX" and "alignY" (MapMarker's alignment, which puts
     * the avatar's centre on the position) and "label".
     */
    Q_INVOKABLE static QVariantMap contactMarkerGeometry(const QString &name, const QString &trailingText, bool showLabel);
    /** The SNR marker's width: the text measured at 12 px regular + 20 (it is drawn bold). */
    Q_INVOKABLE static double snrMarkerWidth(const QString &text);
    static constexpr double snrMarkerHeight = 24;
};
