#pragma once

#include "store/database/contact_tables.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QQmlEngine>
#include <QVariantList>

#include <functional>
#include <optional>

/** Opens the editor of the route direct messages take to a contact. */
class SetContactPathScreen
{
public:
    SetContactPathScreen() = delete;
    static QString routeName();
    static QCoro::Task<std::optional<QVariant>> open(Contact contact);

    /** Shows the stored repeaters that a hop byte may stand for (the known-repeaters sheet). */
    using KnownRepeatersOpener = std::function<void(const QList<Contact> &candidates)>;
    /** Where a hop row's tap goes instead of the sheet (tests); an empty one restores the sheet. */
    static void setKnownRepeatersOpener(KnownRepeatersOpener opener);
    static void openKnownRepeaters(const QList<Contact> &candidates);

    /** The hops of a path text: commas anywhere are ignored; FormatError for text that is not hex. */
    static QByteArray decodePath(const QString &text);
    /** The text with each contact's first key byte appended, comma-separated. */
    static QString withRepeaters(QString text, const QList<Contact> &contacts);
    /** The repeater picker (repeaters and room servers, repeaters shown at first); the choice goes to `chosen`. */
    static void pickRepeaters(std::function<void(const QList<Contact> &)> chosen);
    /** Hops as two-digit lower-case hex joined by ",". */
    static QString pathText(const QByteArray &hops);
    /** "1 known repeater", otherwise "n known repeaters" (0 too). */
    static QString knownRepeatersText(qsizetype count);
};

/**
 * The path editor: the text, the hop rows rebuilt from it (only the latest rebuild is kept), adding
 * repeaters through the selector and the save, which writes the contact as it is stored when the
 * save runs (the opening row only when none is stored) so that nothing that arrived meanwhile is
 * undone on the radio.
 */
class SetContactPathScreenState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(int rowTicket READ rowTicket WRITE setRowTicket NOTIFY contactChanged)
    Q_PROPERTY(QString displayName READ displayName NOTIFY contactChanged)
    Q_PROPERTY(QString pathText READ pathText WRITE setPathText NOTIFY pathTextChanged)
    Q_PROPERTY(QVariantList hops READ hops NOTIFY hopsChanged)
    Q_PROPERTY(bool isSaving READ isSaving NOTIFY isSavingChanged)

public:
    explicit SetContactPathScreenState(QObject *parent = nullptr);

    int rowTicket() const { return m_ticket; }
    void setRowTicket(int ticket);
    /** The row as opened; fills the field from its out path. */
    void setContact(const Contact &contact);
    QString displayName() const;

    QString pathText() const { return m_pathText; }
    void setPathText(const QString &text);
    /** One entry per hop: index, hop hex, title, subtitle. */
    QVariantList hops() const;
    const QList<QList<Contact>> &candidates() const { return m_candidates; }
    bool isSaving() const { return m_isSaving; }

    Q_INVOKABLE void removeHop(int index);
    /** Appends each contact's first key byte, in the order given. */
    void appendRepeaters(const QList<Contact> &contacts);
    Q_INVOKABLE void addPressed();
    Q_INVOKABLE void hopPressed(int index);

    QCoro::Task<> save();
    Q_INVOKABLE void savePressed();

Q_SIGNALS:
    void contactChanged();
    void pathTextChanged();
    void hopsChanged();
    void isSavingChanged();

private:
    QCoro::Task<> rebuild(QString text, quint64 generation);
    void setIsSaving(bool saving);

    int m_ticket = 0;
    std::optional<Contact> m_contact;
    QString m_pathText;
    QByteArray m_hopBytes;
    QList<QList<Contact>> m_candidates;
    quint64 m_generation = 0;
    bool m_isSaving = false;
};
