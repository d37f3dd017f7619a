#include "ui/qml_setup.h"

#include <QQmlEngine>
#include <QQuickStyle>

void QmlSetup::setStyle() { QQuickStyle::setStyle(QStringLiteral("Material")); }

void QmlSetup::configureEngine(QQmlEngine &engine) { engine.addImportPath(QStringLiteral("qrc:/qt/qml")); }
