#pragma once

#include <QCoro/QCoroTask>
#include <QObject>
#include <QQmlEngine>
#include <QString>
#include <QVariant>

#include <optional>
#include <span>

#include "radio/utils/task_util.h"

/** Opens the tools menu. */
class ToolsScreen
{
public:
    ToolsScreen() = delete;
    static QString routeName();
    static QCoro::Task<std::optional<QVariant>> open();
};

/** One card of the tools menu: what it shows and the opener of its tool's screen. */
struct ToolEntry {
    QString iconName;
    QString title;
    QString subtitle;
    void (*open)();
};

/** The tools menu: every tool always listed, each tests for itself what it needs. */
class ToolsScreenState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    /** Maps of iconName, title and subtitle, in the menu's order. */
    Q_PROPERTY(QVariantList entries READ entries CONSTANT)

public:
    explicit ToolsScreenState(QObject *parent = nullptr) : QObject(parent) {}

    static std::span<const ToolEntry> tools();
    QVariantList entries() const;
    Q_INVOKABLE void openEntry(int index);

    /** A table entry's opener: pushes the tool's screen, without arguments, and logs its failure. */
    template <auto Open>
    static void opens()
    {
        detachTask(Open(), QStringLiteral("a tool's screen"));
    }
};
