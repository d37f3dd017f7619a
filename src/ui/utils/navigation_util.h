#pragma once

#include "store/database/channel_tables.h"
#include "store/database/contact_tables.h"
#include "ui/screens/channels/create_channel_screen_state.h"

#include <QCoro/QCoroTask>
#include <QUrl>

#include <functional>
#include <optional>

/** Opening the screen that suits a contact, and links outside the application. */
class NavigationUtil
{
public:
    /** Hands a link to the desktop; throws when the desktop cannot open it. */
    using UrlOpener = std::function<void(const QUrl &)>;

    /**
     * A chat contact opens its conversation, a repeater its login, a room server the room's login, a
     * sensor its details; a type outside 1 to 4 shows "Not Supported". Completes once the screen is
     * asked for, not when it closes.
     */
    static QCoro::Task<> navigateToContact(Contact contact);
    /** The repeater's login with its default prompt and hint, opening its management after a login. */
    static QCoro::Task<> navigateToRepeaterAdmin(Contact contact);
    /** The room's management screen; its caller has checked that the room login was an admin's. */
    static QCoro::Task<> navigateToRoomServerAdmin(QByteArray publicKey, std::optional<int> firmwareVerLevel);
    static QCoro::Task<> navigateToSensorAdmin(Contact contact);
    /** The create-channel form's options, and what follows once it has added a channel. */
    struct CreateChannelFlowOptions {
        /** Its icon and title are the call's; an absent showNameInput counts as on here. */
        CreateChannelOptions form;
        /** Closes the screen the flow was started from (default on). */
        std::optional<bool> autoDismissCurrentScreen;
        /** "Channel has been added!", not waited for (default on). */
        std::optional<bool> showChannelAddedMessage;
        /** Runs with the new channel in place of the share screen. */
        std::function<void(const Channel &)> onChannelCreated;
    };
    /**
     * Opens the create-channel form; once it returns a channel, closes the opener, says so and runs the
     * callback or shows the channel's share screen with its continue button. Completes when all that
     * has finished, at once when the form is closed without a channel.
     */
    static QCoro::Task<> goToCreateChannelScreen(QString icon, QString title, CreateChannelFlowOptions options);
    /** Hands the link to the desktop; a failure shows "Failed to open link!" with its text. */
    static QCoro::Task<> openUrl(QUrl url);
    /** Replaces the desktop's opener (tests); an empty one puts the desktop's back. */
    static void setUrlOpener(UrlOpener opener);
};
