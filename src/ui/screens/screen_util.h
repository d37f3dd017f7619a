#pragma once

#include <QString>
#include <QVariant>

/** What the screens' states share about their place on the navigation stack. */
namespace ScreenUtil {
/** The view of a screen in the module, e.g. "ConnectScreen" gives its ConnectScreen.qml. */
QString viewUrl(const QString &screenClass);
/**
 * Closes the screen of the route with the result when it is the one on top, closing a bottom
 * message first; false when another screen is on top (it stays as it is).
 */
bool closeIfOnTop(const QString &routeName, const QVariant &result = QVariant());
} // namespace ScreenUtil
