#include "ui/qml_setup.h"

#include <QLocale>
#include <QQmlEngine>
#include <QQuickStyle>

void QmlSetup::setStyle() { QQuickStyle::setStyle(QStringLiteral("Material")); }

void QmlSetup::setLocale() { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }

void QmlSetup::configureEngine(QQmlEngine &engine) { engine.addImportPath(QStringLiteral("qrc:/qt/qml")); }
