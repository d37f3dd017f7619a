#pragma once

#include <QCoro/QCoroTask>
#include <QUrl>

/** Opening links outside the application. */
class NavigationUtil
{
public:
    /** Hands the link to the platform; a link it does not open shows nothing. */
    static QCoro::Task<> openUrl(QUrl url);
};
