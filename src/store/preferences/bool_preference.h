#pragma once

#include "store/preferences/preference.h"

#include <QCoro/QCoroTask>
#include <QObject>

/**
 * A boolean under a key, with a default. Stored as the text "true" or "false", so that a key holding
 * any other text is recognised as the wrong kind.
 */
class BoolPreference : public QObject, public Preference
{
    Q_OBJECT
public:
    BoolPreference(QString key, bool defaultValue, QObject *parent = nullptr);

    bool defaultValue() const { return m_default; }
    /** Stores the value; once the write is on disk it is published on `stream` as a queued event. */
    QCoro::Task<> set(bool value);

Q_SIGNALS:
    /** Every value later written through set, in order; nothing is replayed. */
    void stream(bool value);

private:
    friend struct PreferenceReads;
    /** The stored value, or the default; FormatError when the key holds something other than a boolean. */
    QCoro::Task<bool> get() const;

    bool m_default;
};
