/*
 * Sets fonts, controls style, default locale and import path; the style has to be chosen before
 * any QML importing Qt Quick Controls loads.
 */
#include "ui/qml_setup.h"

#include "ui/app_fonts.h"

#include <QLocale>
#include <QQmlEngine>
#include <QQuickStyle>

void QmlSetup::setStyle()
{
    AppFonts::install();
    QQuickStyle::setStyle(QStringLiteral("Material"));
}

void QmlSetup::setLocale() { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }

void QmlSetup::configureEngine(QQmlEngine &engine) { engine.addImportPath(QStringLiteral("qrc:/qt/qml")); }
