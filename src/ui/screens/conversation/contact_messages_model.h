#pragma once

#include "message_list_model.h"

#include "store/database/contact_message_tables.h"
#include "store/database/contact_tables.h"

#include <QQmlEngine>

#include <optional>

/** The direct conversation's messages with each bubble's texts, colours and room-post author. */
class ContactMessagesModel : public MessageListModel<ContactMessage>
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the conversation's state")
    // Said again here: QML's type tools do not see through the template base.
    Q_PROPERTY(bool loaded READ loaded NOTIFY loadedChanged)

public:
    enum Role {
        TextRole = FirstOwnRole,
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
        CanRetryRole,
    };

    explicit ContactMessagesModel(QObject *parent = nullptr);

    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    /** The contacts that name room-post authors. */
    void setContacts(const QList<Contact> &contacts);

private:
    QList<Contact> m_contacts;
};
