#include "ui/qml_setup.h"

#include <QFont>
#include <QGuiApplication>
#include <QQmlEngine>
#include <QQuickStyle>

void QmlSetup::setStyle()
{
    QQuickStyle::setStyle(QStringLiteral("Material"));
    // Names and messages carry emoji that the text fonts lack; without a fallback they draw as boxes.
    QFont font = QGuiApplication::font();
    QStringList families = font.families();
    if (families.isEmpty())
        families = {font.family()};
    if (!families.contains(QString::fromLatin1(emojiFamily))) {
        families.append(QString::fromLatin1(emojiFamily));
        font.setFamilies(families);
        QGuiApplication::setFont(font);
    }
}

void QmlSetup::configureEngine(QQmlEngine &engine) { engine.addImportPath(QStringLiteral("qrc:/qt/qml")); }
