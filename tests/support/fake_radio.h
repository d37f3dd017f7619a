#pragma once

#include "fake_connection.h"

#include "radio/connection/connection.h"
#include "radio/constants.h"
#include "radio/packets/records.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QMap>
#include <QObject>
#include <QSet>

#include <functional>
#include <optional>
#include <utility>

/**
 * A companion radio at the protocol level: takes one command frame, returns the response frames a
 * radio would send. Its state (identity, device info, contacts, channel slots, waiting messages,
 * settings, identity key and signer) is public so that tests can arrange it and read back what the
 * commands changed. The transport around it is either FakeRadioServer (loopback TCP) or a
 * FakeConnection (responder()).
 */
class FakeRadio : public QObject
{
    Q_OBJECT
public:
    /** Answers one command frame (the code byte first); the answer may be empty. */
    using Handler = std::function<QList<QByteArray>(FakeRadio &, const QByteArray &command)>;

    /** A text message the radio was asked to send. */
    struct SentText {
        int txtType = 0;
        int attempt = 0;
        uint32_t senderTimestamp = 0;
        /** The recipient's key prefix (direct) or empty (channel). */
        QByteArray pubKeyPrefix;
        int channelIdx = -1;
        QString text;
        /** The acknowledgement code the radio's sent response gave a direct text. */
        uint32_t expectedAckCrc = 0;
    };

    /**
     * A repeater, room server or sensor that the radio reaches over the mesh. Its answers follow the
     * radio's sent response as pushes; a command-line reply waits in the message queue behind a
     * messages-waiting push, as a real reply does.
     */
    struct RemoteNode {
        QByteArray publicKey;
        int type = Constants::advTypes.repeater;
        QString name;
        QString adminPassword = QStringLiteral("password");
        /** Empty: guests are refused (no answer, as a wrong password gets). */
        QString guestPassword;
        int guestPermissions = 1;
        int firmwareVerLevel = 1;
        uint32_t clock = 1767225600;
        /** How many of the login answer's trailing fields (clock, permissions, firmware level) it sends, as older firmware leaves them out. */
        int loginTrailingFields = 3;
        QByteArray statusData;
        QByteArray lppData;
        /** Raw 7-byte entries: key prefix and permissions. */
        QByteArray accessList;
        QList<RepeaterNeighbourItem> neighbours;
        QByteArray outPath;
        QByteArray inPath;
        /** Quarter dB, as it reports hearing the radio. */
        int snrQuarters = 26;
        /** Takes every request and answers none. */
        bool silent = false;
        /** Answers everything but status requests, as a node whose session has expired. */
        bool silentStatus = false;
        /** Answers carry this key instead of its own (a node answering for another). */
        std::optional<QByteArray> answerAs;
        // Its answers to a node discovery: after this many ms (through the Clock scale; 0 with the
        // radio's OK), this many of them, carrying this tag in place of the request's when set.
        int discoverDelayMs = 0;
        int discoverAnswers = 1;
        std::optional<uint32_t> discoverTag;
        /** Quarter dB at which the radio hears its discovery answer; unset: snrQuarters. */
        std::optional<int> discoverHeardSnrQuarters;
        /** Every command-line text it was sent, sequence digits included. */
        QStringList cliCommands;
        /** Overrides the built-in command line when set; gets the command without its digits. */
        std::function<QString(RemoteNode &, const QString &command)> cli;
        // What the settings tab reads and writes: "get radio" answers this, "set radio" replaces it.
        QString radioSettings = QStringLiteral("869.525,250,11,5");
        // The settings "get <name>" answers and "set <name> <value>" replaces (answered "OK").
        QMap<QString, QString> settings{{QStringLiteral("advert.interval"), QStringLiteral("120")},
                                        {QStringLiteral("flood.advert.interval"), QStringLiteral("12")},
                                        {QStringLiteral("lat"), QStringLiteral("51.52")},
                                        {QStringLiteral("lon"), QStringLiteral("-0.1")},
                                        {QStringLiteral("repeat"), QStringLiteral("on")},
                                        {QStringLiteral("allow.read.only"), QStringLiteral("off")},
                                        {QStringLiteral("guest.password"), QString()}};

        QByteArray answerPrefix() const { return answerAs.value_or(publicKey).left(6); }
    };

    /** Stock nodes whose keys begin 0x11, 0x22 and 0x33 (the first byte is their trace hash). */
    static RemoteNode repeaterNode();
    static RemoteNode roomServerNode();
    static RemoteNode sensorNode();
    /**
     * A sensor's telemetry as LPP: on channel 1 a battery of 4.05 V, 21.5 °C and a position (51.5074,
     * -0.1278, 35 m); on channel 2 a voltage of 3.30 V.
     */
    static QByteArray sensorTelemetry();
    /** The radio's contact record of a node under a name and position, heard ten minutes ago, flood routed. */
    static ContactResponse contactOf(const RemoteNode &node, const QString &name, int32_t advLat, int32_t advLon);
    /** The built-in command line of a node (what answers when its `cli` is unset); a null text is no reply. */
    static QString stockRemoteCli(RemoteNode &node, const QString &command);
    /** The settings tab's commands ("get radio", "set radio …", "neighbors", "reboot"), none for others. */
    static std::optional<QString> remoteSettingsReply(RemoteNode &node, const QString &command);
    /** "get" and "set" of the node's `settings`; none for other commands or unknown names. */
    static std::optional<QString> nodeSettingReply(RemoteNode &node, const QString &command);
    /** "neighbor.remove <hex>" and "setperm <hex> <value>" (0 revokes), answered "OK"; none for others. */
    static std::optional<QString> neighbourAndAccessReply(RemoteNode &node, const QString &command);
    /** Neighbours whose prefixes are 0x50 + i repeated four times, heard 30 + 97 i seconds ago, SNRs from -6 to 5.75 dB. */
    static QList<RepeaterNeighbourItem> manyNeighbours(int count);
    /** How many neighbours "neighbors" lists at most. */
    static constexpr int textNeighboursLimit = 8;

    /** Bytes from hex text with optional spaces. */
    static QByteArray hexBytes(const char *hex);
    /** A status block of the given length whose fields are distinct, recognisable values. */
    static QByteArray statusBlock(int length);

    explicit FakeRadio(QObject *parent = nullptr);

    // The radio's state
    /** Identity and settings as the app start reports them. */
    SelfInfoResponse self;
    /** A placeholder for the 64-byte identity key; never a real key. */
    QByteArray privateKey;
    /** The firmware refuses to hand out or to take the key: export or import answers "disabled" (15). */
    bool keyExportDisabled = false;
    bool keyImportDisabled = false;
    /** What sign start reports as the most data one signing takes. */
    uint32_t maxSignDataLength = 8 * 1024;
    DeviceInfoResponse device;
    QList<ContactResponse> contacts;
    QList<ChannelInfoResponse> channels;
    /** Response frames (7, 8, 16 or 17) that sync next message hands out, oldest first. */
    QList<QByteArray> waitingMessages;
    CustomVars customVars;
    int batteryMilliVolts = 4100;
    /** Sent behind the voltage only when both are set. */
    std::optional<uint32_t> storageUsedKb;
    std::optional<uint32_t> storageTotalKb;
    std::optional<uint32_t> deviceTime;
    uint32_t nextAckCode = 0x5A000001;
    uint32_t suggestedTimeoutMillis = 3000;
    int rebootCount = 0;
    int factoryResetCount = 0;

    /**
     * Paths over which the radio hears each own channel text repeated back: one receive-log push of
     * the sealed GROUP_TEXT packet per path, `channelRepeatDelayMs` (through the Clock scale) after it
     * took the text. None by default.
     */
    QList<QByteArray> channelRepeatPaths;
    int channelRepeatDelayMs = 1500;
    int channelRepeatSnrQuarters = 22;

    /** A node whose advert the radio heard: its record and the path the advert came by (none: unknown). */
    struct HeardNode {
        ContactResponse contact;
        std::optional<QByteArray> advertPath;
    };
    /** The advert paths the radio knows, kept by hearAdvert; getAdvertPath answers these first. */
    QList<HeardNode> heardNodes;
    /** Hears a node's advert: keeps its path and pushes its new-advert record (138), as in manual-add mode. */
    void hearAdvert(const HeardNode &node);

    /** The LPP of the own radio's telemetry answer. */
    QByteArray selfTelemetry = hexBytes("0174019a");
    /** Nodes of the mesh that answer remote requests. */
    QList<RemoteNode> remoteNodes;
    /** Quarter dB that the radio reports for the returning hop of a trace. */
    int traceLastSnrQuarters = 10;
    /** Quarter dB, the per-hop bytes of a trace reply by place in the path; a place beyond them gets (place + 1) * 4. */
    QList<int> traceHopSnrQuarters;
    /** A trace reply carries only this many of the path's hops (a short reply). */
    std::optional<int> traceReplyHops;
    /** Each trace reply is preceded by one for another trace's tag. */
    bool traceForeignTagFirst = false;
    /** Each path-discovery reply is preceded by one for another node's key prefix. */
    bool discoveryForeignPrefixFirst = false;
    /**
     * Trace and path-discovery replies wait in `heldAnswers` after their sent response until
     * `releaseHeldAnswers`, so a test can act while a request waits.
     */
    bool holdRemoteAnswers = false;
    QList<QByteArray> heldAnswers;
    void releaseHeldAnswers();

    // What it was asked
    QList<QByteArray> commands;
    QList<SentText> sentTexts;
    /** Self advert kinds (Constants::selfAdvertTypes), in the order asked. */
    QList<int> adverts;
    /** Keys whose advert the radio was asked to send again. */
    QList<QByteArray> sharedContacts;
    QList<QByteArray> importedAdverts;
    /** The data of every finished signing, as the chunks brought it together. */
    QList<QByteArray> signedData;

    // Behaviour
    /** Takes every command and answers none. */
    bool silent = false;
    /**
     * The acknowledgement (push 130) each direct text hears: after how many ms (through the Clock
     * scale) it comes, or none to withhold it. Unset: none comes. Given the text, so per attempt.
     */
    std::function<std::optional<int>(const SentText &)> acknowledgementDelay;
    /** Attempts whose acknowledgement goes out right behind their sent response, in the same answer. */
    QSet<int> acknowledgedWithSentResponse;
    /** Commands (by code) that are taken and left unanswered. */
    QSet<int> silentCommands;
    /** Commands (by code) answered with the error response carrying this code. */
    QHash<int, int> failingCommands;
    /**
     * One command answered late: after `delayMs` (through the Clock scale), or when `held` once the
     * test calls releaseLateAnswers(), with `frames` in place of its own answer when set.
     */
    struct LateAnswer {
        int delayMs = 0;
        std::optional<QList<QByteArray>> frames = std::nullopt;
        bool held = false;
    };
    /**
     * The next command of each code is answered late, and the answers of the commands after it wait
     * behind it, as a radio answers its commands in order.
     */
    QHash<int, LateAnswer> lateAnswers;
    /**
     * A held late answer and every answer behind it go out now, in order; with a count only that
     * many, and the rest (with whatever the radio is asked meanwhile) stays held.
     */
    void releaseLateAnswers(int count = -1);
    /** The download announces every contact, sends only this many records and then falls silent. */
    std::optional<int> contactRecordsBeforeSilence;

    /**
     * A distinct contact for each n (key, name, type, position and times all follow n), as a radio
     * that has heard many nodes holds them.
     */
    static ContactResponse numberedContact(int n);
    /** A chat contact whose key is 32 times that byte, heard ten minutes ago, with no path (flood). */
    static ContactResponse chatContact(char keyByte, const QString &name);
    /** A named slot for each n with a secret that follows n. */
    static ChannelInfoResponse numberedChannel(int n);
    /** Replaces the contact list with numberedContact(0 .. count - 1). */
    void fillContacts(int count);
    /**
     * Gives the radio `count` slots (its device info says so): the listed ones hold numberedChannel,
     * the rest are empty (no name, zero secret); the slot after the last is refused as a radio does.
     */
    void setChannelSlots(int count, const QList<int> &used);

    /** Replaces or adds the answer to one command code. */
    void setHandler(int commandCode, Handler handler) { m_handlers.insert(commandCode, std::move(handler)); }

    /** Records the command and returns its answer frames. */
    QList<QByteArray> handle(const QByteArray &command);

    void queueContactMessage(const ContactMessageRecvResponse &message, bool withSnr = true);
    void queueChannelMessage(const ChannelMessageRecvResponse &message, bool withSnr = true);
    /** Sends the acknowledgement push of a code now. */
    void acknowledge(uint32_t ackCode, uint32_t roundTripMs = 1200) { push(sendConfirmedFrame(ackCode, roundTripMs)); }
    /** Sends an unsolicited frame (a push) through whatever transport carries the radio. */
    void push(const QByteArray &frame) { Q_EMIT pushed(frame); }

    /** Plugs the radio into an in-process FakeConnection; answers arrive from the event loop. */
    FakeConnection::Responder responder();

    /** The public key that goes with an imported identity key: a stable function of it (not real key maths). */
    static QByteArray publicKeyOf(const QByteArray &privateKey);
    /** Takes an imported key as its identity: the key and the public key derived from it. */
    void adoptIdentityKey(const QByteArray &privateKey);

    /** The signature this radio gives for data: a stable function of its key and the data (SHA-512). */
    static QByteArray signatureOf(const QByteArray &privateKey, const QByteArray &data);
    /** The advert the radio exports for a contact, or for itself without a key. */
    QByteArray advertOf(const QByteArray &publicKey) const;

    // Response frames, as the decoder reads them
    static QByteArray okFrame();
    static QByteArray errorFrame(int errorCode);
    static QByteArray selfInfoFrame(const SelfInfoResponse &self);
    static QByteArray deviceInfoFrame(const DeviceInfoResponse &device);
    static QByteArray sentFrame(const SentResponse &sent);
    static QByteArray sendConfirmedFrame(uint32_t ackCode, uint32_t roundTripMs);
    static QByteArray contactFrame(const ContactResponse &contact, int code = 3);
    static QByteArray channelInfoFrame(const ChannelInfoResponse &channel);
    static QByteArray contactMessageFrame(const ContactMessageRecvResponse &message, bool withSnr);
    static QByteArray channelMessageFrame(const ChannelMessageRecvResponse &message, bool withSnr);
    static QByteArray loginSuccessFrame(const LoginSuccessPush &login);
    static QByteArray statusResponseFrame(const QByteArray &prefix, const QByteArray &statusData);
    static QByteArray telemetryResponseFrame(const QByteArray &prefix, const QByteArray &lppData);
    static QByteArray binaryResponseFrame(uint32_t tag, const QByteArray &data);
    static QByteArray traceDataFrame(const TraceDataPush &trace);
    static QByteArray pathDiscoveryFrame(const PathDiscoveryResponsePush &discovery);
    static QByteArray controlDataFrame(int snrQuarters, const QByteArray &payload);
    /** A receive-log push (136) of one heard over-the-air packet. */
    static QByteArray logRxDataFrame(int snrQuarters, const QByteArray &packet);
    /** One over-the-air packet of the receive-log script: its SNR and bytes, and what it shows. */
    struct HeardPacket {
        int snrQuarters = 0;
        QByteArray packet;
        QString what;
    };
    /**
     * Packets of every kind the receive log shows: each route type, a trace over four hops, a channel
     * text sealed with the secret, adverts with a markup name and without one, a payload too short to
     * read, and bytes that are no packet at all (the home screen drops those).
     */
    static QList<HeardPacket> rxLogScript(const QByteArray &channelSecret);
    /** Pushes the script's packets as receive-log pushes, one every `intervalMs` (through the Clock scale). */
    void pushRxLogScript(const QByteArray &channelSecret, int intervalMs);
    /**
     * The receive-log push of a channel text as the node named `senderName` sends it: "name: text"
     * sealed with the secret, heard over the path.
     */
    static QByteArray heardGroupTextFrame(const QByteArray &secret, const QString &senderName, uint32_t senderTimestamp,
                                          int flags, const QString &text, const QByteArray &path, int snrQuarters);

Q_SIGNALS:
    void pushed(const QByteArray &frame);

private:
    void installDefaultHandlers();
    void installContactHandlers();
    void installKeyHandlers();
    void installRemoteHandlers();
    void installAcknowledgementHandlers();
    /** Schedules the heard repeats of an own channel text over channelRepeatPaths. */
    void repeatChannelText(const SentText &text);
    /** The node whose key begins with the first 6 bytes given, or nullptr. */
    RemoteNode *remoteNode(const QByteArray &key);
    QByteArray sentFor();
    /** The sent response alone while holdRemoteAnswers, the rest kept back; else all of them. */
    QList<QByteArray> holdingAnswers(QList<QByteArray> answers);
    QString runRemoteCli(RemoteNode &node, const QString &command);
    /** The answer of a command, before any lateness. */
    QList<QByteArray> answerOf(const QByteArray &command);
    QHash<int, Handler> m_handlers;
    /** While a late answer is due: it and the answers behind it, in order. */
    std::optional<QList<QByteArray>> m_answersDue;
    /** The data of the signing in progress; absent outside sign start .. sign finish. */
    std::optional<QByteArray> m_signing;
};
