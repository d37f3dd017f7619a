/*
 * Runs the configuration fetch against a local HTTPS server and compares the stored preferences
 * before and after it. The set-up starts the server, points the API at it and fills the
 * configuration preferences with known old values. Each row then serves one answer and names the
 * state expected afterwards, usually the old state with a few entries changed. The preferences are
 * flattened into a map of texts, so one comparison covers both what had to change and what had to
 * stay.
 */
#include "https_stand_in.h"
#include "test_base.h"
#include "test_util.h"

#include "services/api/api.h"
#include "services/manager/config_manager.h"
#include "store/preferences.h"

#include <QMap>

#include <memory>

namespace {

using State = QMap<QString, QString>;

// The other fields get fixed texts, because readState looks at the title of a preset alone.
SuggestedRadioSetting preset(const QString &title)
{
    return {title, QStringLiteral("d"), QStringLiteral("869.525"), QStringLiteral("11"), QStringLiteral("250"),
            QStringLiteral("5")};
}

/** Every preference the configuration writes, as text; absent values read "-". */
State readState()
{
    // An absent value and an empty text stay apart: the first reads "-", the second "".
    const auto text = [](const std::optional<QString> &value) { return value.value_or(QStringLiteral("-")); };
    const auto flag = [](bool value) { return value ? QStringLiteral("true") : QStringLiteral("false"); };
    State state;
    state["connect"] = text(await(PreferenceReads::strict(Preferences::configConnectScreenInfoMessage())));
    state["guest"] = flag(await(PreferenceReads::strict(Preferences::configRemoteManagementRepeatersGuestLoginEnabled())));
    state["guestMessage"] = text(await(PreferenceReads::strict(Preferences::configRemoteManagementRepeatersGuestLoginDisabledMessage())));
    state["passwords"] = await(PreferenceReads::strict(Preferences::configRemoteManagementRepeatersGuestLoginPasswords())).join(QLatin1Char(','));
    state["flood"] = flag(await(PreferenceReads::strict(Preferences::configRemoteManagementRepeatersFloodRoutedGuestLoginEnabled())));
    state["floodMessage"] =
        text(await(PreferenceReads::strict(Preferences::configRemoteManagementRepeatersFloodRoutedGuestLoginDisabledMessage())));
    state["suggestedInfo"] = text(await(PreferenceReads::strict(Preferences::configSuggestedRadioSettingsInfoMessage())));
    QStringList titles;
    // An absent list is treated as an empty one, so both give an empty text under "entries". Two
    // presets would read as their titles joined by a comma.
    for (const SuggestedRadioSetting &entry : await(PreferenceReads::strict(Preferences::configSuggestedRadioSettingsEntries())).value_or(QList<SuggestedRadioSetting>()))
        titles << entry.title;
    state["entries"] = titles.join(QLatin1Char(','));
    return state;
}

// Has to agree with the values setUp writes, entry by entry. A new configuration preference needs
// a line here, in setUp and in readState, or a change to it goes unnoticed.
const State stored{{"connect", "old text"},         {"guest", "true"},          {"guestMessage", "old message"},
                   {"passwords", "old1,old2"},      {"flood", "true"},          {"floodMessage", "old flood"},
                   {"suggestedInfo", "old info"},   {"entries", "Old preset"}};

// Works on its own copy, so the shared stored map is not changed. For example, with(stored,
// {{"guest", "false"}}) differs from stored in that one entry.
State with(State state, const State &changes)
{
    for (auto it = changes.begin(); it != changes.end(); ++it)
        state[it.key()] = it.value();
    return state;
}

} // namespace

class ConfigManagerTest : public TestBase
{
    Q_OBJECT

    TestCertificate m_certificate;
    std::unique_ptr<HttpsStandIn> m_server;
    std::unique_ptr<API> m_api;

    void setUp() override
    {
        // The order matters: the server needs the certificate, and its address is stored once it
        // is running.
        m_certificate = TestCertificate::generate();
        m_server = std::make_unique<HttpsStandIn>(m_certificate);
        QVERIFY(m_server->start());
        await(Preferences::apiHost().set(m_server->host()));
        API::Options options;
        // The certificate is generated for the test, so no authority known to the system vouches
        // for it. Naming it as an extra authority is what lets the TLS handshake succeed.
        options.extraCaCertificates = {m_certificate.certificate};
        m_api = std::make_unique<API>(options);

        await(Preferences::configConnectScreenInfoMessage().set("old text"));
        await(Preferences::configRemoteManagementRepeatersGuestLoginEnabled().set(true));
        await(Preferences::configRemoteManagementRepeatersGuestLoginDisabledMessage().set("old message"));
        await(Preferences::configRemoteManagementRepeatersGuestLoginPasswords().set({"old1", "old2"}));
        await(Preferences::configRemoteManagementRepeatersFloodRoutedGuestLoginEnabled().set(true));
        await(Preferences::configRemoteManagementRepeatersFloodRoutedGuestLoginDisabledMessage().set("old flood"));
        await(Preferences::configSuggestedRadioSettingsInfoMessage().set("old info"));
        await(Preferences::configSuggestedRadioSettingsEntries().set({preset("Old preset")}));
        QCoreApplication::processEvents();   // the change streams of the set-up, before any test listens
    }

    void tearDown() override
    {
        // The client goes first, while the server it may still have a connection to exists.
        m_api.reset();
        m_server.reset();
    }

private Q_SLOTS:
    void answersUpdateOnlyWhatTheyHold_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<State>("expected");
        // Is placed between the opening and closing parts of the first row's body. Of its fields
        // only the title appears in the expected state.
        const QByteArray entry = R"({"title":"EU Narrow","description":"x","frequency":"869.618","spreading_factor":"8","bandwidth":"62.5","coding_rate":"8"})";
        QTest::newRow("everything") << 200
                                    << QByteArray(R"({"config":{"connect_screen":{"info_message":"Hello"},)"
                                                  R"("remote_management":{"repeaters":{"guest_login_enabled":false,)"
                                                  R"("guest_login_passwords":["a","b"],"guest_login_disabled_message":"no guests",)"
                                                  R"("flood_routed_guest_login_enabled":false,"flood_routed_guest_login_disabled_message":"no floods"}},)"
                                                  R"("suggested_radio_settings":{"info_message":"pick one","entries":[)") + entry + "]}}}"
                                    << State{{"connect", "Hello"},          {"guest", "false"},
                                             {"guestMessage", "no guests"}, {"passwords", "a,b"},
                                             {"flood", "false"},            {"floodMessage", "no floods"},
                                             {"suggestedInfo", "pick one"}, {"entries", "EU Narrow"}};
        // An object that is present but has no info_message removes the stored text, so "old text"
        // becomes "-". The next row leaves out the object itself, and then the text stays.
        QTest::newRow("empty connect screen removes its text") << 200 << QByteArray(R"({"config":{"connect_screen":{}}})")
                                                               << with(stored, {{"connect", "-"}});
        QTest::newRow("no connect screen keeps its text") << 200 << QByteArray(R"({"config":{}})") << stored;
        QTest::newRow("no configuration at all") << 200 << QByteArray(R"({"config":null})") << stored;
        // Unlike in connect_screen, a key left out of repeaters keeps its stored value: guest goes
        // from true to false, while guestMessage stays "old message" and the passwords stay
        // "old1,old2".
        QTest::newRow("repeaters with one value")
            << 200 << QByteArray(R"({"config":{"remote_management":{"repeaters":{"guest_login_enabled":false}}}})")
            << with(stored, {{"guest", "false"}});
        QTest::newRow("remote management without repeaters") << 200 << QByteArray(R"({"config":{"remote_management":{}}})")
                                                             << stored;
        // An empty array is a value and replaces the list, whereas leaving out entries, as in the
        // next row, keeps it. The absent info_message leaves "old info" in place here.
        QTest::newRow("empty entries replace the list")
            << 200 << QByteArray(R"({"config":{"suggested_radio_settings":{"entries":[]}}})") << with(stored, {{"entries", ""}});
        QTest::newRow("missing entries keep the list")
            << 200 << QByteArray(R"({"config":{"suggested_radio_settings":{"info_message":"new info"}}})")
            << with(stored, {{"suggestedInfo", "new info"}});
        // The connect screen text "Hello" is valid and comes first in the answer, yet it must not
        // be stored. The answer therefore has to be read as a whole before the first preference is
        // written.
        QTest::newRow("one preset without a title fails it all")
            << 200
            << QByteArray(R"({"config":{"connect_screen":{"info_message":"Hello"},"suggested_radio_settings":{"entries":[{"description":"x","frequency":"1","spreading_factor":"7","bandwidth":"125","coding_rate":"5"}]}}})")
            << stored;
        // The empty connect_screen would remove its text on its own, as an earlier row shows. The
        // number among the passwords has to prevent that too.
        QTest::newRow("a password that is not a text fails it all")
            << 200 << QByteArray(R"({"config":{"connect_screen":{},"remote_management":{"repeaters":{"guest_login_passwords":[1]}}}})")
            << stored;
        QTest::newRow("server error") << 500 << QByteArray(R"({"message":"down"})") << stored;
    }
    void answersUpdateOnlyWhatTheyHold()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(State, expected);
        // Proves that the old values are in place. Without this, the rows that expect no change
        // could pass for the wrong reason.
        QCOMPARE(readState(), stored);
        m_server->setResponse("GET /api/v1/config", {status, "application/json", body});
        await(ConfigManager::fetchAndUpdateConfig(*m_api));
        // The answer was really asked for, so an unchanged state is not the effect of a failed
        // connection. It also fixes that a status of 500 leads to no second request.
        QCOMPARE(m_server->requests.size(), 1);
        QCOMPARE(readState(), expected);
    }

    void anUnreachableApiChangesNothingAndNeverFails()
    {
        m_server.reset();   // nobody listens on that port any more
        // The stored host still points at the closed server. The fetch has to end normally, with
        // no error reaching this await.
        await(ConfigManager::fetchAndUpdateConfig(*m_api));
        QCOMPARE(readState(), stored);
    }
};

QTEST_GUILESS_MAIN(ConfigManagerTest)
#include "tst_config_manager.moc"
