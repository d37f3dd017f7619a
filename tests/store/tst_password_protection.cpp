/*
 * Exercises password sealing at three levels: the bare cipher, the key store that supplies its
 * key, and the contacts table that seals on write and opens on read. The cipher tests make fresh
 * keys, while the key store tests work on an explicit key file below the test's home directory,
 * and setUp() derives that path and clears the shared log. The database tests write through the
 * table and read raw SQL, or the reverse, so the stored form and the opened form are checked
 * apart. Log lines are part of the contract: fallbacks and failed openings must be reported,
 * without the password in them.
 */
#include "radio/logging/app_logger.h"
#include "store/database/database.h"
#include "store/secrets/password_cipher.h"
#include "store/secrets/password_key_store.h"
#include "test_base.h"
#include "test_util.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QScopeGuard>
#include <QStandardPaths>

#include <sys/stat.h>

namespace {

// Goes both to the Database constructor and to Database::filePath(), so the byte check at the end
// of a test reads the file that this test wrote.
const QString keyHex = QStringLiteral("5a5a5a5a5a5a5a5a5a5a5a5a5a5a5a5a5a5a5a5a5a5a5a5a5a5a5a5a5a5a5a5a");
// Both passwords contain "s3cret", so one search for that text finds either of them in rows, log
// lines or file bytes.
const QString adminPassword = QStringLiteral("s3cret-admin");
const QString roomPassword = QStringLiteral("s3cret-room");

// keyByte repeated 32 times is the public key: two different bytes give two rows, and the same
// byte again gives a conflict on public_key. The password fields stay unset for the test to fill
// in.
ContactsCompanion contactInsert(char keyByte)
{
    return ContactsCompanion::insert(QByteArray(32, keyByte), 2, 0, -1, QByteArray(64, '\0'), "Node", 1, 0, 0, 1);
}

// Keeps only the nine permission bits. A failed stat gives -1, which matches no real mode, so a
// missing file fails a comparison with 0600.
int fileMode(const QString &path)
{
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? int(st.st_mode & 0777) : -1;
}

// A file that cannot be opened and an empty file both give an empty array.
QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The QVERIFY and QCOMPARE here return from this helper only: a failure is recorded, but the
// calling test runs on.
void writeFile(const QString &path, const QByteArray &content, int mode)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(content);
    file.close();
    // The mode of a newly created file depends on the umask, so the exact bits are set afterwards.
    QCOMPARE(::chmod(QFile::encodeName(path).constData(), mode_t(mode)), 0);
}

QStringList logLinesWith(const QString &part)
{
    return MemoryLogger::lines().filter(part);
}

/** Sets an environment variable for one test and puts the old value back afterwards. */
class EnvGuard
{
public:
    // The members are initialised in declaration order, so the old state is saved before the body
    // overwrites it. m_had is needed because qgetenv() gives an empty array both for an unset
    // variable and for one set to nothing.
    EnvGuard(const char *name, const QByteArray &value) : m_name(name), m_had(qEnvironmentVariableIsSet(name)), m_old(qgetenv(name))
    {
        qputenv(name, value);
    }
    ~EnvGuard()
    {
        if (m_had)
            qputenv(m_name, m_old);
        else
            qunsetenv(m_name);
    }

private:
    // The pointer is stored, not the text, so the name must outlive the guard; string literals do.
    const char *m_name;
    bool m_had;
    QByteArray m_old;
};

using OptionalText = std::optional<QString>;

} // namespace

class PasswordProtectionTest : public TestBase
{
    Q_OBJECT
    QString keyFile;

    void setUp() override
    {
        // Several tests expect an exact number of matching log lines, so lines left from earlier
        // work would break their counts.
        MemoryLogger::clear();
        keyFile = QDir(homePath()).filePath("keys/password.key");
    }

private Q_SLOTS:
    void sealedValuesOpenOnlyWithTheirKey_data()
    {
        QTest::addColumn<QString>("password");
        QTest::newRow("plain ascii") << "hunter2";
        QTest::newRow("empty") << "";
        QTest::newRow("non-ascii") << QStringLiteral("pässwörd ✓ 密码");
        QTest::newRow("long") << QString(2000, QLatin1Char('x'));
        // A password that happens to start with the prefix must be sealed like any other, not
        // passed through as already sealed.
        QTest::newRow("looks sealed itself") << "qvpw1:AAAA";
    }
    void sealedValuesOpenOnlyWithTheirKey()
    {
        QFETCH(QString, password);
        const QByteArray key = PasswordCipher::newKey();
        const QString sealed = PasswordCipher::seal(key, password);
        QVERIFY(PasswordCipher::isSealed(sealed));
        // Every string contains the empty string, so this check would fail for the "empty" row.
        if (!password.isEmpty())
            QVERIFY(!sealed.mid(PasswordCipher::prefix().size()).contains(password));
        QCOMPARE(PasswordCipher::open(key, sealed), OptionalText(password));
        // A fresh nonce per value: the same password never seals to the same text.
        QVERIFY(PasswordCipher::seal(key, password) != sealed);
        // A wrong key gives no value at all, rather than garbled text.
        QCOMPARE(PasswordCipher::open(PasswordCipher::newKey(), sealed), OptionalText());
    }

    void alteredValuesDoNotOpen_data()
    {
        QTest::addColumn<int>("flipAt");   // byte of nonce | cipher text | tag to change; -1: see text
        QTest::addColumn<QString>("replacement");
        // The offsets count on the 8 cipher bytes of "password": nonceSize + 1 hits its second
        // cipher byte, and nonceSize + 8 + 3 the fourth byte of the tag.
        QTest::newRow("nonce") << 0 << QString();
        QTest::newRow("cipher text") << PasswordCipher::nonceSize + 1 << QString();
        QTest::newRow("tag") << PasswordCipher::nonceSize + 8 + 3 << QString();
        // The rows with -1 supply the whole stored text, for damage that changing one byte cannot
        // produce.
        QTest::newRow("cut short") << -1 << QStringLiteral("qvpw1:AAAAAAAAAAAAAAAAAAAAAAAA");
        QTest::newRow("not base64") << -1 << QStringLiteral("qvpw1:@@@@not base64@@@@");
        QTest::newRow("prefix only") << -1 << QStringLiteral("qvpw1:");
    }
    void alteredValuesDoNotOpen()
    {
        QFETCH(int, flipAt);
        QFETCH(QString, replacement);
        const QByteArray key = PasswordCipher::newKey();
        QString stored = replacement;
        if (flipAt >= 0) {
            const QString sealed = PasswordCipher::seal(key, "password");   // 8 bytes of cipher text
            QByteArray raw = QByteArray::fromBase64(sealed.mid(PasswordCipher::prefix().size()).toLatin1());
            // Pins the layout that the offsets rely on. If the cipher text were padded, for
            // example, the "tag" row would no longer hit the tag.
            QCOMPARE(raw.size(), PasswordCipher::nonceSize + 8 + PasswordCipher::tagSize);
            // One bit changes and the bytes are encoded again, so the text keeps its prefix, its
            // length and valid base64. Only the authentication of the content can reject it.
            raw[flipAt] = char(raw[flipAt] ^ 0x01);
            stored = PasswordCipher::prefix() + QString::fromLatin1(raw.toBase64());
        }
        QCOMPARE(PasswordCipher::open(key, stored), OptionalText());
    }

    void keyFileIsMadeOnceAndReadableOnlyByTheUser()
    {
        PasswordKeyStore first({.keyFilePath = keyFile, .useSecretService = false});
        // Constructing the store makes no file; the key comes into being with the first seal.
        QVERIFY(!QFile::exists(keyFile));
        const QString sealed = first.seal(adminPassword);
        QCOMPARE(first.source(), PasswordKeyStore::Source::KeyFile);
        QCOMPARE(fileMode(keyFile), 0600);
        // The file holds the raw key bytes without any encoding, the same bytes that keys()
        // returns.
        const QByteArray key = fileBytes(keyFile);
        QCOMPARE(key.size(), PasswordCipher::keySize);
        QCOMPARE(first.keys(), QList<QByteArray>{key});
        // Hidden files are listed too, so a temporary file left beside the key would show up here.
        QCOMPARE(QDir(QFileInfo(keyFile).absolutePath()).entryList(QDir::Files | QDir::Hidden), QStringList{"password.key"});

        // Another store of the same user (a later start) reuses the key and opens the value.
        PasswordKeyStore later({.keyFilePath = keyFile, .useSecretService = false});
        QCOMPARE(later.open(sealed), OptionalText(adminPassword));
        QCOMPARE(fileBytes(keyFile), key);

        // The store of the running application keeps its file in the user's data directory.
        QCOMPARE(QFileInfo(PasswordKeyStore::defaultKeyFilePath()).absolutePath(),
                 QStandardPaths::writableLocation(QStandardPaths::AppDataLocation));
    }

    void existingKeyFilesAreCheckedOnRead_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<int>("mode");
        QTest::addColumn<bool>("keyKept");
        const QByteArray key(PasswordCipher::keySize, '\x42');
        // The length decides whether a key survives: keySize bytes are kept whatever the mode,
        // which is then narrowed to 0600. One byte too few or too many means a new key.
        QTest::newRow("readable by others: tightened, kept") << key << 0644 << true;
        QTest::newRow("too short: replaced") << QByteArray("short") << 0600 << false;
        QTest::newRow("too long: replaced") << key + "x" << 0600 << false;
    }
    void existingKeyFilesAreCheckedOnRead()
    {
        QFETCH(QByteArray, content);
        QFETCH(int, mode);
        QFETCH(bool, keyKept);
        writeFile(keyFile, content, mode);
        PasswordKeyStore store({.keyFilePath = keyFile, .useSecretService = false});
        const QList<QByteArray> keys = store.keys();
        QCOMPARE(keys.size(), 1);
        // Both sides are booleans: the returned key equals the old content exactly when the row
        // says that it is kept.
        QCOMPARE(keys.first() == content, keyKept);
        QCOMPARE(keys.first().size(), PasswordCipher::keySize);
        // A replacement must also be saved. A key held only in memory would leave values that the
        // next start could not open.
        QCOMPARE(fileBytes(keyFile), keys.first());
        QCOMPARE(fileMode(keyFile), 0600);
    }

    void withoutSessionBusTheKeyFileIsUsed()
    {
        EnvGuard address("DBUS_SESSION_BUS_ADDRESS", QByteArray());
        // A session bus is commonly also found as a socket in XDG_RUNTIME_DIR, so emptying the
        // address alone could still lead to the real bus of the user running the tests.
        EnvGuard runtime("XDG_RUNTIME_DIR", homePath().toUtf8());
        // useSecretService is left at its default here, so the store looks for a bus before it
        // falls back. The guards are declared first and therefore outlive the store.
        PasswordKeyStore store({.keyFilePath = keyFile});
        QCOMPARE(store.open(store.seal(roomPassword)), OptionalText(roomPassword));
        QCOMPARE(store.source(), PasswordKeyStore::Source::KeyFile);
        QCOMPARE(fileMode(keyFile), 0600);
        // Sealing and opening are two uses of the store, yet the fallback is logged once.
        QTRY_COMPARE(logLinesWith("[PasswordKeyStore] no session bus; the key file is used").size(), 1);
    }

    void sessionBusWithoutSecretServiceFallsBackToTheKeyFile()
    {
        // A private bus on which nothing owns or can start org.freedesktop.secrets.
        const QString config = QDir(homePath()).filePath("bus.conf");
        writeFile(config,
                  "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\" "
                  "\"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                  "<busconfig><type>session</type><listen>unix:dir=" + homePath().toUtf8() + "</listen><auth>EXTERNAL</auth>"
                  "<policy context=\"default\"><allow send_destination=\"*\" eavesdrop=\"true\"/>"
                  "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>\n",
                  0600);
        QProcess bus;
        // With --nofork the process started here is the daemon itself, so terminate() reaches it.
        // --print-address=1 sends the address to standard output, where the loop below collects
        // it.
        bus.start("dbus-daemon", {"--config-file=" + config, "--nofork", "--nopidfile", "--print-address=1"});
        QVERIFY2(bus.waitForStarted(5000), "dbus-daemon did not start");
        // Also runs when a QVERIFY2 below returns early, so no daemon outlives the test.
        const auto stopBus = qScopeGuard([&] {
            bus.terminate();
            bus.waitForFinished(5000);
        });
        QByteArray address;
        // The address may arrive in pieces. The loop ends at the line break, or when nothing comes
        // for five seconds or the process ends.
        while (!address.contains('\n') && bus.waitForReadyRead(5000))
            address += bus.readAllStandardOutput();
        address = address.trimmed();
        QVERIFY2(!address.isEmpty(), "dbus-daemon gave no address");
        {
            // The inner block destroys the store and restores the variable while the private bus
            // is still running.
            EnvGuard env("DBUS_SESSION_BUS_ADDRESS", address);
            PasswordKeyStore store({.keyFilePath = keyFile, .secretServiceTimeout = std::chrono::milliseconds(2000)});
            QCOMPARE(store.open(store.seal(adminPassword)), OptionalText(adminPassword));
            QCOMPARE(store.source(), PasswordKeyStore::Source::KeyFile);
            QCOMPARE(fileMode(keyFile), 0600);
        }
        QTRY_COMPARE(logLinesWith("[PasswordKeyStore] no secret service; the key file is used").size(), 1);
    }

    void rememberedPasswordsAreSealedInTheFile()
    {
        Database db(keyHex);
        const auto table = db.contacts();
        auto part = contactInsert('a');
        part.repeaterAdminPassword = OptionalText(adminPassword);
        await(db.insert(table, part));
        // Only roomPassword is set, so the update must leave the admin password written by the
        // insert alone; the typed read below checks that both are there.
        ContactsCompanion room;
        room.roomPassword = OptionalText(roomPassword);
        await(db.update(table, room, Where::eq("id", 1)));
        // An upsert writes through the same path, in both its insert and its update half.
        auto other = contactInsert('b');
        other.roomPassword = OptionalText(roomPassword);
        // The first call inserts row 2, the second meets the same public_key and updates it, which
        // is why two rows are expected in all.
        await(db.insertOnConflictUpdate(table, other, {"public_key"}));
        await(db.insertOnConflictUpdate(table, other, {"public_key"}));

        // Raw SQL bypasses the table's opening of values and shows what is really stored.
        const auto raw = await(db.run([](SqliteConnection &c) {
            return c.query(R"(SELECT "repeater_admin_password", "room_password" FROM "contacts" ORDER BY "id")");
        }));
        QCOMPARE(raw.size(), 2);
        for (const SqlValue &value : {raw[0].at(0), raw[0].at(1), raw[1].at(1)}) {
            const QString stored = std::get<QString>(value);
            QVERIFY2(PasswordCipher::isSealed(stored), qPrintable(stored));
            QVERIFY(!stored.contains(QLatin1String("s3cret")));
        }
        // A password never set stays null; it is not stored as a sealed empty text.
        QVERIFY(isNull(raw[1].at(0)));

        const auto rows = await(db.select(table, {.orderBy = {{"id"}}}));
        QCOMPARE(rows[0].repeaterAdminPassword, OptionalText(adminPassword));
        QCOMPARE(rows[0].roomPassword, OptionalText(roomPassword));
        QCOMPARE(rows[1].roomPassword, OptionalText(roomPassword));
        QVERIFY(!rows[1].repeaterAdminPassword);
        QVERIFY(!rows[0].toString().contains(QLatin1String("s3cret")));
        // Closing comes first, so that the bytes are read after the database has finished with the
        // file.
        await(db.close());
        QVERIFY(!fileBytes(Database::filePath(keyHex)).contains("s3cret"));
    }

    void storedValuesThatCannotBeOpenedReadAsNull()
    {
        Database db(keyHex);
        const auto table = db.contacts();
        await(db.waitUntilReady());
        // This key is kept nowhere else, so the value is well formed but can never be opened.
        const QString lostKeyValue = PasswordCipher::seal(PasswordCipher::newKey(), adminPassword);
        // Sealed by the store of the current user. That the database opens it below shows that
        // both use the same key.
        const QString ownValue = PasswordKeyStore::forCurrentUser().seal(roomPassword);
        // Inserting through the table would seal these texts, so SQL plants them as they are.
        await(db.run([=](SqliteConnection &c) {
            const QString insert = R"(INSERT INTO "contacts" ("public_key", "type", "flags", "out_path_len", "out_path", "adv_name", "last_advert", "adv_lat", "adv_lon", "last_mod", "repeater_admin_password", "room_password") VALUES (?, 2, 0, -1, ?, 'Node', 1, 0, 0, 1, ?, ?))";
            // A value whose key is gone, beside a plain value from an older file.
            c.execute(insert, {QByteArray(32, 'a'), QByteArray(64, '\0'), lostKeyValue, QStringLiteral("plain-old")});
            c.execute(insert, {QByteArray(32, 'b'), QByteArray(64, '\0'), QStringLiteral("qvpw1:@@garbage@@"), ownValue});
        }));

        const auto rows = await(db.select(table, {.orderBy = {{"id"}}}));
        QCOMPARE(rows.size(), 2);   // the reader does not fail the list
        QCOMPARE(rows[0].repeaterAdminPassword, OptionalText());
        // Text without the seal prefix is returned unchanged, so rows from before sealing stay
        // readable.
        QCOMPARE(rows[0].roomPassword, OptionalText("plain-old"));
        QCOMPARE(rows[1].repeaterAdminPassword, OptionalText());
        QCOMPARE(rows[1].roomPassword, OptionalText(roomPassword));
        QCOMPARE(rows[1].publicKey, QByteArray(32, 'b'));

        // One line for each value that fails, the lost key in row 1 and the garbage in row 2; the
        // plain value causes none.
        QTRY_COMPARE(logLinesWith("cannot be decrypted").size(), 2);
        QCOMPARE(logLinesWith("[Database] contacts.repeater_admin_password of row 1 cannot be decrypted").size(), 1);
        // The report names table, column and row, but must not quote the value in either its
        // stored or its plain form.
        for (const QString &line : MemoryLogger::lines()) {
            QVERIFY2(!line.contains(lostKeyValue) && !line.contains(QLatin1String("s3cret"))
                         && !line.contains(QLatin1String("garbage")) && !line.contains(QLatin1String("plain-old")),
                     qPrintable(line));
        }
        await(db.close());
    }
};

QTEST_GUILESS_MAIN(PasswordProtectionTest)
#include "tst_password_protection.moc"
