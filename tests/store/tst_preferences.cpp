/*
 * Exercises typed preferences kept in an INI file: defaults, writes, clearing, change signals,
 * damaged files and file permissions. A typical test sets a value, awaits the write, then compares
 * a strict read with what an independent reader finds on disk. Signals arrive through the event
 * loop after the write, so tests poll for them, or drain the loop first to keep an earlier signal
 * from reaching a new subscriber. The registry hands out the same objects on every call, so a
 * pending delivery could otherwise cross from one test into the next. A table of keys and defaults
 * for a fresh installation comes near the end.
 */
#include "radio/exceptions/errors.h"
#include "radio/logging/app_logger.h"
#include "store/preferences.h"
#include "store/preferences/json_preference_codec.h"
#include "test_base.h"
#include "test_util.h"

#include <QDir>
#include <QFile>
#include <QJsonObject>
#include <QScopeGuard>
#include <QSettings>

#include <sys/stat.h>

namespace {

// Gives the raw text, for checks on how an entry is spelled in the file; empty if the file cannot
// be opened.
QByteArray fileText()
{
    QFile file(PreferenceStore::filePath());
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// What another process would see: a QSettings of its own, reading the file anew.
QVariant storedOnDisk(const QString &key)
{
    QSettings::Format format = QSettings::IniFormat;
    // QSettings objects on the same path share cached data within a process, so reading the real
    // path could show a value that never reached the disk. A copy under another name avoids that.
    const QString copy = PreferenceStore::filePath() + QStringLiteral(".copy");
    // QFile::copy() refuses to overwrite, so a copy left by an earlier call has to go first.
    QFile::remove(copy);
    // With no preference file the result is an invalid QVariant, the same as for a missing key.
    if (!QFile::copy(PreferenceStore::filePath(), copy))
        return {};
    return QSettings(copy, format).value(key);
}

// Writes beneath the preference types, so a test can plant a value that they would never store
// themselves.
void storeRaw(const QString &key, const QVariant &value)
{
    auto store = PreferenceStore::open();
    store->setValue(key, value);
    PreferenceStore::commit(*store);
}

// A value type whose toJson gives a QJsonObject, as a record of the radio layer may.
struct Sample {
    // fromJson() throws for an object without n, so {"m":1} is valid JSON that the reader refuses.
    // Sample{7} is written as {"n":7}.
    qint64 n = 0;
    static Sample fromJson(const QJsonObject &json)
    {
        const auto n = JsonUtil::optionalInteger(json, QStringLiteral("n"));
        if (!n)
            throw FormatError(QStringLiteral("no n"));
        return {*n};
    }
    QJsonObject toJson() const { return {{QStringLiteral("n"), n}}; }
    bool operator==(const Sample &) const = default;
};

using RegistryRead = std::function<std::pair<QString, QVariant>()>;

// Wraps a registry accessor so that preferences of different types fit one table column. The
// accessor is called when the returned function runs, not while the table is being built.
template <typename P>
RegistryRead reader(P &(*member)())
{
    return [member] {
        P &preference = member();
        const auto value = await(PreferenceReads::strict(preference));
        // Texts, booleans and lists are passed on as they are. Any other type has no common form
        // to compare, so only its presence is reported, as the text "present". A missing value
        // becomes an invalid QVariant.
        if constexpr (std::is_same_v<std::decay_t<decltype(value)>, std::optional<QString>>)
            return std::pair(preference.key(), value ? QVariant(*value) : QVariant());
        else if constexpr (std::is_same_v<std::decay_t<decltype(value)>, bool>
                           || std::is_same_v<std::decay_t<decltype(value)>, QStringList>)
            return std::pair(preference.key(), QVariant(value));
        else
            return std::pair(preference.key(), value ? QVariant(QStringLiteral("present")) : QVariant());
    };
}

} // namespace

// Lets the function type be used as a QTest column.
Q_DECLARE_METATYPE(RegistryRead)

class PreferencesTest : public TestBase
{
    Q_OBJECT
private Q_SLOTS:
    void currentSelfInfoKeepsKeyOrderAndReadsBadTextAsNone()
    {
        SelfInfoResponse self;
        self.publicKey = QByteArray(32, '\x01');
        self.radioFreq = 868125;
        self.name = QStringLiteral("Base");
        auto &preference = Preferences::currentSelfInfo();
        QCOMPARE(await(PreferenceReads::strict(preference)), std::nullopt);
        await(preference.set(self));
        QCOMPARE(await(PreferenceReads::strict(preference)), std::optional<SelfInfoResponse>(self));
        QSettings settings(PreferenceStore::filePath(), QSettings::IniFormat);
        const QString stored = settings.value(QStringLiteral("current_self_info")).toString();
        // Comparing the text itself pins the key order, which a comparison of parsed JSON would
        // miss. The 32 bytes of 0x01 appear as "0101" and so on.
        QVERIFY(stored.startsWith(QStringLiteral("{\"type\":0,\"tx_power\":0,\"max_tx_power\":0,\"public_key\":\"0101")));
        QVERIFY(stored.endsWith(QStringLiteral("\"radio_cr\":0,\"name\":\"Base\"}")));
        // Valid JSON that lacks the other fields: the read must give none, not throw and not
        // return a half-filled record.
        settings.setValue(QStringLiteral("current_self_info"), QStringLiteral("{\"type\":1}"));
        // Puts the planted text into the file before the preference reads again.
        settings.sync();
        QCOMPARE(await(PreferenceReads::strict(preference)), std::nullopt);
    }

    void neverWrittenBooleanGivesDefaultUntilSet()
    {
        // The default is true and the test stores false, so the later read can only have come from
        // the stored value.
        BoolPreference preference(QStringLiteral("flag"), true);
        QCOMPARE(await(PreferenceReads::strict(preference)), true);
        await(preference.set(false));
        QCOMPARE(await(PreferenceReads::strict(preference)), false);
        // Booleans are written as the words true and false, and come back from the file as text.
        QCOMPARE(storedOnDisk(QStringLiteral("flag")), QVariant(QStringLiteral("false")));
    }

    void publishesQueuedAfterTheWriteIsOnDisk()
    {
        BoolPreference preference(QStringLiteral("flag"), false);
        QObject context;
        QList<bool> values;
        QList<QVariant> onDisk;
        connect(&preference, &BoolPreference::stream, &context, [&](bool value) {
            values << value;
            // Samples the file at the moment of delivery, to show that a subscriber never runs
            // ahead of the write.
            onDisk << storedOnDisk(QStringLiteral("flag"));
        });
        // Both writes are started before either is awaited. Their values must still be published
        // in the order of the calls.
        auto first = preference.set(true);
        auto second = preference.set(false);
        QVERIFY(values.isEmpty());   // never during the call
        await(std::move(first));
        await(std::move(second));
        QTRY_COMPARE(values, (QList<bool>{true, false}));
        // both writes had completed before the first delivery ran
        QCOMPARE(onDisk, (QList<QVariant>{QStringLiteral("false"), QStringLiteral("false")}));
    }

    void lateSubscriberGetsNoReplay()
    {
        StringPreference preference(QStringLiteral("theme"));
        await(preference.set(QStringLiteral("dark")));
        // Delivers the signal for "dark" while nobody is connected; otherwise the subscriber below
        // could receive it late and it would look like a replay.
        QCoreApplication::processEvents();
        QObject context;
        QList<std::optional<QString>> values;
        connect(&preference, &StringPreference::stream, &context, [&](const std::optional<QString> &v) { values << v; });
        // Gives a replayed value, if there were one, the chance to arrive before the list is
        // checked.
        QCoreApplication::processEvents();
        QVERIFY(values.isEmpty());
        await(preference.set(QStringLiteral("light")));
        QTRY_COMPARE(values, (QList<std::optional<QString>>{QStringLiteral("light")}));
    }

    void clearPublishesAbsentAndGetGivesTheDefault()
    {
        // A registry preference whose default is "auto", so an absent value and the default can be
        // told apart.
        StringPreference &theme = Preferences::appTheme();
        await(theme.set(QStringLiteral("dark")));
        QCOMPARE(await(PreferenceReads::strict(theme)), std::optional<QString>(QStringLiteral("dark")));
        // Delivers the signal of the set before connecting, so that only the one from clear() is
        // counted.
        QCoreApplication::processEvents();
        QObject context;
        QList<std::optional<QString>> values;
        connect(&theme, &StringPreference::stream, &context, [&](const std::optional<QString> &v) { values << v; });
        await(theme.clear());
        QTRY_COMPARE(values.size(), 1);
        QCOMPARE(values.first(), std::nullopt);   // not "auto"
        // The signal reports that nothing is stored, while a read fills in the default: the same
        // clear() gives null to the subscriber and "auto" to the reader.
        QCOMPARE(await(PreferenceReads::strict(theme)), std::optional<QString>(QStringLiteral("auto")));
        // Clearing removes the key from the file rather than writing the default under it.
        QVERIFY(!storedOnDisk(QStringLiteral("app_theme")).isValid());
    }

    void clearingTheAutoConnectNamePublishesAbsent()
    {
        // This preference has no default, so after clear() both the signal and the read give null.
        StringPreference &name = Preferences::bleAutoConnectDeviceName();
        await(name.set(QStringLiteral("Quorvane 1")));
        QCoreApplication::processEvents();
        QObject context;
        QList<std::optional<QString>> values;
        connect(&name, &StringPreference::stream, &context, [&](const std::optional<QString> &v) { values << v; });
        await(name.clear());
        QTRY_COMPARE(values, (QList<std::optional<QString>>{std::nullopt}));
        QCOMPARE(await(PreferenceReads::strict(name)), std::nullopt);
    }

    void failedWriteFailsSetAndPublishesNothing()
    {
        // a directory where the file should be: the store cannot write it
        QVERIFY(QDir().mkpath(PreferenceStore::filePath()));
        BoolPreference preference(QStringLiteral("flag"), false);
        QObject context;
        int published = 0;
        connect(&preference, &BoolPreference::stream, &context, [&] { ++published; });
        // The error comes out of the awaited call, so a caller that awaits the write learns of the
        // failure.
        QVERIFY_THROWS_EXCEPTION(PreferenceWriteError, await(preference.set(true)));
        // Signals are delivered through the event loop, so it has to run before a count of 0 means
        // anything.
        QCoreApplication::processEvents();
        QCOMPARE(published, 0);
    }

    void aFileThatDidNotParseIsKeptAndTheFirstWriteSucceeds_data()
    {
        QTest::addColumn<bool>("readFirst");
        // The damaged file can be met first by a write or by a read. In the second case the read
        // must still return the intact entry, and the copy must still be made.
        QTest::newRow("written at once") << false;
        QTest::newRow("read before the write") << true;
    }

    void aFileThatDidNotParseIsKeptAndTheFirstWriteSucceeds()
    {
        QFETCH(bool, readFirst);
        // The third line has no equals sign. Good entries stand on both sides of it, so the test
        // notices if everything after the bad line is dropped.
        const QByteArray damaged("[General]\norder_contacts_by=a-z\nthis line lost its equals sign\nis_developer=true\n");
        QVERIFY(QDir().mkpath(QFileInfo(PreferenceStore::filePath()).absolutePath()));
        {
            // The inner block closes the file, so the whole text is written out before the
            // preference code opens it.
            QFile file(PreferenceStore::filePath());
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(damaged);
        }
        // The log is later searched for exactly one line that names the copy.
        MemoryLogger::clear();
        if (readFirst)
            QCOMPARE(await(PreferenceReads::strict(Preferences::orderContactsBy())), std::optional<QString>(QStringLiteral("a-z")));
        BoolPreference preference(QStringLiteral("flag"), false);
        QObject context;
        QList<bool> published;
        connect(&preference, &BoolPreference::stream, &context, [&](bool value) { published << value; });
        await(preference.set(true));
        QTRY_COMPARE(published, QList<bool>{true});
        QCOMPARE(storedOnDisk(QStringLiteral("flag")), QVariant(QStringLiteral("true")));
        // The entries before and after the bad line are carried over into the rewritten file.
        QCOMPARE(storedOnDisk(QStringLiteral("order_contacts_by")), QVariant(QStringLiteral("a-z")));
        QCOMPARE(storedOnDisk(QStringLiteral("is_developer")), QVariant(QStringLiteral("true")));
        const QString copy = PreferenceStore::filePath() + QStringLiteral(".damaged");
        QFile kept(copy);
        QVERIFY(kept.open(QIODevice::ReadOnly));
        // The copy must match the damaged file byte for byte, including the line that the rewrite
        // loses.
        QCOMPARE(kept.readAll(), damaged);
        QCOMPARE(MemoryLogger::lines().filter(copy).size(), 1);

        // The rewritten file parses: a later write keeps no second copy over the first.
        QVERIFY(QFile::remove(copy));
        await(preference.set(false));
        QVERIFY(!QFile::exists(copy));
        QCOMPARE(storedOnDisk(QStringLiteral("flag")), QVariant(QStringLiteral("false")));
    }

    void aSecondDamagedFileNeverReplacesTheFirstCopy()
    {
        const QString path = PreferenceStore::filePath();
        QVERIFY(QDir().mkpath(QFileInfo(path).absolutePath()));
        // Overwrites the whole file, so each call discards what the previous write repaired.
        const auto damage = [&path](const QByteArray &text) { QVERIFY(writeFileContents(path, text)); };
        const QByteArray first("[General]\nlost its equals sign\nis_developer=true\n");
        const QByteArray second("[General]\norder_contacts_by=a-z\nanother line without one\n");
        BoolPreference preference(QStringLiteral("flag"), false);
        damage(first);
        await(preference.set(true));
        damage(second);
        await(preference.set(false));
        damage(first);   // the first damage met again: its copy is there already
        await(preference.set(true));
        // Each distinct damaged text has one copy: the first goes to .damaged, the second to
        // .damaged-2. The third round repeats the first text, finds it already kept and makes no
        // .damaged-3.
        QCOMPARE(fileContents(path + QStringLiteral(".damaged")), first);
        QCOMPARE(fileContents(path + QStringLiteral(".damaged-2")), second);
        QVERIFY(!QFile::exists(path + QStringLiteral(".damaged-3")));
        // Qt's permission flags use one hex digit per class, with group in 0x0070 and others in
        // 0x0007. The mask therefore shows that nobody but the owner has access to the copies.
        for (const QString &copy : {path + QStringLiteral(".damaged"), path + QStringLiteral(".damaged-2")})
            QCOMPARE(QFile::permissions(copy) & 0x0077, QFileDevice::Permissions());
        QCOMPARE(storedOnDisk(QStringLiteral("flag")), QVariant(QStringLiteral("true")));
    }

    void theFileIsOwnerOnly_data()
    {
        QTest::addColumn<bool>("earlierReadable");   // an earlier run left it 0644
        QTest::newRow("made by the first write") << false;
        QTest::newRow("left readable by an earlier run") << true;
    }
    void theFileIsOwnerOnly()
    {
        QFETCH(bool, earlierReadable);
        // Under this umask a newly created file would normally end up as 0644, so an owner-only
        // result must come from the store itself.
        const mode_t before = ::umask(022);
        // The umask belongs to the whole process and is put back even if a check returns early.
        const auto restore = qScopeGuard([before] { ::umask(before); });
        const QString path = PreferenceStore::filePath();
        if (earlierReadable) {
            QVERIFY(QDir().mkpath(QFileInfo(path).absolutePath()));
            QVERIFY(writeFileContents(path, "[General]\nis_developer=true\n"));
            QVERIFY(QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup
                                                    | QFileDevice::ReadOther));
        } else {
            QVERIFY(!QFile::exists(path));
        }
        await(Preferences::orderContactsBy().set(QStringLiteral("a-z")));
        // For a file owned by the current user Qt reports the same rights twice, as owner and as
        // user, hence four flags for mode 0600.
        QCOMPARE(QFile::permissions(path), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser
                                               | QFileDevice::WriteUser);
        QCOMPARE(storedOnDisk(QStringLiteral("order_contacts_by")), QVariant(QStringLiteral("a-z")));
        // Tightening the permissions must not cost the settings that the file already held.
        if (earlierReadable)
            QCOMPARE(storedOnDisk(QStringLiteral("is_developer")), QVariant(QStringLiteral("true")));
    }

    void wrongKindFailsTheRead_data()
    {
        QTest::addColumn<QVariant>("stored");
        // QVariant's own conversion would turn both "yes" and "1" into true. The preference
        // accepts neither and reports the wrong kind instead.
        QTest::newRow("text under a boolean key") << QVariant(QStringLiteral("yes"));
        QTest::newRow("number text under a boolean key") << QVariant(QStringLiteral("1"));
        QTest::newRow("list under a boolean key") << QVariant(QStringList{"a", "b"});
    }
    void wrongKindFailsTheRead()
    {
        QFETCH(QVariant, stored);
        storeRaw(QStringLiteral("flag"), stored);
        BoolPreference preference(QStringLiteral("flag"), false);
        // A default exists here, yet the read fails instead of using it, so a wrongly typed entry
        // does not go unnoticed.
        QVERIFY_THROWS_EXCEPTION(FormatError, await(PreferenceReads::strict(preference)));
    }

    void textsRoundTripThroughTheFile_data()
    {
        QTest::addColumn<QString>("text");
        // An empty text is a stored value: it comes back as present and empty, not as absent.
        QTest::newRow("empty") << QString();
        // The following rows hold characters with a meaning in QSettings' INI format. An unescaped
        // comma would give a list, a leading @ marks an encoded variant, a semicolon starts a
        // comment, and outer spaces would be trimmed.
        QTest::newRow("comma") << QStringLiteral("a,b");
        QTest::newRow("quotes") << QStringLiteral("\"quoted\"");
        QTest::newRow("leading at") << QStringLiteral("@Variant(x)");
        QTest::newRow("padded") << QStringLiteral("  padded  ");
        QTest::newRow("ini syntax") << QStringLiteral("a;b=c#d [e]");
        QTest::newRow("non-ascii") << QStringLiteral("Ærø 😀");
        QTest::newRow("line break") << QStringLiteral("one\ntwo");
        QTest::newRow("json") << QStringLiteral(R"(["a","b"])");
    }
    void textsRoundTripThroughTheFile()
    {
        QFETCH(QString, text);
        StringPreference preference(QStringLiteral("text"));
        await(preference.set(text));
        // Checks the text through a plain QSettings as well, so an encoding known only to the
        // preference class would fail.
        QCOMPARE(storedOnDisk(QStringLiteral("text")), QVariant(text));
        QCOMPARE(await(PreferenceReads::strict(preference)), std::optional<QString>(text));
    }

    void writeReachesTheFileForAnotherReader()
    {
        await(Preferences::tcpConnectScreenLastUsedHost().set(QStringLiteral("10.0.0.2")));
        // Looks at the raw line: the key stands before the equals sign and this text needs no
        // quotes.
        QVERIFY(fileText().contains("tcp_connect_screen_last_used_host=10.0.0.2"));
        QSettings other(PreferenceStore::filePath(), QSettings::IniFormat);
        QCOMPARE(other.value(QStringLiteral("tcp_connect_screen_last_used_host")), QVariant(QStringLiteral("10.0.0.2")));
    }

    void storeFollowsTheConfigDirectoryOfTheTest()
    {
        // Keeps the tests inside their own home directory; a path elsewhere could overwrite the
        // real settings of the user running them.
        QVERIFY(PreferenceStore::filePath().startsWith(homePath() + QStringLiteral("/.config/")));
    }

    void stringListDefaultsAndEmptyList()
    {
        StringListPreference preference(QStringLiteral("filter"), QStringList{"all"});
        QCOMPARE(await(PreferenceReads::strict(preference)), QStringList{"all"});
        // A stored empty list is a value of its own and does not bring the default back; only
        // clear() does.
        await(preference.set({}));
        QCOMPARE(await(PreferenceReads::strict(preference)), QStringList());
        await(preference.clear());
        QCOMPARE(await(PreferenceReads::strict(preference)), QStringList{"all"});
        // Without a default a list preference reads as an empty list, so callers have no null case
        // to handle.
        StringListPreference noDefault(QStringLiteral("other"));
        QCOMPARE(await(PreferenceReads::strict(noDefault)), QStringList());
    }

    void stringListIsStoredAsJsonArrayText()
    {
        StringListPreference preference(QStringLiteral("list"));
        await(preference.set({"a", "b, \"c\"", "é"}));
        // The list is a single JSON text under its key, so commas and quotes inside an element
        // cannot split it: b, "c" stays one element with its quotes escaped.
        QCOMPARE(storedOnDisk(QStringLiteral("list")), QVariant(QStringLiteral("[\"a\",\"b, \\\"c\\\"\",\"é\"]")));
        QCOMPARE(await(PreferenceReads::strict(preference)), (QStringList{"a", "b, \"c\"", "é"}));
    }

    void stringListAddAppendsOnlyNewTexts()
    {
        StringListPreference preference(QStringLiteral("list"));
        await(preference.set({"a"}));
        await(preference.add(QStringLiteral("b")));
        // "a" is already in the list, so neither the contents nor the order change.
        await(preference.add(QStringLiteral("a")));
        QCOMPARE(await(PreferenceReads::strict(preference)), (QStringList{"a", "b"}));
    }

    void stringListAddOfAPresentTextWritesNothing()
    {
        // with a directory in place of the file every write fails, so only a write-free call succeeds
        QVERIFY(QDir().mkpath(PreferenceStore::filePath()));
        StringListPreference preference(QStringLiteral("list"), QStringList{"a"});
        // Nothing is stored, so the list is the default, and "a" counts as present because the
        // default holds it. The call succeeds because it writes nothing.
        await(preference.add(QStringLiteral("a")));
        QVERIFY_THROWS_EXCEPTION(PreferenceWriteError, await(preference.add(QStringLiteral("b"))));
        // Unlike add(), remove() writes even when the text is not in the list, so it fails here.
        QVERIFY_THROWS_EXCEPTION(PreferenceWriteError, await(preference.remove(QStringLiteral("missing"))));
    }

    void stringListRemoveDropsEveryCopyAndAlwaysWrites()
    {
        StringListPreference preference(QStringLiteral("list"), QStringList{"all"});
        // "a" stands on both sides of "b"; removing only the first match would leave b, a.
        await(preference.set({"a", "b", "a"}));
        await(preference.remove(QStringLiteral("a")));
        QCOMPARE(await(PreferenceReads::strict(preference)), QStringList{"b"});
        await(preference.clear());
        await(preference.remove(QStringLiteral("missing")));   // stores the default list it read
        // The default is now stored in the file, although nothing was removed from it.
        QCOMPARE(storedOnDisk(QStringLiteral("list")), QVariant(QStringLiteral(R"(["all"])")));
    }

    void stringListWithABadStoredTextFails_data()
    {
        QTest::addColumn<QString>("stored");
        // The rows fail at different stages: text that is no JSON, JSON that is no array, and an
        // array whose element is a number.
        QTest::newRow("not JSON") << QStringLiteral("[a");
        QTest::newRow("not an array") << QStringLiteral(R"({"a":1})");
        QTest::newRow("not texts") << QStringLiteral("[1]");
    }
    void stringListWithABadStoredTextFails()
    {
        QFETCH(QString, stored);
        storeRaw(QStringLiteral("list"), stored);
        StringListPreference preference(QStringLiteral("list"), QStringList{"all"});
        // A list with bad text fails the read even though it has a default, whereas the custom
        // preference below falls back.
        QVERIFY_THROWS_EXCEPTION(FormatError, await(PreferenceReads::strict(preference)));
    }

    void customPreferenceRoundTripsAndReadsBadTextAsDefault_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::newRow("not JSON") << QStringLiteral("{");
        QTest::newRow("not an object") << QStringLiteral("[1]");
        QTest::newRow("reader refuses") << QStringLiteral(R"({"m":1})");
    }
    void customPreferenceRoundTripsAndReadsBadTextAsDefault()
    {
        QFETCH(QString, stored);
        auto preference = JsonPreferenceCodec::objectPreference<Sample>(QStringLiteral("sample"));
        QCOMPARE(await(PreferenceReads::strict(preference)), std::nullopt);
        await(preference.set(Sample{7}));
        QCOMPARE(storedOnDisk(QStringLiteral("sample")), QVariant(QStringLiteral(R"({"n":7})")));
        QCOMPARE(await(PreferenceReads::strict(preference)), std::optional<Sample>(Sample{7}));
        // Replaces the good value under the same key, so a read that still gave 7 would show an
        // outdated copy.
        storeRaw(QStringLiteral("sample"), stored);
        QCOMPARE(await(PreferenceReads::strict(preference)), std::nullopt);
        // A second preference on the same key, this time with a default. The bad text gives
        // Sample{1}, where the one without a default gives none.
        CustomPreference<Sample> withDefault(QStringLiteral("sample"), Sample{1}, &JsonPreferenceCodec::readObject<Sample>,
                                             &JsonPreferenceCodec::write<Sample>);
        QCOMPARE(await(PreferenceReads::strict(withDefault)), std::optional<Sample>(Sample{1}));
    }

    void registryMembersAreCreatedOnceAndKeepTheirKeys()
    {
        // Comparing addresses shows that both calls return one object, so a subscriber connected
        // through one call hears values set through another.
        QCOMPARE(&Preferences::appTheme(), &Preferences::appTheme());
        QCOMPARE(&Preferences::tcpConnectionHistory(), &Preferences::tcpConnectionHistory());
        QCOMPARE(Preferences::tcpConnectionHistory().key(), QStringLiteral("tcp_connection_history"));
        QCOMPARE(Preferences::configSuggestedRadioSettingsEntries().key(),
                 QStringLiteral("config_suggested_radio_settings_entries"));
    }

    void freshInstallationDefaults_data()
    {
        QTest::addColumn<RegistryRead>("read");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QVariant>("expected");
        // An invalid QVariant stands for "nothing stored and no default", the form in which
        // reader() reports a missing value.
        const QVariant none;
// The member's name serves both as the row name and as the accessor to call, so a failing row
// names its preference. The key is spelled out separately, because a changed key would no longer
// find values already saved in users' files.
#define ROW(member, key, value) QTest::newRow(#member) << reader(&Preferences::member) << QStringLiteral(key) << QVariant(value)
        ROW(bleAutoConnectDeviceName, "ble_auto_connect_device_name", none);
        ROW(tcpConnectScreenLastUsedHost, "tcp_connect_screen_last_used_host", none);
        ROW(tcpConnectScreenLastUsedPort, "tcp_connect_screen_last_used_port", none);
        ROW(tcpConnectionHistory, "tcp_connection_history", none);
        ROW(orderContactsBy, "order_contacts_by", none);
        ROW(orderChannelsBy, "order_channels_by", none);
        ROW(filterContactsBy, "filter_contacts_by", QStringList{"all"});
        ROW(isContactsListShowPublicKeyEnabled, "is_contacts_list_show_public_key_enabled", true);
        ROW(isContactsPullToRefreshEnabled, "is_contacts_pull_to_refresh_enabled", true);
        ROW(filterMapContactsBy, "filter_map_contacts_by", QStringList{"all"});
        ROW(filterTracePathMapContactsBy, "filter_trace_path_map_contacts_by", QStringList{"repeater"});
        ROW(isMapLastHeardEnabled, "is_map_last_heard_enabled", true);
        ROW(shouldSaveDraftMessages, "should_save_draft_messages", false);
        ROW(shouldShowChannelMessageHops, "should_show_channel_message_hops", false);
        ROW(shouldAutoRetryFailedMessages, "should_auto_retry_failed_messages", true);
        ROW(shouldResetPathOnLastMessageAttempt, "should_reset_path_on_last_message_attempt", true);
        ROW(shouldMarkDeliveredForIncompleteAckPath, "should_mark_delivered_for_incomplete_ack_path", true);
        ROW(isContactMessageNotificationsEnabled, "is_contact_message_notifications_enabled", true);
        ROW(isRoomMessageNotificationsEnabled, "is_room_message_notifications_enabled", true);
        ROW(isChannelMessageNotificationsEnabled, "is_channel_message_notifications_enabled", true);
        ROW(isNewContactDiscoveredNotificationsEnabled, "is_new_contact_discovered_notifications_enabled", true);
        ROW(hasSeenPingRoomServerRequiresRepeatOn, "has_seen_ping_room_server_requires_repeat_on", false);
        ROW(isRemoteManagementAutoFetchStatusEnabled, "is_remote_management_auto_fetch_status_enabled", false);
        ROW(configConnectScreenInfoMessage, "config_connect_screen_info_message", none);
        ROW(configSuggestedRadioSettingsInfoMessage, "config_suggested_radio_settings_info_message", none);
        ROW(configSuggestedRadioSettingsEntries, "config_suggested_radio_settings_entries", none);
        ROW(configRemoteManagementRepeatersGuestLoginEnabled, "config_remote_management_repeaters_guest_login_enabled", true);
        ROW(configRemoteManagementRepeatersGuestLoginDisabledMessage,
            "config_remote_management_repeaters_guest_login_disabled_message", none);
        ROW(configRemoteManagementRepeatersGuestLoginPasswords, "config_remote_management_repeaters_guest_login_passwords",
            QStringList{QString()});
        ROW(configRemoteManagementRepeatersFloodRoutedGuestLoginEnabled,
            "config_remote_management_repeaters_flood_routed_guest_login_enabled", true);
        ROW(configRemoteManagementRepeatersFloodRoutedGuestLoginDisabledMessage,
            "config_remote_management_repeaters_flood_routed_guest_login_disabled_message", none);
        ROW(isAutoBugReportingEnabled, "is_auto_bug_reporting_enabled", true);
        ROW(isDeveloper, "is_developer", false);
        ROW(isDeveloperNotificationForLaunchEnabled, "is_developer_notification_for_launch_enabled", false);
        ROW(appTheme, "app_theme", QStringLiteral("auto"));
        ROW(apiHost, "api_host", QString());
#undef ROW
    }
    void freshInstallationDefaults()
    {
        QFETCH(RegistryRead, read);
        QFETCH(QString, key);
        QFETCH(QVariant, expected);
        // The accessor and the read run here, in the row's own test, and return the key together
        // with the value that applies when nothing has been stored.
        const auto [actualKey, value] = read();
        QCOMPARE(actualKey, key);
        QCOMPARE(value, expected);
    }

    void registryBooleanWriteIsSeenByTheNextRead()
    {
        // The default is false, so reading true afterwards proves that the written value was used.
        BoolPreference &developer = Preferences::isDeveloper();
        await(developer.set(true));
        QCOMPARE(await(PreferenceReads::strict(developer)), true);
        QVERIFY(fileText().contains("is_developer=true"));
        QCoreApplication::processEvents();   // deliver before the next test subscribes
    }
};

QTEST_GUILESS_MAIN(PreferencesTest)
#include "tst_preferences.moc"
