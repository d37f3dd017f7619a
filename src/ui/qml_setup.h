#pragma once

class QQmlEngine;

/** Engine set-up shared by the application and the view tests, so both see the same module and style. */
namespace QmlSetup {
/** Before the first engine: the application's fonts and the Material style. */
void setStyle();
/** English (United States), the one language of the texts, whatever LANG says; the clock setting stays the desktop's. */
void setLocale();
/** The import path of the compiled-in module (Qt 6.4 does not search it by itself). */
void configureEngine(QQmlEngine &engine);
inline constexpr const char *mainUrl = "qrc:/qt/qml/Quorvane/Ui/qml/Main.qml";
}
