#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <chrono>
#include <mutex>
#include <optional>

/**
 * The keys that protect remembered passwords at rest. The key is made once per user and kept in
 * the desktop's secret service; where none answers, in a key file that only the user can read.
 * New values are sealed with the first key; older values may be opened by any of them, so a value
 * sealed while the secret service was away still opens once it is back.
 */
class PasswordKeyStore
{
public:
    struct Options {
        /** The fallback key file. */
        QString keyFilePath;
        bool useSecretService = true;
        /** How long the secret service may take before it counts as absent. */
        std::chrono::milliseconds secretServiceTimeout{5000};
    };

    explicit PasswordKeyStore(Options options);

    /**
     * The store of the current user: its key file is "password.key" in the application's data
     * directory. Thread-safe; may block the calling thread up to the secret service's time-out
     * once, so the database worker is where it is first used.
     */
    static PasswordKeyStore &forCurrentUser();
    static QString defaultKeyFilePath();

    /** The sealed form of a password; throws StoreError when no key can be had. */
    QString seal(const QString &password);
    /** A plain value as it is; a sealed one opened by one of the keys, or none. */
    std::optional<QString> open(const QString &stored);

    /** The keys, the one that seals first; empty when none can be had. */
    QList<QByteArray> keys();
    /** Where the sealing key came from, once known. */
    enum class Source { None, SecretService, KeyFile };
    Source source();

private:
    void resolve();

    Options m_options;
    std::mutex m_mutex;
    bool m_resolved = false;
    bool m_serviceTried = false;
    std::optional<QByteArray> m_serviceKey;
    QList<QByteArray> m_keys;
    Source m_source = Source::None;
};
