#pragma once

#include "in_process_radio.h"

#include "ui/screens/rows_model.h"

#include <QObject>
#include <QStringList>

/** What the path tools' state tests share: node keys, stock nodes, row columns and pushed answers. */
namespace PathTestUtil {
/** A key whose first byte (its hop byte) is `first`, told apart from others of that byte by `tail`. */
inline QByteArray keyOf(quint8 first, char tail) { return char(first) + QByteArray(31, tail); }

/** A node of the mesh that answers traces and path requests. */
inline FakeRadio::RemoteNode nodeOf(quint8 first, char tail, int type = Constants::advTypes.repeater)
{
    FakeRadio::RemoteNode node = FakeRadio::repeaterNode();
    node.publicKey = keyOf(first, tail);
    node.type = type;
    return node;
}

/** One role of every row, in row order. */
inline QStringList column(const RowsModel *rows, const char *role)
{
    QStringList out;
    for (const QVariantMap &row : rows->rows())
        out << row.value(QString::fromLatin1(role)).toString();
    return out;
}

/** The radio's pushes (the held answers released) reach the in-process link. */
inline void deliverPushes(InProcessRadio &fake, QObject *context)
{
    FakeConnection *link = fake.link.get();
    QObject::connect(fake.radio.get(), &FakeRadio::pushed, context, [link](const QByteArray &frame) { link->inject(frame); });
}
} // namespace PathTestUtil
