#pragma once

#include "store/preferences/preference.h"

#include <QCoro/QCoroTask>
#include <QObject>

#include <optional>

/** A text under a key, with an optional default. */
class StringPreference : public QObject, public Preference
{
    Q_OBJECT
public:
    explicit StringPreference(QString key, std::optional<QString> defaultValue = std::nullopt,
                              QObject *parent = nullptr);

    const std::optional<QString> &defaultValue() const { return m_default; }
    /** Stores the text; once the write is on disk it is published on `stream` as a queued event. */
    QCoro::Task<> set(QString value);
    /** Removes the key, then publishes an absent value (not the default). */
    QCoro::Task<> clear();

Q_SIGNALS:
    /** Every value later written through set or clear, in order; nothing is replayed. */
    void stream(const std::optional<QString> &value);

private:
    friend struct PreferenceReads;
    /** The stored text, or the default (which may be absent); FormatError when the key holds no text. */
    QCoro::Task<std::optional<QString>> get() const;
    /** The same read, for callers that cannot wait (the file is read at once either way). */
    std::optional<QString> read() const;

    void publish(std::optional<QString> value);

    std::optional<QString> m_default;
};
