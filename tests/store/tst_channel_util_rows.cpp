/*
 * Checks how a channel row is classified from its name and secret, and that rows read back from
 * the database can serve directly as the candidate keys for opening a group text packet. The
 * table-driven half builds rows in memory. The other half stores two channels, reads them back in
 * index order, seals a message with the second one's key and expects decryption to return that
 * row. The database is closed before decryption, which works on the values already read.
 */
#include "group_text_sealer.h"
#include "radio/constants.h"
#include "store/database/database.h"
#include "store/utils/channel_util_rows.h"
#include "test_base.h"
#include "test_util.h"

using ChannelUtil::ChannelIcon;
Q_DECLARE_METATYPE(ChannelIcon)

namespace {
const QByteArray testKey = hex("9cd8fcf22a47333b591d96a2b848b73f"); // hashtag key of "#test"

// Id and index are the same for each row, so the cases differ only in name and secret.
Channel row(QString name, QByteArray secret)
{
    Channel channel;
    channel.id = 7;
    channel.channelIdx = 2;
    channel.name = std::move(name);
    channel.secret = std::move(secret);
    return channel;
}
} // namespace

class ChannelUtilRowsTest : public TestBase
{
    Q_OBJECT
private Q_SLOTS:
    void rowForms_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("secret");
        QTest::addColumn<bool>("isPublic");
        QTest::addColumn<bool>("isHashtag");
        QTest::addColumn<ChannelIcon>("icon");
        QTest::addColumn<bool>("unused");
        QTest::newRow("public") << "Public" << Constants::publicChannelSecret() << true << false << ChannelIcon::sensors
                                << false;
        QTest::newRow("hashtag") << "#test" << testKey << false << true << ChannelIcon::tag << false;
        // The key still fits "#test"; the capital T alone stops the row from being a hashtag
        // channel, and the icon falls back to lock.
        QTest::newRow("name of other case") << "#Test" << testKey << false << false << ChannelIcon::lock << false;
        QTest::newRow("unused slot") << "" << QByteArray(16, '\0') << false << false << ChannelIcon::lock << true;
        QTest::newRow("blank name, zero secret") << " " << QByteArray(16, '\0') << false << false << ChannelIcon::lock
                                                 << false;
    }

    void rowForms()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, secret);
        QFETCH(bool, isPublic);
        QFETCH(bool, isHashtag);
        QFETCH(ChannelIcon, icon);
        QFETCH(bool, unused);
        const Channel channel = row(name, secret);
        QCOMPARE(ChannelUtil::isPublicChannel(channel), isPublic);
        QCOMPARE(ChannelUtil::isHashtagChannel(channel), isHashtag);
        QCOMPARE(ChannelUtil::getChannelIcon(channel), icon);
        QCOMPARE(ChannelUtil::isUnusedDatabaseChannel(channel), unused);
    }

    void decryptsWithStoredRows()
    {
        Database db(QStringLiteral("ab").repeated(32));
        await(db.insert(db.channels(), ChannelsCompanion::insert(0, "Public", Constants::publicChannelSecret())));
        ChannelsCompanion hashtag = ChannelsCompanion::insert(1, "#test", testKey);
        // Filled so that the whole-row comparison below would notice a result rebuilt from name
        // and secret alone.
        hashtag.draftMessageText = std::optional<QString>(QStringLiteral("half-typed"));
        await(db.insert(db.channels(), hashtag));
        // The order matters: the checks below take rows[0] as the Public channel and rows[1] as
        // the hashtag one.
        const QList<Channel> rows = await(db.select(db.channels(), {.orderBy = {{"channel_idx"}}}));
        await(db.close());
        QCOMPARE(rows.size(), 2);

        const QByteArray plaintext = GroupTextSealer::plaintextOf(1700000000, 0, "Alice: over the air");
        const Packet packet = Packet::fromBytes(GroupTextSealer::packetOf(testKey, plaintext));
        const std::optional<DecryptedGroupTextPayload<Channel>> decrypted =
            DecryptedGroupTextPayload<Channel>::fromPacket(rows, packet);
        QVERIFY(decrypted);
        QCOMPARE(decrypted->channel, rows[1]); // the whole stored row, draft and all
        QCOMPARE(decrypted->senderTimestamp, quint32(1700000000));
        QCOMPARE(decrypted->flags, 0);
        QCOMPARE(decrypted->text, QStringLiteral("Alice: over the air"));

        // mid(0, 1) leaves just the Public row, whose secret did not seal the packet. With no
        // fitting channel the result is an empty optional.
        QVERIFY(!DecryptedGroupTextPayload<Channel>::fromPacket(rows.mid(0, 1), packet));
        // The plaintext is already open here, so no key decides the outcome: the text is paired
        // with the channel passed in, even though the packet was sealed for the other one.
        const auto fromBytes = DecryptedGroupTextPayload<Channel>::fromBytes(rows[0], plaintext);
        QCOMPARE(fromBytes.channel, rows[0]);
        QCOMPARE(fromBytes.text, QStringLiteral("Alice: over the air"));
    }
};

QTEST_GUILESS_MAIN(ChannelUtilRowsTest)
#include "tst_channel_util_rows.moc"
