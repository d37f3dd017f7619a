#pragma once

#include "services/resources.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QQmlEngine>
#include <QString>
#include <QVariant>

#include <optional>

/** Opens the about screen; it closes with nothing. */
class AboutScreen
{
public:
    AboutScreen() = delete;
    static QString routeName();
    static QCoro::Task<std::optional<QVariant>> open();
};

/**
 * The version, the credits, the change log and the project's links. Ten taps on the icon open the
 * developer-mode code (or say it is on); a long press turns it off.
 */
class AboutScreenState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString versionLine READ versionLine NOTIFY changed)
    Q_PROPERTY(int tapCount READ tapCount NOTIFY changed)
    Q_PROPERTY(QVariantList items READ items NOTIFY changed)

public:
    static constexpr int tapsToOpen = 10;
    static constexpr const char *notConfigured = "Not configured";

    explicit AboutScreenState(QObject *parent = nullptr);

    /** "Quorvane v" and the version once read. */
    QString versionLine() const;
    int tapCount() const { return m_tapCount; }
    /**
     * The cards and headings in order, each a map: "kind" ("card" or "heading"), "iconName", "title",
     * "subtitle" and "configured".
     */
    QVariantList items() const { return m_items; }
    /** The address a card opens, or none when its setting holds no http or https URL. */
    std::optional<QUrl> addressOf(int index) const;

    /** Reads the version through the service registry; "unknown" when the platform gives none. */
    Q_INVOKABLE void loadAppInfo();
    QCoro::Task<> iconTapped();
    QCoro::Task<> iconLongPressed();
    QCoro::Task<> openItem(int index);
    Q_INVOKABLE void tap();
    Q_INVOKABLE void longPress();
    Q_INVOKABLE void itemPressed(int index);
    Q_INVOKABLE void viewChangeLogPressed();

Q_SIGNALS:
    void changed();

private:
    struct Item {
        QString iconName;
        QString title;
        std::optional<R::Links::Setting> link;
        /** Shown in place of the address (the video channel's handle). */
        std::optional<QString> fixedSubtitle;
    };
    static QList<Item> layout();
    void buildItems();

    int m_tapCount = 0;
    std::optional<QString> m_version;
    QList<Item> m_layout;
    QVariantList m_items;
};
