#include "ui/screens/screen_util.h"

#include "ui/host/dialog_host.h"
#include "ui/host/navigation_host.h"

QString ScreenUtil::viewUrl(const QString &screenClass)
{
    return QStringLiteral("qrc:/qt/qml/Quorvane/Ui/qml/screens/") + screenClass + QStringLiteral(".qml");
}

bool ScreenUtil::closeIfOnTop(const QString &routeName, const QVariant &result)
{
    NavigationHost *navigation = NavigationHost::instance();
    if (navigation->topRoute() != routeName)
        return false;
    DialogHost::instance()->closeMessage();
    navigation->goBack(result);
    return true;
}
