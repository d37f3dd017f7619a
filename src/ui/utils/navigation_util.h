#pragma once

#include "store/database/contact_tables.h"

#include <QCoro/QCoroTask>
#include <QUrl>

/** Opening the screen that suits a contact, and links outside the application. */
class NavigationUtil
{
public:
    /**
     * A chat contact opens its conversation; a type outside 1 to 4 shows "Not Supported". Completes
     * once the screen is asked for, not when it closes.
     */
    static QCoro::Task<> navigateToContact(Contact contact);
    /** Hands the link to the platform; a link it does not open shows nothing. */
    static QCoro::Task<> openUrl(QUrl url);
};
