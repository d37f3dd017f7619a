#pragma once

#include "ui/screens/remote/remote_node_screen_state.h"

#include <optional>

/** Opens the screen that reads and sets the position a node announces. */
class ChangePositionScreen
{
public:
    ChangePositionScreen() = delete;
    static QString routeName();
    static QCoro::Task<std::optional<QVariant>> open(QByteArray publicKey, QString explanation);
};

/**
 * The node's "lat" and "lon" as typed (digits, point, comma and minus only), pasted as one
 * "latitude, longitude" text, fetched from the node or picked on the map. Saving sends both in their
 * shortest decimal form, an empty field as 0; a field that reads as no number stops the save with a
 * message naming it. ChangePositionScreen.qml lays it out.
 */
class ChangePositionScreenState : public RemoteNodeScreenState
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString latitudeInput READ latitudeInput WRITE setLatitudeInput NOTIFY changed)
    Q_PROPERTY(QString longitudeInput READ longitudeInput WRITE setLongitudeInput NOTIFY changed)
    Q_PROPERTY(bool isSaving READ isSaving NOTIFY changed)
    Q_PROPERTY(bool isFetching READ isFetching NOTIFY changed)
    Q_PROPERTY(QString reloadButtonText READ getReloadButtonText NOTIFY contactChanged)

public:
    explicit ChangePositionScreenState(QObject *parent = nullptr);

    /** A reply read as a coordinate; none for anything that is not a finite number. */
    static std::optional<double> replyValue(const QString &reply);
    enum class Axis { Latitude, Longitude };
    /** A field as saved: empty is 0, a comma in the longitude is its decimal mark; none when it is no number. */
    static std::optional<double> fieldValue(const QString &field, Axis axis);

    QString latitudeInput() const { return m_latitudeInput; }
    /** Drops other characters; a text holding a comma whose ends are numbers fills both fields. */
    void setLatitudeInput(const QString &text);
    QString longitudeInput() const { return m_longitudeInput; }
    void setLongitudeInput(const QString &text);
    bool isSaving() const { return m_isSaving; }
    bool isFetching() const { return m_isFetching; }
    QString getReloadButtonText() const;

    QCoro::Task<> getPosition();
    QCoro::Task<> save();
    /** The map picker, starting on the fields' point when they hold one. */
    QCoro::Task<> selectPosition();
    Q_INVOKABLE void getPositionPressed();
    Q_INVOKABLE void savePressed();
    Q_INVOKABLE void mapPressed();

private:
    QString m_latitudeInput;
    QString m_longitudeInput;
    bool m_isSaving = false;
    bool m_isFetching = false;
};
