#include "ui/map/map_marker_util.h"

#include "ui/widgets/one_line.h"

#include <QTextLayout>
#include <QGuiApplication>

#include <algorithm>

QFont MapMarkerUtil::textStyle(int pixelSize, QFont::Weight weight)
{
    QFont font = QGuiApplication::font();
    font.setPixelSize(pixelSize);
    font.setWeight(weight);
    return font;
}

QSizeF MapMarkerUtil::measureText(const QString &text, const QFont &style)
{
    // Laid out as a Text item lays out its line, so the size is the drawn one.
    QTextLayout layout(text, style);
    QTextOption option;
    option.setTextDirection(Qt::LeftToRight);
    option.setWrapMode(QTextOption::NoWrap);
    layout.setTextOption(option);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    line.setLineWidth(1e6);
    layout.endLayout();
    return {line.naturalTextWidth(), line.height()};
}

QString MapMarkerUtil::labelText(const QString &name, const QString &trailingText)
{
    // Measured and drawn as one line, so a name's line break must not add a second.
    const QString line = OneLine::of(name);
    return trailingText.isEmpty() ? line : line + QStringLiteral(" \u2022 ") + trailingText;
}

QVariantMap MapMarkerUtil::contactMarkerGeometry(const QString &name, const QString &trailingText, bool showLabel)
{
    const QString label = labelText(name, trailingText);
    double width = avatarSize, height = avatarSize;
    if (showLabel) {
        const QSizeF text = measureText(label, textStyle(labelPixelSize, QFont::Bold));
        width = std::max(avatarSize, text.width() + 20);
        // The avatar, a gap of 2, margins of 2.5 above and below the text, and 10 more.
        height = text.height() + 57;
    }
    return {{QStringLiteral("width"), width},
            {QStringLiteral("height"), height},
            {QStringLiteral("alignX"), 0.0},
            {QStringLiteral("alignY"), 1 - avatarSize / height},
            {QStringLiteral("label"), label}};
}

double MapMarkerUtil::snrMarkerWidth(const QString &text)
{
    return measureTextWidth(text, textStyle(snrPixelSize, QFont::Normal)) + 20;
}
