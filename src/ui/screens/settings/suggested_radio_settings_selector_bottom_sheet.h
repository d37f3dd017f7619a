#pragma once

#include "radio/utils/task_util.h"
#include "store/api/response/v1/config/suggested_radio_settings/suggested_radio_setting.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QQmlEngine>
#include <QString>
#include <QVariantList>

#include <functional>
#include <optional>
#include <variant>

/** A preset's radio values as a radio takes them, once its texts passed the lists' checks. */
struct CheckedRadioPreset {
    QString frequency;   // MHz, as the preset wrote it
    double bandwidth = 0;   // kHz, one of the list's
    int spreadingFactor = 0;
    int codingRate = 0;
};

/**
 * The picker of the server's suggested radio settings, a screen pushed on the stack. It changes
 * nothing on the radio: a tapped entry goes to the opener's callback after the screen has closed.
 */
class SuggestedRadioSettingsSelectorBottomSheet
{
public:
    SuggestedRadioSettingsSelectorBottomSheet() = delete;
    using OnSelected = std::function<void(const SuggestedRadioSetting &)>;

    static QString routeName();
    /** Completes when the screen closes, however it closes. */
    static QCoro::Task<> open(QString title, OnSelected onSelected);
    /** Opens it as the radio forms do: a chosen entry goes to the owner's applyPreset while the owner lives. */
    template<typename Owner>
    static QCoro::Task<> openFor(Owner *owner)
    {
        QPointer<Owner> alive(owner);
        OnSelected onSelected = [alive](const SuggestedRadioSetting &entry) {
            if (alive)
                detachTask(alive->applyPreset(entry), QStringLiteral("the chosen preset"));
        };
        return open(QStringLiteral("Select Radio Settings"), std::move(onSelected));
    }

    /**
     * The preset's values when its bandwidth, spreading factor and coding rate are in the radio's
     * lists; otherwise the message naming the first that is not. The frequency text is not checked.
     */
    static std::variant<CheckedRadioPreset, QString> checkPreset(const SuggestedRadioSetting &entry);
    /** checkPreset, showing its message when a value is refused. */
    static QCoro::Task<std::optional<CheckedRadioPreset>> checkOrComplain(SuggestedRadioSetting entry);
    /** What an opener shows once a preset has filled its inputs: they are saved only by the check mark. */
    static QCoro::Task<> showSaveHint();
};

class SuggestedRadioSettingsSelectorBottomSheetState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    /** The opener's title and callback, parked by SuggestedRadioSettingsSelectorBottomSheet::open. */
    Q_PROPERTY(int requestTicket READ requestTicket WRITE setRequestTicket NOTIFY changed)
    Q_PROPERTY(QString title READ title NOTIFY changed)
    Q_PROPERTY(bool isLoading READ isLoading NOTIFY changed)
    Q_PROPERTY(bool hasInfoMessage READ hasInfoMessage NOTIFY changed)
    Q_PROPERTY(QString infoMessage READ infoMessageText NOTIFY changed)
    Q_PROPERTY(QString searchQuery READ searchQuery WRITE setSearchQuery NOTIFY changed)
    /** The shown rows: {title, description, index} with the index into every stored entry. */
    Q_PROPERTY(QVariantList shownEntries READ shownEntries NOTIFY changed)
    Q_PROPERTY(int entryCount READ entryCount NOTIFY changed)

public:
    explicit SuggestedRadioSettingsSelectorBottomSheetState(QObject *parent = nullptr);
    SuggestedRadioSettingsSelectorBottomSheetState(QString title, SuggestedRadioSettingsSelectorBottomSheet::OnSelected onSelected,
                                                  QObject *parent = nullptr);

    int requestTicket() const { return m_ticket; }
    /** Takes the opener's request and starts reading the entries. */
    void setRequestTicket(int ticket);

    QString title() const { return m_title; }
    bool isLoading() const { return m_isLoading; }
    bool hasInfoMessage() const { return m_infoMessage.has_value(); }
    QString infoMessageText() const { return m_infoMessage.value_or(QString()); }
    const QList<SuggestedRadioSetting> &entries() const { return m_entries; }
    QString searchQuery() const { return m_searchQuery; }
    void setSearchQuery(const QString &query);
    QVariantList shownEntries() const;
    int entryCount() const { return int(m_entries.size()); }

    /** An empty query keeps every entry; otherwise title or description holds it, ignoring case. */
    static bool matches(const SuggestedRadioSetting &entry, const QString &query);

    /** The stored entries at once, then the server's configuration, then what is stored after it. */
    QCoro::Task<> reload();
    QCoro::Task<> loadPreferences();
    Q_INVOKABLE void reloadPressed();
    /** Closes the screen, then hands the entry to the opener. */
    Q_INVOKABLE void select(int index);

Q_SIGNALS:
    void changed();
    /** A reload that the view waits for (the pull) has ended. */
    void reloaded();

private:
    int m_ticket = 0;
    QString m_title;
    SuggestedRadioSettingsSelectorBottomSheet::OnSelected m_onSelected;
    bool m_isLoading = false;
    std::optional<QString> m_infoMessage;
    QList<SuggestedRadioSetting> m_entries;
    QString m_searchQuery;
};
