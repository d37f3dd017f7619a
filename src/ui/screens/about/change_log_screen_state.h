#pragma once

#include <QCoro/QCoroTask>
#include <QObject>
#include <QQmlEngine>
#include <QString>
#include <QVariant>

#include <functional>
#include <optional>

/** Opens the change log screen. */
class ChangeLogScreen
{
public:
    ChangeLogScreen() = delete;
    static QString routeName();
    static QCoro::Task<std::optional<QVariant>> open();
};

/** The shipped change log as markdown, without the lines that hold web links. */
class ChangeLogScreenState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString changeLog READ changeLog NOTIFY changeLogChanged)
    Q_PROPERTY(QString changeLogHtml READ changeLogHtml NOTIFY changeLogChanged)

public:
    /** Reads an asset as text, or gives none when it cannot be read. */
    using AssetReader = std::function<std::optional<QString>(const QString &name)>;

    explicit ChangeLogScreenState(QObject *parent = nullptr) : QObject(parent) {}

    QString changeLog() const { return m_changeLog; }
    QString changeLogHtml() const { return m_changeLogHtml; }

    /** Every line that holds "https://" anywhere is dropped whole; the rest are joined with "\n". */
    static QString withoutWebLinks(const QString &text);
    /**
     * The markdown as rich text for the view: second-level headings at 18 px bold, paragraphs and
     * list items at 14 px, other elements as the renderer draws them; images are left out, so
     * nothing is fetched while drawing.
     */
    static QString renderMarkdown(const QString &markdown);
    /** The application's assets from its resources. */
    static std::optional<QString> readBundledAsset(const QString &name);
    /** Replaces the asset reader (tests); an empty one puts the resources back. */
    static void setAssetReader(AssetReader reader);

    Q_INVOKABLE void loadChangeLog();

Q_SIGNALS:
    void changeLogChanged();

private:
    QString m_changeLog;
    QString m_changeLogHtml;
};
