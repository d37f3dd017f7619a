#pragma once

#include "store/database/contact_message_tables.h"
#include "store/database/contact_tables.h"

#include <QAbstractListModel>
#include <QQmlEngine>

#include <optional>

/**
 * The shown messages of one conversation, newest first (row 0 sits at the bottom), with each row's
 * dividers and bubble texts. A new list is merged by message id: rows that stay keep their
 * delegates, and only changed rows and their neighbours' dividers are announced.
 */
class ContactMessagesModel : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the conversation's state")

public:
    enum Role {
        MessageIdRole = Qt::UserRole + 1,
        IsOutgoingRole,
        TextRole,
        StatusKindRole,
        StatusTextRole,
        StatusColourRole,
        BubbleColourRole,
        IsRoomPostRole,
        AuthorKnownRole,
        AuthorNameRole,
        AuthorColourRole,
        AuthorKeyHexRole,
        BottomTextRole,
        DetailTextRole,
        ShowDateDividerRole,
        DateTextRole,
        ShowNewMessagesDividerRole,
        CanRetryRole,
    };

    explicit ContactMessagesModel(QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    const QList<ContactMessage> &rows() const { return m_rows; }
    std::optional<ContactMessage> messageById(qint64 id) const;

    /** Messages from this key (lower-case hex) are the user's own. */
    void setOwnKeyHex(const QString &ownKeyHex) { m_ownKeyHex = ownKeyHex; }
    void setOldestUnreadMessageId(std::optional<qint64> id);
    /** The contacts that name room-post authors. */
    void setContacts(const QList<Contact> &contacts);
    /** Replaces the rows by a list ordered newest id first. */
    void setRows(const QList<ContactMessage> &rows);

private:
    bool isOutgoing(const ContactMessage &message) const { return message.from == m_ownKeyHex; }
    bool dateDividerAt(int row) const;
    void announce(int first, int last, const QList<int> &roles = {});

    QList<ContactMessage> m_rows;
    QList<bool> m_dateDividers;
    QList<Contact> m_contacts;
    QString m_ownKeyHex;
    std::optional<qint64> m_oldestUnreadId;
};
