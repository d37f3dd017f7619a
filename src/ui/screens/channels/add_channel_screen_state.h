#pragma once

#include "ui/utils/navigation_util.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QQmlEngine>
#include <QString>
#include <QVariant>

#include <optional>

/** Opens the menu from which the user creates or joins a channel. */
class AddChannelScreen
{
public:
    AddChannelScreen() = delete;
    static QString routeName();
    static QCoro::Task<std::optional<QVariant>> open();
};

/** The add menu's entries, each the create form with its own options, and the QR scan of a channel link. */
class AddChannelScreenState : public QObject
{
    Q_OBJECT
    QML_ELEMENT

public:
    enum class Entry { createPrivate, joinPrivate, joinPublic, joinHashtag };
    Q_ENUM(Entry)

    explicit AddChannelScreenState(QObject *parent = nullptr) : QObject(parent) {}

    struct OptionSet {
        QString icon;
        QString title;
        NavigationUtil::CreateChannelFlowOptions options;
    };
    static OptionSet optionsFor(Entry entry);
    /** The form for a scanned link: its name and secret, both fields shown, created at once. */
    static OptionSet scannedLinkOptions(std::optional<QString> name, std::optional<QByteArray> secret);

    QCoro::Task<> openEntry(Entry entry);
    /** Opens the scanner and goes on with what it returned. */
    QCoro::Task<> scanQrCode();
    /** What the scanner returned: none when the user went back, else its result as it came. */
    QCoro::Task<> handleScanResult(std::optional<QVariant> result);

    Q_INVOKABLE void entryPressed(AddChannelScreenState::Entry entry);
    Q_INVOKABLE void scanPressed();
};
