#pragma once

#include <QObject>
#include <QQmlEngine>
#include <QString>

/**
 * A text drawn on one line (a name in a list row, a title bar, a heading): Qt breaks a plain text's
 * line at each line break even where it does not wrap, so each break shows as one space instead.
 */
class OneLine : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    explicit OneLine(QObject *parent = nullptr) : QObject(parent) {}
    Q_INVOKABLE static QString of(const QString &text);
};
