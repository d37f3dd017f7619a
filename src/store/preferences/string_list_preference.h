#pragma once

#include "store/preferences/preference.h"

#include <QCoro/QCoroTask>
#include <QStringList>

#include <optional>

/** A list of texts under a key, stored as the text of a JSON array of strings. No change stream. */
class StringListPreference : public Preference
{
public:
    explicit StringListPreference(QString key, std::optional<QStringList> defaultValue = std::nullopt);

    /** What get gives when nothing is stored. */
    QStringList defaultValue() const { return m_default.value_or(QStringList()); }
    QCoro::Task<> set(QStringList value) const;
    /** Appends the text unless it is already there (then nothing is written). */
    QCoro::Task<> add(QString text) const;
    /** Drops every entry equal to the text and stores the list, also when nothing was dropped. */
    QCoro::Task<> remove(QString text) const;
    /** Removes the key; a later get gives the default. */
    QCoro::Task<> clear() const;

private:
    friend struct PreferenceReads;
    /** The stored list; the default (or an empty list) when nothing is stored. A stored text that is
     *  not an array of strings fails with FormatError. */
    QCoro::Task<QStringList> get() const;
    QStringList read(QSettings &store) const;
    void write(QSettings &store, const QStringList &list) const;

    std::optional<QStringList> m_default;
};
