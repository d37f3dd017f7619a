/*
 * Finds or makes the keys for remembered passwords and seals and opens values with them. The first
 * call that needs a key runs resolve, which reads the key file, asks the secret service on a
 * helper thread with a time limit, and creates a key file only if both give nothing. The outcome
 * is cached under m_mutex and later calls reuse it. The service's key comes first in the list and
 * so does the sealing, while a differing file key stays behind it for opening. Trouble with the
 * service or the file is logged and leads to the next source; only seal reports that no key could
 * be had.
 */
#include "store/secrets/password_key_store.h"

#include "radio/logging/app_logger.h"
#include "store/database/store_errors.h"
#include "store/secrets/password_cipher.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// GLib names a member "signals", which Qt defines as a keyword.
#pragma push_macro("signals")
#undef signals
#include <libsecret/secret.h>
#pragma pop_macro("signals")

namespace {

// ---- Secret service (libsecret) ----

const SecretSchema *keySchema()
{
    // Built once, on first use, and kept for the life of the process, since callers hold only a
    // pointer to it. The zero fill leaves the unused attribute entries without a name, which is
    // how libsecret finds the end of the list.
    static const SecretSchema schema = [] {
        SecretSchema s;
        memset(&s, 0, sizeof s);
        s.name = "org.quorvane.PasswordKey";
        // With this flag the schema name takes part in the match, so changing the name would hide
        // a key that is already stored.
        s.flags = SECRET_SCHEMA_NONE;
        s.attributes[0].name = "application";
        s.attributes[0].type = SECRET_SCHEMA_ATTRIBUTE_STRING;
        return s;
    }();
    return &schema;
}

constexpr const char *applicationAttribute = "quorvane";

/** Cancels a GLib call that takes longer than its time-out, so no lookup hangs for ever. */
class Deadline
{
public:
    // The thread starts inside the initialiser list and uses the mutex, the condition and the flag
    // at once, so m_thread must stay the last member declared. The cancellable is borrowed and has
    // to outlive this object.
    Deadline(GCancellable *cancellable, std::chrono::milliseconds timeout)
        : m_thread([this, cancellable, timeout] {
              std::unique_lock lock(m_mutex);
              if (!m_wake.wait_for(lock, timeout, [this] { return m_done; }))
                  g_cancellable_cancel(cancellable);
          })
    {
    }
    ~Deadline()
    {
        {
            // Setting the flag under the lock keeps the wake-up from falling between the thread's
            // test and its wait, which would make the join last for the whole time-out.
            std::lock_guard lock(m_mutex);
            m_done = true;
        }
        m_wake.notify_all();
        m_thread.join();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_done = false;
    std::thread m_thread;
};

// GLib expects the error pointer to be null when a call begins. One holder can serve several calls
// in a row only because the code returns as soon as one of them has set it.
struct GErrorHolder {
    GError *error = nullptr;
    ~GErrorHolder() { g_clear_error(&error); }
    QString text() const { return error ? QString::fromUtf8(error->message) : QString(); }
};

/** Without an address GLib would look for the bus at $XDG_RUNTIME_DIR/bus or try to start one. */
bool sessionBusConfigured()
{
    if (!qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
        return true;
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    return !runtime.isEmpty() && QFileInfo(runtime + QStringLiteral("/bus")).exists();
}

/** Whether a secret service runs on the session bus or can be started by it. */
bool secretServiceOnBus(GDBusConnection *bus, GCancellable *cancellable, int timeoutMs)
{
    GErrorHolder e;
    GVariant *owned = g_dbus_connection_call_sync(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                  "org.freedesktop.DBus", "NameHasOwner",
                                                  g_variant_new("(s)", "org.freedesktop.secrets"), G_VARIANT_TYPE("(b)"),
                                                  G_DBUS_CALL_FLAGS_NONE, timeoutMs, cancellable, &e.error);
    // A failed, timed-out or cancelled call counts as no service, which sends the caller to the
    // key file.
    if (!owned)
        return false;
    gboolean hasOwner = FALSE;
    g_variant_get(owned, "(b)", &hasOwner);
    g_variant_unref(owned);
    if (hasOwner)
        return true;
    // A service that is not running yet may still be started by the bus on the first request, so
    // the names that can be activated are searched too.
    GVariant *names = g_dbus_connection_call_sync(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                  "org.freedesktop.DBus", "ListActivatableNames", nullptr,
                                                  G_VARIANT_TYPE("(as)"), G_DBUS_CALL_FLAGS_NONE, timeoutMs, cancellable,
                                                  &e.error);
    if (!names)
        return false;
    bool found = false;
    GVariantIter *iter = nullptr;
    const gchar *name = nullptr;
    g_variant_get(names, "(as)", &iter);
    // "&s" lends a pointer into names instead of copying the text, so nothing is freed per name,
    // but names must not be released before the loop is over.
    while (!found && g_variant_iter_next(iter, "&s", &name))
        found = g_strcmp0(name, "org.freedesktop.secrets") == 0;
    g_variant_iter_free(iter);
    g_variant_unref(names);
    return found;
}

// The key is set only when the service itself holds it, either found there or just stored; a
// failed store leaves it out.
struct ServiceResult {
    bool reachable = false;
    std::optional<QByteArray> key;
};

/** Looks the key up in the secret service, and stores a new one there when it has none. */
ServiceResult secretServiceKey(std::chrono::milliseconds timeout,
                               const std::function<std::optional<QByteArray>()> &existingKey)
{
    ServiceResult result;
    if (!sessionBusConfigured()) {
        AppLogger::logDebug(QStringLiteral("[PasswordKeyStore] no session bus; the key file is used"));
        return result;
    }
    // Declared before the deadline so that it is destroyed after it: the deadline's thread may use
    // the pointer until its destructor has joined it.
    std::unique_ptr<GCancellable, decltype(&g_object_unref)> cancellable(g_cancellable_new(), &g_object_unref);
    Deadline deadline(cancellable.get(), timeout);
    GErrorHolder e;
    GDBusConnection *bus = g_bus_get_sync(G_BUS_TYPE_SESSION, cancellable.get(), &e.error);
    if (!bus) {
        AppLogger::logDebug(QStringLiteral("[PasswordKeyStore] session bus unavailable (%1); the key file is used").arg(e.text()));
        return result;
    }
    // GLib's shared session connection would otherwise end the process when the bus goes away.
    g_dbus_connection_set_exit_on_close(bus, FALSE);
    // The time-out passed here applies to each bus call separately, while the deadline above
    // limits all the steps together through the shared cancellable.
    const bool onBus = secretServiceOnBus(bus, cancellable.get(), int(timeout.count()));
    g_object_unref(bus);
    if (!onBus) {
        AppLogger::logDebug(QStringLiteral("[PasswordKeyStore] no secret service; the key file is used"));
        return result;
    }

    // A null result without an error means that the service answered but has no such entry. That
    // case goes on to the store below, whereas an error ends the attempt. The attributes must
    // equal those of the store call, or a stored key would never be found again.
    gchar *stored = secret_password_lookup_sync(keySchema(), cancellable.get(), &e.error, "application",
                                                applicationAttribute, nullptr);
    if (e.error) {
        AppLogger::logDebug(QStringLiteral("[PasswordKeyStore] secret service lookup failed (%1); the key file is used").arg(e.text()));
        return result;
    }
    result.reachable = true;
    if (stored) {
        // The service keeps text, so the key travels as base64: 32 bytes become 44 characters. An
        // entry that decodes to any other length falls through and is replaced, because storing
        // under the same attributes updates the item.
        const QByteArray key = QByteArray::fromBase64(QByteArray(stored));
        secret_password_free(stored);
        if (key.size() == PasswordCipher::keySize) {
            result.key = key;
            return result;
        }
        AppLogger::logDebug(QStringLiteral("[PasswordKeyStore] the secret service holds no usable key; a new one is made"));
    }
    // A key file made while the service was away stays the key, so its values keep opening.
    const QByteArray key = existingKey().value_or(PasswordCipher::newKey());
    const QByteArray text = key.toBase64();
    const gboolean saved = secret_password_store_sync(keySchema(), SECRET_COLLECTION_DEFAULT,
                                                      "Quorvane remembered-password key", text.constData(),
                                                      cancellable.get(), &e.error, "application", applicationAttribute,
                                                      nullptr);
    if (!saved) {
        AppLogger::logDebug(QStringLiteral("[PasswordKeyStore] secret service store failed (%1); the key file is used").arg(e.text()));
        result.reachable = false;
        return result;
    }
    result.key = key;
    return result;
}

/**
 * The lookup on a thread of its own, given up after its time-out: GLib does not cancel every step
 * (connecting and authenticating to a bus that does not answer waits for its own 25 s).
 */
ServiceResult secretServiceKeyWithin(std::chrono::milliseconds timeout, std::optional<QByteArray> existingKey)
{
    struct Pending {
        std::mutex mutex;
        std::condition_variable done;
        std::optional<ServiceResult> result;
    };
    // Owned jointly by the caller and the detached thread. After a time-out the caller leaves
    // while the thread may still run, so everything the thread touches is shared or copied, never
    // a reference to this stack frame.
    auto pending = std::make_shared<Pending>();
    std::thread([pending, timeout, existingKey] {
        ServiceResult result;
        try {
            result = secretServiceKey(timeout, [&] { return existingKey; });
        } catch (const std::exception &) {
            // no secure random source: counts as no secret service
        }
        std::lock_guard lock(pending->mutex);
        pending->result = result;
        pending->done.notify_all();
    }).detach();
    std::unique_lock lock(pending->mutex);
    // The extra half second lets the inner deadline act first and report its own result: with 5000
    // ms inside, the wait here ends at 5500 ms. The predicate also covers a result that was there
    // before the wait began.
    if (!pending->done.wait_for(lock, timeout + std::chrono::milliseconds(500), [&] { return pending->result.has_value(); })) {
        AppLogger::logDebug(QStringLiteral("[PasswordKeyStore] the secret service did not answer in time; the key file is used"));
        return {};
    }
    return *pending->result;
}

// ---- Key file ----

/** The key in the file, or none when there is no file; throws when it cannot be read. */
std::optional<QByteArray> readKeyFile(const QString &path)
{
    // The caller must tell three outcomes apart: no value when the file is absent, an empty array
    // when it exists but is unusable, and 32 bytes when it holds a key. O_NOFOLLOW makes a
    // symbolic link fail to open, which throws instead of counting as absent.
    const QByteArray native = QFile::encodeName(path);
    const int fd = ::open(native.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) {
        if (errno == ENOENT)
            return std::nullopt;
        throw StoreError(QStringLiteral("The password key file cannot be opened: %1").arg(QString::fromLocal8Bit(strerror(errno))));
    }
    struct stat st {};
    // One byte more than a key, so that an overlong file shows itself: it reads as 33 bytes and is
    // refused instead of being cut to 32.
    QByteArray key(PasswordCipher::keySize + 1, '\0');
    ssize_t got = -1;
    // Checked on the open descriptor, so the answer concerns the very file that is read. Anything
    // but a regular file of the effective user leaves got at -1 and is reported as unusable.
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid()) {
        if ((st.st_mode & 077) != 0) {
            ::fchmod(fd, S_IRUSR | S_IWUSR);
            AppLogger::logDebug(QStringLiteral("[PasswordKeyStore] the key file was readable by others; now only by its owner"));
        }
        got = ::read(fd, key.data(), key.size());
    }
    ::close(fd);
    if (got != PasswordCipher::keySize)
        return QByteArray();   // present but unusable
    key.resize(PasswordCipher::keySize);
    return key;
}

/** Writes a new key file readable only by the user; keeps a file that appeared meanwhile. */
QByteArray createKeyFile(const QString &path, bool replace)
{
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        throw StoreError(QStringLiteral("The data directory for the password key cannot be made"));
    const QByteArray key = PasswordCipher::newKey();
    // The temporary file sits beside the target because both link and rename work only within one
    // file system.
    QByteArray temp = QFile::encodeName(path) + ".XXXXXX";
    const int fd = ::mkstemp(temp.data());   // mode 0600
    if (fd < 0)
        throw StoreError(QStringLiteral("The password key file cannot be made: %1").arg(QString::fromLocal8Bit(strerror(errno))));
    // The content is complete and flushed before the file gets its real name, so another process
    // never finds a partly written key under that name.
    const bool written = ::fchmod(fd, S_IRUSR | S_IWUSR) == 0 && ::write(fd, key.constData(), key.size()) == key.size()
                         && ::fsync(fd) == 0;
    ::close(fd);
    const QByteArray native = QFile::encodeName(path);
    bool placed = false;
    // rename puts the new key in place of an unusable file, while link fails when the name is
    // already taken. The second form lets two processes that start together agree on one key: the
    // loser gets EEXIST and adopts the winner's file below.
    if (written)
        placed = replace ? ::rename(temp.constData(), native.constData()) == 0 : ::link(temp.constData(), native.constData()) == 0;
    // Saved at once, since the clean-up call that follows may change errno.
    const int placeError = errno;
    ::unlink(temp.constData());
    if (placed)
        return key;
    if (written && !replace && placeError == EEXIST) {
        if (auto other = readKeyFile(path); other && other->size() == PasswordCipher::keySize)
            return *other;
    }
    throw StoreError(QStringLiteral("The password key file cannot be written"));
}

} // namespace

PasswordKeyStore::PasswordKeyStore(Options options) : m_options(std::move(options)) {}

QString PasswordKeyStore::defaultKeyFilePath()
{
    return QDir(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)).filePath(QStringLiteral("password.key"));
}

PasswordKeyStore &PasswordKeyStore::forCurrentUser()
{
    // One store per data directory: the key belongs to the user whose files these are.
    static std::mutex mutex;
    static std::map<QString, std::unique_ptr<PasswordKeyStore>> stores;
    const QString path = defaultKeyFilePath();
    std::lock_guard lock(mutex);
    // A new path inserts a null pointer here, filled just below. Entries are never removed and the
    // map owns the stores by pointer, so a returned reference stays valid when other paths are
    // added.
    auto &store = stores[path];
    if (!store)
        store = std::make_unique<PasswordKeyStore>(Options{.keyFilePath = path});
    return *store;
}

// Must run with m_mutex held, as keys and source do. It does nothing once a key list exists; until
// then each call tries the file again.
void PasswordKeyStore::resolve()
{
    if (m_resolved)
        return;
    std::optional<QByteArray> fileKey;
    bool fileUnusable = false;
    try {
        fileKey = readKeyFile(m_options.keyFilePath);
        if (fileKey && fileKey->isEmpty()) {
            fileKey.reset();
            fileUnusable = true;
        }
    } catch (const StoreError &e) {
        // A file that could not be opened is not marked unusable, so the creation step below will
        // not overwrite it.
        AppLogger::logDebug(QStringLiteral("[PasswordKeyStore] ") + e.text());
    }
    if (m_options.useSecretService && !m_serviceTried) {
        // Set before the attempt, so a slow or absent service costs its waiting time once per
        // store, even if resolving fails and is repeated.
        m_serviceTried = true;
        const ServiceResult service = secretServiceKeyWithin(m_options.secretServiceTimeout, fileKey);
        m_serviceKey = service.key;
    }

    QList<QByteArray> keys;
    Source source = Source::None;
    if (m_serviceKey) {
        keys << *m_serviceKey;
        source = Source::SecretService;
    }
    // When the service has adopted the file's key the two are equal and the list holds one entry.
    // With service key A and file key B it is A, B: new values are sealed with A, and those sealed
    // with B still open.
    if (fileKey && !keys.contains(*fileKey))
        keys << *fileKey;
    if (keys.isEmpty()) {
        try {
            if (fileUnusable)
                AppLogger::logDebug(QStringLiteral("[PasswordKeyStore] the key file is unusable; a new key is made"));
            keys << createKeyFile(m_options.keyFilePath, fileUnusable);
        } catch (const StoreError &e) {
            AppLogger::logDebug(QStringLiteral("[PasswordKeyStore] ") + e.text());
            // m_resolved stays false here, so the failure is not cached.
            return;   // tried again on next use
        }
    }
    if (source == Source::None)
        source = Source::KeyFile;
    m_keys = keys;
    m_source = source;
    m_resolved = true;
}

QList<QByteArray> PasswordKeyStore::keys()
{
    std::lock_guard lock(m_mutex);
    resolve();
    return m_keys;
}

PasswordKeyStore::Source PasswordKeyStore::source()
{
    std::lock_guard lock(m_mutex);
    resolve();
    return m_source;
}

QString PasswordKeyStore::seal(const QString &password)
{
    // keys returns a copy and has released the mutex by now, so the cipher work does not block
    // other threads.
    const QList<QByteArray> all = keys();
    if (all.isEmpty())
        throw StoreError(QStringLiteral("No key to protect a remembered password"));
    return PasswordCipher::seal(all.first(), password);
}

std::optional<QString> PasswordKeyStore::open(const QString &stored)
{
    // Plain values return before any key is looked up, so reading them never waits for the secret
    // service.
    if (!PasswordCipher::isSealed(stored))
        return stored;
    for (const QByteArray &key : keys()) {
        // A wrong key fails the tag check and yields nothing, so trying the keys in turn cannot
        // return a wrong text.
        if (auto plain = PasswordCipher::open(key, stored))
            return plain;
    }
    return std::nullopt;
}
