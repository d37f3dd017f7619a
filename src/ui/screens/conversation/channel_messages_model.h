#pragma once

#include "message_list_model.h"

#include "radio/packets/self_info_response.h"
#include "store/database/channel_tables.h"

#include <QQmlEngine>

#include <optional>

/** A channel conversation's messages with each bubble's sender, text, mention, repeats and time line. */
class ChannelMessagesModel : public MessageListModel<ChannelMessage>
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the channel conversation's state")
    // Said again here: QML's type tools do not see through the template base.
    Q_PROPERTY(bool loaded READ loaded NOTIFY loadedChanged)

public:
    enum Role {
        TextRole = FirstOwnRole,
        SenderNameRole,
        SenderColourRole,
        BubbleColourRole,
        MentionsSelfRole,
        RepeatTextRole,
        RepeatHeardRole,
        BottomTextRole,
        DetailTextRole,
        CanSendAgainRole,
    };

    explicit ChannelMessagesModel(QObject *parent = nullptr);

    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    /** Whose name a mention must hold; none: nothing is a mention. */
    void setSelfInfo(std::optional<SelfInfoResponse> self);
    void setShowHops(bool showHops);
    /** The sender names of the received rows, once each, ordered by their lower-case forms. */
    /** The loaded received rows' sender names and `more`, once each, by their lower-case forms. */
    QStringList uniqueSenderNames(const QStringList &more = {}) const;

private:
    std::optional<SelfInfoResponse> m_self;
    bool m_showHops = false;
};
