/*
 * Checks how channels are classified by name and secret, and how a group text packet is opened
 * with a list of known channels. The packet tests seal a plaintext with GroupTextSealer, parse the
 * result with Packet::fromBytes and pass it to DecryptedGroupTextPayload::fromPacket, which tries
 * the secrets in list order. The payload is one channel hash byte, a two-byte code and the
 * ciphertext. A packet that no channel opens gives an empty result, while fromBytes, which takes
 * plaintext already decrypted, throws if it is too short.
 */
#include "group_text_sealer.h"
#include "radio/constants.h"
#include "radio/exceptions/errors.h"
#include "radio/logging/app_logger.h"
#include "radio/quorvane/decrypted_group_text_payload.h"
#include "radio/utils/channel_util.h"
#include "radio/utils/hex_util.h"
#include "test_base.h"
#include "test_util.h"

using ChannelUtil::ChannelIcon;
Q_DECLARE_METATYPE(ChannelIcon)

namespace {
const QByteArray testKey = hex("9cd8fcf22a47333b591d96a2b848b73f"); // SHA-256("#test"), first 16 bytes
// A valid 16-byte secret that is neither the public one nor the key of a name used here, so it
// stands for a private channel.
const QByteArray otherSecret = hex("00112233445566778899aabbccddeeff");

// The index is the channel's own number and need not match its position in a list.
ChannelKey channel(qint64 idx, const QByteArray &secret, const QString &name = QStringLiteral("chan"))
{
    return ChannelKey{idx, name, secret};
}
} // namespace

class ChannelUtilTest : public TestBase
{
    Q_OBJECT
    void setUp() override { MemoryLogger::clear(); }

private Q_SLOTS:
    // The key is the first 16 bytes of the SHA-256 of the name, as 32 lowercase hex digits. The
    // name is hashed exactly as given, including the hash sign, case and blanks, so any tidying of
    // names would change existing keys.
    void hashtagKey_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("key");
        // Expected keys from an independent SHA-256 of the UTF-8 bytes.
        QTest::newRow("#test") << "#test" << "9cd8fcf22a47333b591d96a2b848b73f";
        QTest::newRow("#Test, no case folding") << "#Test" << "a93ffb88d444ada6c8cee147a1310886";
        QTest::newRow("no hash sign") << "test" << "9f86d081884c7d659a2feaa0c55ad015";
        QTest::newRow("leading blank kept") << " #test" << "74062f7bc71043b3d3007213f870a254";
        QTest::newRow("trailing blank kept") << "#test " << "19672bdee56e6bcb0f545f22b74bb3fc";
        QTest::newRow("UTF-8 bytes") << QString::fromUtf8("#caf\xc3\xa9") << "7dc4f56faecbda50558edb29c331db26";
        // An empty name is not refused: it gives the start of the well-known SHA-256 of no input.
        QTest::newRow("empty") << "" << "e3b0c44298fc1c149afbf4c8996fb924";
    }

    void hashtagKey()
    {
        QFETCH(QString, name);
        QFETCH(QString, key);
        const QString derived = ChannelUtil::getHashtagChannelKey(name);
        QCOMPARE(derived.size(), 32);
        QCOMPARE(derived, key);
    }

    // Whether a channel is public depends on the secret alone. A hashtag channel needs a name with
    // a leading hash sign and the secret derived from that very name. The icon follows from both:
    // sensors for public, tag for hashtag, lock for the rest.
    void channelKinds_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("secret");
        QTest::addColumn<bool>("isPublic");
        QTest::addColumn<bool>("isHashtag");
        QTest::addColumn<ChannelIcon>("icon");
        const QByteArray publicSecret = Constants::publicChannelSecret();
        QByteArray almostPublic = publicSecret;
        // Changes the lowest bit of the last byte, so a comparison that stops before the 16th byte
        // would be caught.
        almostPublic[15] = char(almostPublic[15] ^ 1);

        QTest::newRow("public") << "Public" << publicSecret << true << false << ChannelIcon::sensors;
        // Here the name looks like a hashtag, but the public secret decides, also for the icon.
        QTest::newRow("public test goes first") << "#x" << publicSecret << true << false << ChannelIcon::sensors;
        QTest::newRow("one bit off the public key") << "Public" << almostPublic << false << false << ChannelIcon::lock;
        QTest::newRow("hashtag") << "#test" << testKey << false << true << ChannelIcon::tag;
        // Names are not case-folded: the key of #Test begins with a93f, not with the 9cd8 of this
        // secret.
        QTest::newRow("other case, same key") << "#Test" << testKey << false << false << ChannelIcon::lock;
        // The secret is the hash of the name, so the missing hash sign is the one reason this is
        // not a hashtag channel.
        QTest::newRow("key of its name without hash sign") << "test" << hex("9f86d081884c7d659a2feaa0c55ad015") << false
                                                           << false << ChannelIcon::lock;
        QTest::newRow("hash sign, other secret") << "#test" << otherSecret << false << false << ChannelIcon::lock;
        // The first 15 bytes agree, but a matching prefix is not enough; the lengths must agree as
        // well.
        QTest::newRow("hashtag key cut short") << "#test" << testKey.left(15) << false << false << ChannelIcon::lock;
        QTest::newRow("private") << "Ops" << otherSecret << false << false << ChannelIcon::lock;
    }

    void channelKinds()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, secret);
        QFETCH(bool, isPublic);
        QFETCH(bool, isHashtag);
        QFETCH(ChannelIcon, icon);
        QCOMPARE(ChannelUtil::isPublicChannel(secret), isPublic);
        QCOMPARE(ChannelUtil::isHashtagChannel(name, secret), isHashtag);
        QCOMPARE(ChannelUtil::getChannelIcon(name, secret), icon);
    }

    // A slot counts as empty when the name is empty and the secret is either missing or made of
    // zero bytes. Either half alone is not enough: a blank is already a name, and a single
    // non-zero byte is already a secret.
    void emptySlots_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("secret");
        QTest::addColumn<bool>("empty");
        QTest::newRow("empty name, 16 zero bytes") << "" << QByteArray(16, '\0') << true;
        QTest::newRow("empty name, empty secret") << "" << QByteArray() << true;
        QTest::newRow("one blank as name") << " " << QByteArray(16, '\0') << false;
        // The + binds tighter than <<, so the 01 byte joins the 15 zeros before the cell is
        // streamed.
        QTest::newRow("one non-zero byte") << "" << QByteArray(15, '\0') + '\x01' << false;
        QTest::newRow("named, zero secret") << "Ops" << QByteArray(16, '\0') << false;
    }

    void emptySlots()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, secret);
        QFETCH(bool, empty);
        // Both functions must give the same answer for these inputs, so a change to the rule in
        // one has to be made in the other.
        QCOMPARE(ChannelUtil::isChannelDetailsEmpty(name, secret), empty);
        QCOMPARE(ChannelUtil::isUnusedDatabaseChannel(name, secret), empty);
    }

    // The sender is what comes before the first colon followed by a blank; without that pair the
    // whole text is returned. In "a:b: c" the first colon has no blank after it, so the sender is
    // "a:b".
    void senderName_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("sender");
        QTest::newRow("two separators") << "Alice: re: lunch" << "Alice";
        QTest::newRow("no separator") << "just text" << "just text";
        QTest::newRow("colon without blank") << "Bob:hi" << "Bob:hi";
        QTest::newRow("colon without blank, then separator") << "a:b: c" << "a:b";
        // A separator at the very start gives an empty name, not the whole text.
        QTest::newRow("separator first") << ": hi" << "";
        QTest::newRow("empty") << "" << "";
    }

    void senderName()
    {
        QFETCH(QString, text);
        QFETCH(QString, sender);
        QCOMPARE(ChannelUtil::getChannelMessageSenderName(text), sender);
    }

    // The plaintext is a 4-byte little-endian timestamp, one byte of flags and UTF-8 text up to
    // the first zero byte or the end. The quint32 casts are needed because Qt Test checks each
    // cell's type against its column.
    void decryptsWithStoredSecret_data()
    {
        QTest::addColumn<QByteArray>("plaintext");
        QTest::addColumn<quint32>("timestamp");
        QTest::addColumn<int>("flags");
        QTest::addColumn<QString>("text");
        using GroupTextSealer::plaintextOf;

        QTest::newRow("timestamp 1, flags 0, zero padding") << plaintextOf(1, 0, "Alice: hello") << quint32(1) << 0
                                                            << "Alice: hello";
        // The largest 32-bit value shows that the timestamp is read as unsigned.
        QTest::newRow("largest timestamp, flags 2") << plaintextOf(0xFFFFFFFF, 2, "Bob: hi") << quint32(0xFFFFFFFF) << 2
                                                    << "Bob: hi";
        // 5 bytes of header and 11 of text make exactly 16, so there is no padding and the text
        // ends with the data. The timestamp 78 56 34 12 reads as 0x12345678.
        QTest::newRow("text fills the block, no zero byte") << hex("78563412 01") + "Eve: hello!" << quint32(0x12345678)
                                                            << 1 << "Eve: hello!";
        // 5 + 4 + 7 bytes fill the block again, but here a zero byte follows the text and the
        // letters after it must not show up.
        QTest::newRow("bytes after the zero ignored") << hex("05000000 00") + "A: x" + hex("00 41 42 43 44 45 46")
                                                      << quint32(5) << 0 << "A: x";
        // A \x escape takes in as many hex digits as follow it, so the character right after one
        // must not be a hex digit; here a colon and a blank end them.
        QTest::newRow("several blocks, multi-byte UTF-8")
            << plaintextOf(1700000000, 0, QString::fromUtf8("Zo\xc3\xab: \xe2\x9c\x93 an answer long enough for three blocks").toUtf8())
            << quint32(1700000000) << 0
            << QString::fromUtf8("Zo\xc3\xab: \xe2\x9c\x93 an answer long enough for three blocks");
        // The expected text goes through the same lenient conversion, so malformed bytes become
        // replacement characters and the message is still accepted.
        QTest::newRow("malformed UTF-8 accepted") << plaintextOf(9, 0, "A: \xff\xfe ok") << quint32(9) << 0
                                                  << QString::fromUtf8("A: \xff\xfe ok");
        QTest::newRow("no text at all") << hex("07000000 03") << quint32(7) << 3 << "";
    }

    void decryptsWithStoredSecret()
    {
        QFETCH(QByteArray, plaintext);
        QFETCH(quint32, timestamp);
        QFETCH(int, flags);
        QFETCH(QString, text);

        const Packet packet = Packet::fromBytes(GroupTextSealer::packetOf(testKey, plaintext));
        // The matching channel stands second, so the public secret has to fail first and the
        // search has to go on.
        const QList<ChannelKey> channels = {channel(0, Constants::publicChannelSecret(), "Public"),
                                            channel(3, testKey, "#test")};
        const auto decrypted = DecryptedGroupTextPayload<>::fromPacket(channels, packet);
        QVERIFY(decrypted);
        // The whole channel entry comes back with the message, so callers learn which channel it
        // belongs to.
        QCOMPARE(decrypted->channel, channels[1]);
        QCOMPARE(decrypted->senderTimestamp, timestamp);
        QCOMPARE(decrypted->flags, flags);
        QCOMPARE(decrypted->text, text);
        // Nothing of the secret reaches the debug log on the way.
        for (const QString &line : MemoryLogger::lines())
            QVERIFY2(!line.contains(HexUtil::bytesToHex(testKey), Qt::CaseInsensitive), qPrintable(line));
    }

    void decryptsPublishedVector()
    {
        // AES-128 key 000102..0f and ciphertext 69c4e0d8... (FIPS-197 C.1) give 00112233..eeff; the code is
        // the first 2 bytes of HMAC-SHA-256 of that ciphertext under the key.
        const QByteArray key = hex("000102030405060708090a0b0c0d0e0f");
        // ab is the channel hash, 3a43 the code, and the last 16 bytes are the single block of
        // ciphertext.
        const Packet packet = Packet::fromBytes(hex("15 00 ab 3a43 69c4e0d86a7b0430d8cdb78070b4c55a"));
        const auto decrypted = DecryptedGroupTextPayload<>::fromPacket({channel(1, key)}, packet);
        QVERIFY(decrypted);
        // The plaintext begins 00 11 22 33, which is 0x33221100 with the low byte first; 44 is the
        // flags byte, and the other 11 bytes are text without a zero.
        QCOMPARE(decrypted->senderTimestamp, quint32(0x33221100));
        QCOMPARE(decrypted->flags, 0x44);
        QCOMPARE(decrypted->text, QString::fromUtf8(hex("5566778899aabbccddeeff")));
    }

    // Each row breaks one condition for opening a packet. Where the name says that the code
    // matches, the code check passes, so the refusal must come from the length of the ciphertext
    // or of the secret.
    void givesNothingWhenNoChannelOpensIt_data()
    {
        QTest::addColumn<QByteArray>("payload");
        QTest::addColumn<QByteArray>("secret");
        using namespace GroupTextSealer;
        // The 10 bytes of header and text are padded with zeros to one full AES block, the valid
        // ciphertext the other rows start from.
        const QByteArray block = encryptEcb(testKey, GroupTextSealer::plaintextOf(1, 0, "A: hi").leftJustified(16, '\0'));

        // AES-ECB works on whole 16-byte blocks, so 17 and 15 bytes cannot be decrypted. An empty
        // ciphertext would divide evenly, but is refused as well.
        QTest::newRow("17-byte ciphertext, code matches") << payloadOf(testKey, block + 'x') << testKey;
        QTest::newRow("15-byte ciphertext, code matches") << payloadOf(testKey, block.left(15)) << testKey;
        QTest::newRow("empty ciphertext, code matches") << payloadOf(testKey, QByteArray()) << testKey;
        QTest::newRow("code of another secret") << payloadOf(QByteArray(16, '\xff'), block) << testKey;
        QByteArray flipped = payloadOf(testKey, block);
        // Index 0 is the channel hash and 1 and 2 are the code; one changed bit in the second code
        // byte shows that both bytes are compared.
        flipped[2] = char(flipped[2] ^ 0x01);
        QTest::newRow("code's second byte off") << flipped << testKey;
        // Hash and code alone take three bytes, so these payloads end before any ciphertext. They
        // must give an empty result, not an exception.
        QTest::newRow("two bytes") << hex("11 22") << testKey;
        QTest::newRow("empty payload") << QByteArray() << testKey;
        // The code is computed under any key length, but AES-128 needs exactly 16 bytes of it.
        QTest::newRow("15-byte secret, code matches") << payloadOf(testKey.left(15), block) << testKey.left(15);
        QTest::newRow("32-byte secret, code matches") << payloadOf(testKey + testKey, block) << testKey + testKey;
        // HMAC pads a short key with zeros, so this code also matches an all-zero 16-byte secret: none in the list.
        QTest::newRow("empty secret, code matches") << payloadOf(QByteArray(), block) << QByteArray();
        QTest::newRow("all-zero secret") << payloadOf(testKey, block) << QByteArray(16, '\0');
    }

    void givesNothingWhenNoChannelOpensIt()
    {
        QFETCH(QByteArray, payload);
        QFETCH(QByteArray, secret);
        const Packet packet = Packet::fromBytes(hex("15 00") + payload);
        // The first secret is usable but wrong, so the search also passes a plain mismatch before
        // it reaches the secret of the row.
        const QList<ChannelKey> channels = {channel(0, otherSecret), channel(1, secret)};
        QVERIFY(!DecryptedGroupTextPayload<>::fromPacket(channels, packet));
        QVERIFY(!DecryptedGroupTextPayload<>::fromPacket({}, packet));
    }

    // The hash byte is not used to skip channels, and of two entries with the same secret the
    // earlier one in the list is returned.
    void firstMatchingChannelWinsAndHashIsNotCompared()
    {
        // Channel hash 0x00 matches none of the secrets: every channel is still tried.
        const Packet packet =
            Packet::fromBytes(GroupTextSealer::packetOf(testKey, GroupTextSealer::plaintextOf(1, 0, "A: hi"), '\0'));
        const QList<ChannelKey> channels = {channel(0, otherSecret), channel(4, testKey, "first"),
                                            channel(5, testKey, "second")};
        const auto decrypted = DecryptedGroupTextPayload<>::fromPacket(channels, packet);
        QVERIFY(decrypted);
        // This is the channel's own index 4, not its list position 1.
        QCOMPARE(decrypted->channel.channelIdx, 4);
        QCOMPARE(decrypted->channel.name, QStringLiteral("first"));
    }

    void plaintextNeedsFiveBytes()
    {
        const ChannelKey key = channel(2, testKey);
        // The header takes 4 + 1 bytes, so 4 bytes lack the flags. Ciphertext is opened in whole
        // 16-byte blocks, so such short input concerns direct callers of fromBytes.
        QVERIFY_THROWS_EXCEPTION(RangeError, DecryptedGroupTextPayload<>::fromBytes(key, hex("01 00 00 00")));
        QVERIFY_THROWS_EXCEPTION(RangeError, DecryptedGroupTextPayload<>::fromBytes(key, QByteArray()));
        // The header alone is enough: 2a is 42, the flags are 7 and the text is empty.
        const auto shortest = DecryptedGroupTextPayload<>::fromBytes(key, hex("2a 00 00 00 07"));
        QCOMPARE(shortest.senderTimestamp, quint32(42));
        QCOMPARE(shortest.flags, 7);
        QCOMPARE(shortest.text, QString());
        QCOMPARE(shortest.channel, key);
    }
};

QTEST_GUILESS_MAIN(ChannelUtilTest)
#include "tst_channel_util.moc"
