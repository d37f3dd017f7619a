#pragma once

#include "store/database/contact_tables.h"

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
    /** Hands the link to the desktop; a failure shows "Failed to open link!" with its text. */
    static QCoro::Task<> openUrl(QUrl url);
    /** Replaces the desktop's opener (tests); an empty one puts the desktop's back. */
    static void setUrlOpener(UrlOpener opener);
};
