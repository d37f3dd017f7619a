#pragma once

#include "radio/packets/responses.h"

#include <QByteArray>
#include <QJsonObject>
#include <QString>

#include <optional>
#include <variant>
#include <vector>

/** The channel a kept message belongs to, as the intake found it: its slot then and, what counts, its secret. */
struct KeptChannel {
    qint64 channelIdx = 0;
    QByteArray secret;
    QString name;
    bool operator==(const KeptChannel &) const = default;
};

/**
 * A message the radio handed over (received) or took (sent) whose row its identity's file has not
 * taken yet, with what the intake matched it to and the steps already done: a retry or a replay
 * goes on from the first step not done, so no row is written twice.
 */
struct KeptMessage {
    struct ReceivedDirect {
        ContactMessageRecvResponse message;
        /** The sender's full key, once a contact row was found for the message's prefix. */
        std::optional<QByteArray> contactKey;
        bool operator==(const ReceivedDirect &) const = default;
    };
    struct ReceivedChannel {
        ChannelMessageRecvResponse message;
        /** The channel of the message's slot when it was fetched. */
        std::optional<KeptChannel> channel;
        bool operator==(const ReceivedChannel &) const = default;
    };
    struct SentDirect {
        QByteArray contactKey;
        qint64 senderTimestamp = 0;
        QString text;
        /** 0 plain, 1 a remote command. */
        qint64 txtType = 0;
        qint64 attempt = 0;
        std::optional<qint64> maxAttempts;
        /** Every attempt's code, oldest first: a confirmation of any of them delivers the text. */
        /** A vector: Qt 6.4's QList<qint64> == hands memcmp a null pointer for two empty lists. */
        std::vector<qint64> expectedAckCodes;
        qint64 sendResult = 0;
        bool confirmed = false;
        /** The send's attempts still run; once they have ended an unconfirmed text is stored as failed. */
        bool sending = true;
        /** When the radio took the first attempt, local Unix ms: the row's time (0: the time of its insert). */
        qint64 acceptedAt = 0;
        bool operator==(const SentDirect &) const = default;
    };
    struct SentChannel {
        KeptChannel channel;
        qint64 senderTimestamp = 0;
        QString text;
        /** When the radio took it, local Unix ms: the row's time (0: the time of its insert). */
        qint64 acceptedAt = 0;
        bool operator==(const SentChannel &) const = default;
    };

    /** The database name of the identity it belongs to (the own public key in hex). */
    QString identity;
    std::variant<ReceivedDirect, ReceivedChannel, SentDirect, SentChannel> message;
    /** A received message that is notified once stored (fetched by a drain after the start-up's). */
    bool shouldNotify = false;
    bool inserted = false;
    /** The contact's or channel's last-message time is written. */
    bool touched = false;

    bool isReceived() const { return message.index() < 2; }
    bool operator==(const KeptMessage &) const = default;

    /** The journal's form; FormatError for an object that is not one. */
    QJsonObject toJson() const;
    static KeptMessage fromJson(const QJsonObject &object);
};
