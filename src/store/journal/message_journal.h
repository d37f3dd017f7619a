#pragma once

#include "store/journal/kept_message.h"

#include <QList>
#include <QSet>
#include <QString>

/**
 * One identity's journal of kept messages: a file of its own in the application's data folder,
 * outside the database file and readable only by its owner, so what the radio handed over or took
 * outlives a file that cannot be written and the end of the process. A line is one JSON object: an
 * entry's state ({"n": number, "kept": {...}}; the last line of a number wins) or its end
 * ({"n": number, "done": true}). Each state is on disk before the call that wrote it returns.
 * Used on the main loop only.
 */
class MessageJournal
{
public:
    struct Entry {
        quint64 number = 0;
        KeptMessage kept;
    };

    /** The data folder the journals live in; empty when there is none. */
    static QString directory();
    /** "kept_messages_" + identity + ".jsonl" in the data folder; empty for a name that is no identity. */
    static QString filePath(const QString &identity);
    /** A journal's name (or the name of the copy a rewrite makes) of any identity. */
    static bool isJournalFileName(const QString &name);

    explicit MessageJournal(QString identity);

    const QString &path() const { return m_path; }
    /** One more than the highest number the file held or this object wrote. */
    quint64 nextNumber() const { return m_next; }

    /**
     * The entries the file holds, by number; a line that cannot be read (a last line cut by the end of
     * the process) is left out and logged, and the file is written again without it and without
     * ended entries. None without a file. StoreError when the file is there but cannot be read.
     */
    QList<Entry> read();
    /** Writes the entry's state; on disk once it returns. StoreError when it cannot be (the file holds what it held). */
    void write(quint64 number, const KeptMessage &kept);
    /** The entry is stored in its file: ended in the journal; the journal goes with its last entry. */
    void remove(quint64 number);

private:
    /** True when it made the file. */
    bool append(const QByteArray &line);
    void rewrite(const QList<Entry> &entries);

    QString m_identity;
    QString m_path;
    quint64 m_next = 1;
    // The numbers whose last line is a state; known only once the file was read (or never existed).
    QSet<quint64> m_open;
    bool m_known = false;
    // A write cut short that could not be taken back: the next line starts on a line of its own.
    bool m_lineOpen = false;
};
