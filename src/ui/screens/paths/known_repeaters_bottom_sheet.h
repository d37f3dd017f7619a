#pragma once

#include "store/database/contact_tables.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QVariant>

#include <optional>

/**
 * The full-screen list of the stored repeaters one hop byte may stand for. Opening sorts the
 * caller's list itself by name, so the caller shows the same first repeater afterwards.
 */
class KnownRepeatersBottomSheet
{
public:
    KnownRepeatersBottomSheet() = delete;
    static QString routeName();
    /** Each row's name, short key, type icon and key, in the list's order. */
    static QVariantList rowsOf(const QList<Contact> &candidates);
    /** Not a coroutine: the list is sorted before this returns, and the push's task is given back. */
    static QCoro::Task<std::optional<QVariant>> open(QList<Contact> &candidates);
};
