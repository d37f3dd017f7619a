#pragma once

#include "store/database/channel_tables.h"
#include "store/database/contact_tables.h"
#include "store/journal/kept_message.h"

#include <QCoro/QCoroTask>
#include <QList>

#include <functional>
#include <memory>
#include <optional>

class Database;

/**
 * The store steps of one message the radio handed over or took, in its identity's file: the sender's
 * or channel's row, the duplicate check, the insert and the last-message time. Each step runs once:
 * a step done is marked in the kept message, so after a failure the next try goes on from the first
 * step not done. Nothing here catches a store failure.
 */
namespace MessageIntake {

/** Rows the caller has read already (the home screen's lists), looked at before the file. */
struct KnownRows {
    QList<Contact> contacts;
    QList<Channel> channels;
};

/** The rows the steps found, for the notification, and the file they were found in. */
struct Found {
    std::weak_ptr<Database> database;
    std::optional<Contact> contact;
    std::optional<Channel> channel;
    /** The new row of an own text. */
    std::optional<qint64> rowId;
    /** Told as soon as an own text's row is in, before its later steps: a view shows that row from then on. */
    std::function<void()> rowIn;
};

enum class Outcome {
    stored,
    /** Nothing to store: an unknown sender or channel, a blocked sender, or its row is there already. */
    dropped,
    /** Its sender's or channel's row is not in the file before the file's contact and channel sync. */
    waits,
};

struct Context {
    KnownRows rows;
    /** The file's contact and channel syncs have run: a sender found nowhere is unknown. */
    bool listsSynced = true;
    /** Kept by an earlier run, which may have ended after its own row went in: looked for before it is stored. */
    bool replayed = false;
};

QCoro::Task<Outcome> store(KeptMessage &kept, std::shared_ptr<Database> database, Context context, Found &found);

/** After a received message is stored: its notification when it should have one, and a direct sender's re-sync. */
QCoro::Task<> afterStored(KeptMessage kept, Found found);

} // namespace MessageIntake
