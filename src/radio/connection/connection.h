#pragma once

#include "radio/connection/exchange_queue.h"
#include "radio/connection/late_answers.h"
#include "radio/event_emitter.h"
#include "radio/packets/records.h"
#include "radio/packets/remote_records.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QList>
#include <QPair>

#include <chrono>
#include <exception>
#include <functional>
#include <optional>
#include <stop_token>
#include <variant>

template <typename T>
class Reply;

/** What the radio hands over for one syncNextMessage: nothing when its queue is empty. */
using NextMessage = std::variant<std::monostate, ContactMessageRecvResponse, ChannelMessageRecvResponse>;

/** The variables the radio reports, in its order; a later duplicate name replaces the value in place. */
using CustomVars = QList<QPair<QString, QString>>;

struct OtherParams {
    std::optional<int> manualAddContacts;
    std::optional<int> telemetryModes;
    std::optional<int> advertLocationPolicy;
    std::optional<int> multiAcks;
};

/** The three telemetry modes as named fields, so no caller can swap them. */
struct TelemetryModeSettings {
    int base = 0;
    int environment = 0;
    int location = 0;
};

/** Why reading the channel slots stopped. */
enum class ChannelSlotsEnd {
    /** The radio answered the next slot with its error response (no such slot). */
    refused,
    /** The next slot was not read for another reason: a time-out, a lost link. */
    failed,
    /** Every slot index a radio can have was read. */
    lastIndex,
};

/** The slots read from 0 upwards, and what ended the reading. */
struct ChannelSlots {
    QList<ChannelInfoResponse> channels;
    ChannelSlotsEnd end = ChannelSlotsEnd::lastIndex;
    /** The failure of the slot that ended the list; null after the last index. */
    std::exception_ptr failure;
};

/** Download progress: the radio's announced count (0 when it announced none) and the records so far. */
using ContactsProgress = std::function<void(int total, int received)>;

/**
 * The abstract link to the radio: frame decoder, events and every command operation. Replies carry no
 * request id, so command exchanges run one at a time through the connection's ExchangeQueue (see
 * ARCHITECTURE.md); remote answers and unsolicited pushes are never queued.
 */
class Connection : public EventEmitter
{
    Q_OBJECT
public:
    static constexpr int maxDirectTextBytes = 150;
    static constexpr int maxChannelTextBytes = 160;
    static constexpr const char *clientName = "Quorvane Linux";

    explicit Connection(QObject *parent = nullptr);
    ~Connection() override;

    /** Decodes one frame and emits its record; throws RangeError on a frame shorter than its layout. */
    void onFrameReceived(const QByteArray &frame);

    /** Emits "tx", then writes the frame; completes when the write has completed. */
    QCoro::Task<> sendToRadioFrame(QByteArray frame);
    virtual QCoro::Task<> disconnect() = 0;
    virtual bool isConnected() const = 0;

    /** The sequence number of remote command lines, 0 when the connection is made. */
    int cliSequence = 0;

    // App start and device query. The own radio's reads (these, the battery, the custom variables
    // and the key export) take the asking screen's stop: a screen closed before the radio answered
    // hands the radio on once a read behind the stopped one is answered (fenceUnanswered). The
    // settings' writes never stop early: a save of several steps stopped half-way would leave the
    // radio half set. Control data (node discovery) does, as its screen waits for answers that may
    // never come.
    QCoro::Task<SelfInfoResponse> getSelfInfo(std::optional<std::chrono::milliseconds> timeout = std::nullopt,
                                              std::stop_token stop = {});
    QCoro::Task<DeviceInfoResponse> getDeviceInfo(std::stop_token stop = {});
    QCoro::Task<> sendCommandAppStart();
    QCoro::Task<> sendCommandDeviceQuery();

    // Messages
    QCoro::Task<SentResponse> sendTextMessage(QByteArray publicKey, QString text, int attempt = 0,
                                              std::optional<qint64> senderTimestamp = std::nullopt,
                                              int txtType = 0);
    QCoro::Task<> sendChannelTextMessage(int channelIdx, qint64 senderTimestamp, QString text);
    /** Hands over first a message the radio answered a fetch with after that fetch gave up waiting. */
    QCoro::Task<NextMessage> syncNextMessage();
    /**
     * A message came that no fetch waits for (its fetch timed out, or the link repeated an earlier
     * answer that the fetch took instead): the next syncNextMessage hands it over.
     */
    static constexpr const char *lateMessageEvent = "lateMessage";
    QCoro::Task<> sendCommandSendTxtMsg(QByteArray publicKey, QByteArray text, int attempt, qint64 senderTimestamp,
                                        int txtType);
    QCoro::Task<> sendCommandSendChannelTxtMsg(int channelIdx, qint64 senderTimestamp, QByteArray text);
    QCoro::Task<> sendCommandSyncNextMessage();

    // Contacts on the radio. Operations that re-write a stored contact take its last record and
    // always send its last-modified time.
    static constexpr int maxPathHops = ContactResponse::outPathSize;
    QCoro::Task<QList<ContactResponse>> getContacts(ContactsProgress onProgressUpdated = {});
    QCoro::Task<ContactResponse> getContact(QByteArray publicKey);
    /** Fails with the radio's error (CompanionErrorException, its code kept), as every write built on it. */
    QCoro::Task<> addOrUpdateContact(QByteArray publicKey, int type, int flags, int outPathLen, QByteArray outPath,
                                     QString advName, qint64 lastAdvert, qint64 advLat, qint64 advLon,
                                     std::optional<qint64> lastMod = std::nullopt);
    /** Degrees become millionths by floor; 0 and 0 remove the position. */
    QCoro::Task<> setContactPosition(ContactResponse contact, double latitude, double longitude);
    QCoro::Task<> setContactFlags(ContactResponse contact, int flags);
    QCoro::Task<> updateContactIsFavourite(ContactResponse contact, bool favourite);
    /** Permission bits base 1, location 2, environment 4; the favourite bit stays. */
    QCoro::Task<> updateContactPermissions(ContactResponse contact, int permissions);
    /** Hops are taken as their low 8 bits; more than maxPathHops fails without writing. */
    QCoro::Task<> setContactPath(ContactResponse contact, QList<int> path);
    QCoro::Task<> resetPath(QByteArray publicKey);
    QCoro::Task<> removeContact(QByteArray publicKey);
    QCoro::Task<> shareContact(QByteArray publicKey);
    /** Without a key the radio exports its own advert. */
    QCoro::Task<ExportContactResponse> exportContact(std::optional<QByteArray> publicKey = std::nullopt);
    QCoro::Task<> importContact(QByteArray advert);
    QCoro::Task<AdvertPath> getAdvertPath(QByteArray publicKey);
    QCoro::Task<> sendCommandGetContacts();
    QCoro::Task<> sendCommandGetContactByKey(QByteArray publicKey);
    QCoro::Task<> sendCommandAddUpdateContact(QByteArray publicKey, int type, int flags, int outPathLen,
                                              QByteArray outPath, QString advName, qint64 lastAdvert, qint64 advLat,
                                              qint64 advLon, std::optional<qint64> lastMod);
    QCoro::Task<> sendCommandResetPath(QByteArray publicKey);
    QCoro::Task<> sendCommandRemoveContact(QByteArray publicKey);
    QCoro::Task<> sendCommandShareContact(QByteArray publicKey);
    QCoro::Task<> sendCommandExportContact(std::optional<QByteArray> publicKey);
    QCoro::Task<> sendCommandImportContact(QByteArray advert);
    QCoro::Task<> sendCommandGetAdvertPath(QByteArray publicKey);

    // Channel slots
    static constexpr int channelSecretSize = 16;
    QCoro::Task<ChannelInfoResponse> getChannel(int channelIdx);
    /** Slot 0 first, up to the first slot the radio refuses or leaves unanswered; never fails. */
    QCoro::Task<QList<ChannelInfoResponse>> getChannels(std::function<void(int read)> onProgressUpdated = {});
    /** As getChannels, and tells why the list ended; never fails. */
    QCoro::Task<ChannelSlots> getChannelSlots(std::function<void(int read)> onProgressUpdated = {});
    QCoro::Task<> setChannel(int channelIdx, QString name, QByteArray secret);
    QCoro::Task<> deleteChannel(int channelIdx);
    QCoro::Task<> sendCommandGetChannel(int channelIdx);
    QCoro::Task<> sendCommandSetChannel(int channelIdx, QString name, QByteArray secret);

    // Clock, battery and advert
    QCoro::Task<> setDeviceTime(qint64 time);
    QCoro::Task<BatteryAndStorageResponse> getBatteryAndStorage(std::stop_token stop = {});
    /** kind: Constants::selfAdvertTypes zeroHop or flood. */
    QCoro::Task<> sendAdvert(int kind);
    QCoro::Task<> sendFloodAdvert();
    QCoro::Task<> sendZeroHopAdvert();
    QCoro::Task<> sendCommandSetDeviceTime(qint64 time);
    QCoro::Task<> sendCommandGetBatteryVoltage();
    QCoro::Task<> sendCommandSendSelfAdvert(int kind);

    // Identity key and signing; the radio may refuse key export and import with "disabled".
    static constexpr int signChunkSize = 128;
    QCoro::Task<PrivateKeyResponse> exportPrivateKey(std::stop_token stop = {});
    QCoro::Task<> importPrivateKey(QByteArray privateKey);
    /** The radio's 64-byte signature over the data, sent in chunks of signChunkSize. */
    QCoro::Task<QByteArray> sign(QByteArray data);
    QCoro::Task<> sendCommandExportPrivateKey();
    QCoro::Task<> sendCommandImportPrivateKey(QByteArray privateKey);
    QCoro::Task<> sendCommandSignStart();
    QCoro::Task<> sendCommandSignData(QByteArray chunk);
    QCoro::Task<> sendCommandSignFinish();

    // Radio configuration
    QCoro::Task<> setRadioParams(qint64 frequencyKhz, qint64 bandwidthHz, int spreadingFactor, int codingRate);
    QCoro::Task<> setTxPower(int power);
    QCoro::Task<> setAdvertName(QString name);
    /** Takes millionths of a degree; callers holding degrees convert with toMillionths. */
    QCoro::Task<> setAdvertLatLon(qint64 latitude, qint64 longitude);
    QCoro::Task<> setOtherParams(OtherParams params);
    QCoro::Task<> setManualAddContacts();
    QCoro::Task<> setAutoAddContacts();
    QCoro::Task<> setMuliAcks(int count);
    QCoro::Task<> setTelemetryModes(TelemetryModeSettings modes);
    QCoro::Task<> setDevicePin(qint64 pin);
    QCoro::Task<CustomVars> getCustomVars(std::stop_token stop = {});
    QCoro::Task<> setCustomVar(QString value, QString name = QStringLiteral("gps"));
    QCoro::Task<> reboot();
    QCoro::Task<> factoryReset();
    /**
     * Degrees as the radio takes positions: floor(degrees × 1,000,000), so -0.0000015 gives -2.
     * RangeError naming the value when it is not finite or its millionths do not fit 32 signed bits.
     */
    static qint64 toMillionths(double degrees);
    /** Parses "name:value,name:value"; a piece without ":" fails the whole text with RangeError. */
    static CustomVars parseCustomVars(const QString &vars);
    QCoro::Task<> sendCommandSetRadioParams(qint64 frequencyKhz, qint64 bandwidthHz, int spreadingFactor, int codingRate);
    QCoro::Task<> sendCommandSetTxPower(int power);
    QCoro::Task<> sendCommandSetAdvertName(QString name);
    QCoro::Task<> sendCommandSetAdvertLatLon(qint64 latitude, qint64 longitude);
    /** The four bytes as given: the operation fills the ones it was not given from the self info. */
    QCoro::Task<> sendCommandSetOtherParams(int manualAddContacts, int telemetryModes, int advertLocationPolicy,
                                            int multiAcks);
    QCoro::Task<> sendCommandSetDevicePin(qint64 pin);
    QCoro::Task<> sendCommandGetCustomVars();
    QCoro::Task<> sendCommandSetCustomVar(QString value, QString name = QStringLiteral("gps"));
    QCoro::Task<> sendCommandReboot();
    QCoro::Task<> sendCommandFactoryReset();

    // Remote nodes (login, status, command line, telemetry, binary requests, paths). Each holds the
    // exchange only until the radio's sent response, then waits for its push matched by the node's
    // 6-byte key prefix or a tag; the remote time-out (the radio's suggested time plus the
    // operation's extra) starts at the sent response. A stop (the asking screen closed) ends any of
    // them at once, also after the sent response, unless the answer is kept: the path discovery's
    // always (the path it finds is stored), a command line's when its caller asks.
    QCoro::Task<LoginSuccessPush> login(QByteArray publicKey, QString password, std::stop_token stop = {});
    QCoro::Task<StatusResponsePush> getStatus(QByteArray publicKey, std::stop_token stop = {});
    /** Fails with RangeError when the status block is shorter than 48 bytes. */
    QCoro::Task<RepeaterStats> getRepeaterStatus(QByteArray publicKey, std::stop_token stop = {});
    /** Fails with RangeError when the status block is shorter than 52 bytes. */
    QCoro::Task<RoomStats> getRoomStatus(QByteArray publicKey, std::stop_token stop = {});
    QCoro::Task<> sendCommandSendLogin(QByteArray publicKey, QString password);
    QCoro::Task<> sendCommandSendStatusReq(QByteArray publicKey);

    /**
     * The command goes out as two hex digits of the next sequence number, "|", the command. Once the
     * radio has taken it, a stop ends the wait unless the answer is kept (a change whose outcome is told).
     */
    static constexpr int cliExtraMillis = 5000;
    QCoro::Task<QString> runCliCommand(QByteArray publicKey, QString command, int extraTimeoutMillis = cliExtraMillis,
                                       std::stop_token stop = {}, OnceTaken onceTaken = OnceTaken::StopEnds);

    QCoro::Task<TelemetryResponsePush> getTelemetry(QByteArray publicKey, std::stop_token stop = {});
    /** The own radio answers at once; the key only recognises its answer. */
    QCoro::Task<TelemetryResponsePush> getSelfTelemetry(QByteArray ownPublicKey, std::stop_token stop = {});
    QCoro::Task<> sendCommandSendTelemetryReq(QByteArray publicKey);
    QCoro::Task<> sendCommandSendTelemetryReqSelf();

    /** The answer's data; matched by the tag the radio gives in its sent response. */
    QCoro::Task<QByteArray> sendBinaryRequest(QByteArray publicKey, QByteArray request, std::stop_token stop = {});
    QCoro::Task<AccessListResponse> getAccessList(QByteArray publicKey, std::stop_token stop = {});
    /** One page of at most neighboursPageSize entries, offset entries into the list sorted by order. */
    static constexpr int neighboursPageSize = 10;
    QCoro::Task<RepeaterNeighboursResponse> getNeighbours(QByteArray publicKey, int offset, int order,
                                                         std::stop_token stop = {});
    QCoro::Task<> sendCommandSendBinaryReq(QByteArray publicKey, QByteArray request);

    /** One hash byte per hop; matched by a random tag sent in the frame. */
    QCoro::Task<TraceDataPush> tracePath(QByteArray path, std::stop_token stop = {});
    QCoro::Task<PathDiscoveryResponsePush> sendDiscoveryRequest(QByteArray publicKey, std::stop_token stop = {});
    QCoro::Task<> sendControlData(QByteArray payload, std::stop_token stop = {});
    /** Answers come as control-data pushes carrying the tag (NodeDiscoverResponse). */
    QCoro::Task<> sendNodeDiscoverRequest(QList<int> advTypes, uint32_t tag, std::stop_token stop = {});
    QCoro::Task<> sendCommandSendTracePath(uint32_t tag, QByteArray path);
    QCoro::Task<> sendCommandSendPathDiscoveryReq(QByteArray publicKey);
    QCoro::Task<> sendCommandSendControlData(QByteArray payload);

protected:
    /** Writes one frame to the link. */
    virtual QCoro::Task<> writeFrame(QByteArray frame) = 0;
    /** The link went down: the held exchange and every queued one fail at once with the error. */
    void failExchanges(std::exception_ptr error);

private:
    // Before the queue: the queue's end still reaches it.
    LateAnswers m_lateAnswers;
    // Messages the radio let go of after their fetch gave up, oldest first; a link going down keeps them.
    QList<NextMessage> m_lateMessages;
    // The fetch (one at a time: it holds the turn) whose answer has not come yet, 0 for none. Its
    // first message frame answers it; a message frame with none waiting was meant for an earlier one.
    int m_fetchWaiting = 0;
    int m_lastFetch = 0;
    void keepLateMessage(int code, BufferReader &reader, const QString &why);

protected:
    ExchangeQueue m_exchanges;

private:
    /**
     * Holds the turn of a command that ended before its answer (stopped, timed out) until the radio
     * has answered a read sent behind it, so that no later command takes that answer (LateAnswers).
     */
    QCoro::Task<> fenceUnanswered(ExchangeTurn turn, int unansweredCode);
    enum class ErrorKind { Text, Companion };
    /** Throws the "Message too long" failure when the text exceeds the limit. */
    static void checkTextLength(const QByteArray &utf8, int limit);
    template <typename T>
    static void failOnError(Reply<T> &reply, ErrorKind errorKind);
    /** One exchange answered by ok; the error response fails it as the kind says. */
    QCoro::Task<> runOkCommand(QByteArray frame, ErrorKind errorKind, std::stop_token stop = {});
    /** One exchange answered by one record under the response code, within the time-out when one is given. */
    template <typename R>
    QCoro::Task<R> runRecordCommand(QByteArray frame, int responseCode, ErrorKind errorKind,
                                    std::optional<std::chrono::milliseconds> timeout = std::nullopt,
                                    QString timeoutLogLine = {}, std::stop_token stop = {});
    QCoro::Task<> runTimedCommand(QByteArray frame, ErrorKind errorKind);
    static NextMessage readMessage(int code, BufferReader &reader);
    void decode(int code, BufferReader &reader, const QByteArray &frame);
};

