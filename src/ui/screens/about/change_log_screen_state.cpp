/*
 * Opens the change log view and prepares the text it shows. A load takes the asset from the
 * installed reader, or from the application's resources when none is installed, filters it,
 * renders the filtered text to HTML and then emits one signal for both properties. The installed
 * reader is shared by the whole process, so it must be set before the load that should use it.
 * Filtering and rendering are static and keep no state.
 */
#include "ui/screens/about/change_log_screen_state.h"

#include "services/resources.h"
#include "ui/host/navigation_host.h"
#include "ui/screens/screen_util.h"

#include <QFile>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

QString ChangeLogScreen::routeName() { return NavigationHost::routeFor(QStringLiteral("ChangeLogScreen")); }

QCoro::Task<std::optional<QVariant>> ChangeLogScreen::open()
{
    const QUrl view(ScreenUtil::viewUrl(QStringLiteral("ChangeLogScreen")));
    return NavigationHost::instance()->push(view, {}, routeName());
}

QString ChangeLogScreenState::withoutWebLinks(const QString &text)
{
    QStringList kept;
    for (const QString &line : text.split(QLatin1Char('\n')))
        if (!line.contains(QLatin1String("https://")))
            kept.append(line);
    return kept.join(QLatin1Char('\n'));
}

QString ChangeLogScreenState::renderMarkdown(const QString &markdown)
{
    QTextDocument document;
    // The view's own text size, so that the elements left in the renderer's style scale from it.
    QFont base = document.defaultFont();
    base.setPixelSize(14);
    document.setDefaultFont(base);
    document.setMarkdown(markdown, QTextDocument::MarkdownDialectGitHub);
    // Images go first, from the end, so the positions of those before stay valid.
    QList<std::pair<int, int>> images;
    // Positions are collected before anything is removed, because an edit here would change the
    // fragments the iterator is walking over.
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next())
        for (auto it = block.begin(); !it.atEnd(); ++it)
            if (it.fragment().charFormat().isImageFormat())
                images.append({it.fragment().position(), it.fragment().length()});
    for (auto image = images.crbegin(); image != images.crend(); ++image) {
        QTextCursor cursor(&document);
        cursor.setPosition(image->first);
        cursor.setPosition(image->first + image->second, QTextCursor::KeepAnchor);
        cursor.removeSelectedText();
    }
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        // Level 0 is a block that is no heading, such as a paragraph or list item. Levels 1 and 3
        // to 6 keep the renderer's sizes.
        const int level = block.blockFormat().headingLevel();
        if (level != 0 && level != 2)
            continue;
        // The heading's relative size would win over a size of its own, so it goes.
        QList<std::pair<QTextFragment, QTextCharFormat>> styled;
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            // Starting from the fragment's own format keeps its links, italics and bold; the
            // changes are applied after the walk, since they may merge or split fragments.
            QTextCharFormat format = it.fragment().charFormat();
            format.clearProperty(QTextFormat::FontSizeAdjustment);
            format.setProperty(QTextFormat::FontPixelSize, level == 2 ? 18 : 14);
            if (level == 2)
                format.setFontWeight(QFont::Bold);
            styled.append({it.fragment(), format});
        }
        for (const auto &[fragment, format] : std::as_const(styled)) {
            QTextCursor cursor(&document);
            cursor.setPosition(fragment.position());
            cursor.setPosition(fragment.position() + fragment.length(), QTextCursor::KeepAnchor);
            // This replaces the whole format. Merging would leave the cleared size adjustment in
            // place.
            cursor.setCharFormat(format);
        }
    }
    return document.toHtml();
}

namespace {
ChangeLogScreenState::AssetReader &installedReader()
{
    static ChangeLogScreenState::AssetReader reader;
    return reader;
}
} // namespace

std::optional<QString> ChangeLogScreenState::readBundledAsset(const QString &name)
{
    QFile file(QStringLiteral(":/") + name);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return QString::fromUtf8(file.readAll());
}

void ChangeLogScreenState::setAssetReader(AssetReader reader) { installedReader() = std::move(reader); }

void ChangeLogScreenState::loadChangeLog()
{
    // The conditional yields a copy, whose life the reference extends, so replacing the installed
    // reader during the call does not affect this load.
    const AssetReader &reader = installedReader() ? installedReader() : AssetReader(readBundledAsset);
    const std::optional<QString> text = reader(QString::fromLatin1(R::assets.changeLog));
    // An unreadable asset leaves the earlier text in place and emits nothing.
    if (!text)
        return;
    m_changeLog = withoutWebLinks(*text);
    // An empty document still renders to an HTML skeleton, so empty text is kept as an empty
    // string.
    m_changeLogHtml = m_changeLog.isEmpty() ? QString() : renderMarkdown(m_changeLog);
    Q_EMIT changeLogChanged();
}
