#pragma once

#include <QCoro/QCoroTask>
#include <QUrl>

#include <functional>

/** Opening links outside the application. */
class NavigationUtil
{
public:
    /** Hands a link to the desktop; throws when the desktop cannot open it. */
    using UrlOpener = std::function<void(const QUrl &)>;

    /** Hands the link to the desktop; a failure shows "Failed to open link!" with its text. */
    static QCoro::Task<> openUrl(QUrl url);
    /** Replaces the desktop's opener (tests); an empty one puts the desktop's back. */
    static void setUrlOpener(UrlOpener opener);
};
