/*
 * Gives the application a text font without the characters that Unicode shows as emoji by default,
 * so that Qt takes those from a colour emoji font instead. install passes the raw tables of the
 * regular and bold fonts to withoutCharacters, which decodes the character map, filters it and
 * packs the tables into a new font in memory. The glyphs stay in the copy; only the mapping that
 * leads to them is removed. install then registers the copies and sets the new family with the
 * emoji family behind it, so the QGuiApplication must already exist.
 */
#include "ui/app_fonts.h"

#include <QFontDatabase>
#include <QGuiApplication>
#include <QRawFont>
#include <QRegularExpression>
#include <QSet>
#include <QtEndian>

#include <algorithm>
#include <array>
#include <numeric>
#include <vector>

namespace {

// Font data is big-endian. A number that does not lie wholly inside the data reads as 0, so a
// cut-off table shows up as zero counts or missing glyphs: with 5 bytes, position 4 gives 0.
quint16 u16(const QByteArray &data, qsizetype at)
{
    return at + 2 <= data.size() ? qFromBigEndian<quint16>(data.constData() + at) : 0;
}
quint32 u32(const QByteArray &data, qsizetype at)
{
    return at + 4 <= data.size() ? qFromBigEndian<quint32>(data.constData() + at) : 0;
}
void put16(QByteArray &out, quint16 value)
{
    char bytes[2];
    qToBigEndian(value, bytes);
    out.append(bytes, 2);
}
void put32(QByteArray &out, quint32 value)
{
    char bytes[4];
    qToBigEndian(value, bytes);
    out.append(bytes, 4);
}

// Character and glyph, sorted by character.
using CharacterMap = std::vector<std::pair<char32_t, quint32>>;

void readFormat4(const QByteArray &cmap, qsizetype at, CharacterMap &map)
{
    // The table stores twice the number of segments. Four parallel arrays follow, with two bytes
    // of padding after the first, hence the extra 2 in starts.
    const int segments = u16(cmap, at + 6) / 2;
    const qsizetype ends = at + 14;
    const qsizetype starts = ends + 2 * segments + 2;
    const qsizetype deltas = starts + 2 * segments;
    const qsizetype rangeOffsets = deltas + 2 * segments;
    for (int s = 0; s < segments; ++s) {
        const quint16 end = u16(cmap, ends + 2 * s);
        const quint16 start = u16(cmap, starts + 2 * s);
        const quint16 delta = u16(cmap, deltas + 2 * s);
        const quint16 rangeOffset = u16(cmap, rangeOffsets + 2 * s);
        // c is wider than 16 bits so that it cannot wrap to 0 when a segment ends at 0xFFFF. That
        // value closes the table and is no character.
        for (quint32 c = start; c <= end && c != 0xFFFF; ++c) {
            quint16 glyph = 0;
            if (rangeOffset == 0) {
                // The sum is meant to wrap at 16 bits: character 0x41 with delta 0xFFE3 gives
                // 0x10024, cut to glyph 0x24.
                glyph = quint16(c + delta);
            } else {
                // The range offset counts from its own place in the array, which is why that place
                // is part of the sum. A glyph of 0 means missing and must not have the delta
                // added.
                glyph = u16(cmap, rangeOffsets + 2 * s + rangeOffset + 2 * (c - start));
                if (glyph != 0)
                    glyph = quint16(glyph + delta);
            }
            if (glyph != 0)
                map.emplace_back(char32_t(c), glyph);
        }
    }
}

void readFormat12(const QByteArray &cmap, qsizetype at, CharacterMap &map)
{
    const quint32 groups = u32(cmap, at + 12);
    for (quint32 g = 0; g < groups; ++g) {
        const qsizetype group = at + 16 + 12 * qsizetype(g);
        const quint32 start = u32(cmap, group);
        // The cap at the last Unicode character bounds the loop and keeps c from wrapping. A group
        // of 0x41 to 0x5A starting at glyph 36 maps 0x43 to 38.
        const quint32 end = qMin(u32(cmap, group + 4), quint32(0x10FFFF));
        const quint32 glyph = u32(cmap, group + 8);
        for (quint32 c = start; c <= end; ++c)
            map.emplace_back(char32_t(c), glyph + (c - start));
    }
}

/** Every Unicode mapping of the font's character map: its full-repertoire subtable, else its BMP one. */
CharacterMap readCharacterMap(const QByteArray &cmap)
{
    CharacterMap map;
    const int tables = u16(cmap, 2);
    // All subtables are tried for format 12 before any for format 4, since format 4 cannot hold
    // characters above 0xFFFF. The first one that yields a mapping ends the search.
    for (const int wanted : {12, 4}) {
        for (int t = 0; t < tables && map.empty(); ++t) {
            const quint16 platform = u16(cmap, 4 + 8 * t);
            const quint16 encoding = u16(cmap, 6 + 8 * t);
            const bool unicode = platform == 0 || (platform == 3 && (encoding == 1 || encoding == 10));
            const qsizetype at = u32(cmap, 8 + 8 * t);
            if (unicode && u16(cmap, at) == wanted)
                (wanted == 12 ? readFormat12 : readFormat4)(cmap, at, map);
        }
    }
    // writeCharacterMap needs ascending characters. Pairs sort by glyph second, so a character
    // listed twice keeps its lowest glyph.
    std::sort(map.begin(), map.end());
    map.erase(std::unique(map.begin(), map.end(), [](const auto &a, const auto &b) { return a.first == b.first; }),
              map.end());
    return map;
}

/** A character map of one Windows full-repertoire subtable (format 12). */
QByteArray writeCharacterMap(const CharacterMap &map)
{
    // Each group holds the first character, the last character and the first one's glyph. It grows
    // only while characters and glyphs both advance by one: 0x41, 0x42 and 0x44 with glyphs 36, 37
    // and 39 give (0x41, 0x42, 36) and (0x44, 0x44, 39).
    QList<std::array<quint32, 3>> groups;
    for (const auto &[character, glyph] : map) {
        if (!groups.isEmpty() && groups.last()[1] + 1 == character &&
            groups.last()[2] + (groups.last()[1] - groups.last()[0]) + 1 == glyph)
            groups.last()[1] = character;
        else
            groups.append({quint32(character), quint32(character), glyph});
    }
    QByteArray out;
    put16(out, 0);
    put16(out, 1);
    put16(out, 3);
    put16(out, 10);
    // The subtable starts at byte 12, after 4 bytes of header and one record of 8. Its own length
    // is 16 bytes plus 12 per group, so two groups make 40.
    put32(out, 12);
    put16(out, 12);
    put16(out, 0);
    put32(out, quint32(16 + 12 * groups.size()));
    put32(out, 0);
    put32(out, quint32(groups.size()));
    for (const auto &group : std::as_const(groups)) {
        put32(out, group[0]);
        put32(out, group[1]);
        put32(out, group[2]);
    }
    return out;
}

/** The style name (name 2) of a name table, "Regular" when it has none that can be read. */
QString styleName(const QByteArray &name)
{
    const int count = u16(name, 2);
    const qsizetype strings = u16(name, 4);
    for (int r = 0; r < count; ++r) {
        const qsizetype record = 6 + 12 * r;
        // Only Windows records are read, because their text is UTF-16 as the loop below expects.
        // The first one with text wins, whatever its language.
        if (u16(name, record) != 3 || u16(name, record + 6) != 2)
            continue;
        const qsizetype length = u16(name, record + 8);
        const qsizetype at = strings + u16(name, record + 10);
        if (at + length > name.size())
            break;
        QString text;
        for (qsizetype i = 0; i + 1 < length; i += 2)
            text += QChar(u16(name, at + i));
        if (!text.isEmpty())
            return text;
    }
    return QStringLiteral("Regular");
}

/** A name table that names the family, its style, the full name and the PostScript name. */
QByteArray writeNames(const QString &family, const QString &style)
{
    QString postScript = family + u'-' + style;
    // PostScript names may not contain spaces.
    postScript.remove(u' ');
    const QList<std::pair<quint16, QString>> names = {
        {1, family}, {2, style}, {4, family + u' ' + style}, {6, postScript}};
    QByteArray strings;
    QByteArray out;
    put16(out, 0);
    put16(out, quint16(names.size()));
    // Where the texts begin: four records give 6 + 48 = 54. Lengths and offsets count bytes, so
    // each UTF-16 unit counts twice, and an offset is taken before its own text is appended.
    put16(out, quint16(6 + 12 * names.size()));
    for (const auto &[id, text] : names) {
        put16(out, 3);
        put16(out, 1);
        put16(out, 0x0409);
        put16(out, id);
        put16(out, quint16(text.size() * 2));
        put16(out, quint16(strings.size()));
        for (const QChar c : text)
            put16(strings, c.unicode());
    }
    return out + strings;
}

quint32 checksum(const QByteArray &table)
{
    // Adds big-endian words modulo 2^32, filling the last with zeros: the bytes 0, 0, 0, 1, 2 give
    // 1 + 0x02000000 = 0x02000001.
    quint32 sum = 0;
    for (qsizetype at = 0; at < table.size(); at += 4) {
        quint32 word = 0;
        for (qsizetype i = 0; i < 4; ++i)
            word = (word << 8) | (at + i < table.size() ? quint8(table[at + i]) : 0);
        sum += word;
    }
    return sum;
}

/** Characters that Unicode shows as emoji by default (their own emoji presentation). */
bool shownAsEmoji(char32_t c)
{
    // None comes before U+231A (watch): most of a text font is not asked about.
    static const QRegularExpression emoji(QStringLiteral("^\\p{Emoji_Presentation}$"));
    return c >= 0x231A && emoji.match(QString::fromUcs4(&c, 1)).hasMatch();
}

QString colourEmojiFamily()
{
    const QStringList families = QFontDatabase::families();
    for (const QString &family : families)
        if (family.contains(QLatin1String("Color Emoji"), Qt::CaseInsensitive))
            return family;
    return {};
}

} // namespace

QByteArray AppFonts::withoutCharacters(const std::function<QByteArray(const char *tag)> &table,
                                       const std::function<bool(char32_t)> &keep, const QString &family)
{
    CharacterMap map = readCharacterMap(table("cmap"));
    if (map.empty())
        return {};
    const size_t before = map.size();
    map.erase(std::remove_if(map.begin(), map.end(), [&keep](const auto &entry) { return !keep(entry.first); }),
              map.end());
    // An empty result means that no copy is needed or possible; install skips it.
    if (map.size() == before)
        return {};

    // The tables a TrueType or OpenType font may hold; a signature would no longer match.
    static const char *const tags[] = {
        "BASE", "CFF ", "CFF2", "COLR", "CPAL", "GDEF", "GPOS", "GSUB", "HVAR", "JSTF", "LTSH", "MATH", "MVAR",
        "OS/2", "STAT", "VDMX", "VORG", "VVAR", "avar", "cmap", "cvar", "cvt ", "fpgm", "fvar", "gasp", "glyf",
        "gvar", "hdmx", "head", "hhea", "hmtx", "kern", "loca", "maxp", "meta", "name", "post", "prep", "vhea",
        "vmtx"};
    QList<std::pair<QByteArray, QByteArray>> tables;
    // The font directory must be sorted by tag in byte order, capitals first. The list above
    // already is, so a new tag has to go in at its sorted place.
    for (const char *tag : tags) {
        QByteArray data;
        if (qstrcmp(tag, "cmap") == 0)
            data = writeCharacterMap(map);
        else if (qstrcmp(tag, "name") == 0)
            data = writeNames(family, styleName(table("name")));
        else
            data = table(tag);
        if (!data.isEmpty())
            tables.append({QByteArray(tag), data});
    }
    const bool outlinesInCff = std::any_of(tables.cbegin(), tables.cend(),
                                           [](const auto &t) { return t.first.startsWith("CFF"); });

    QByteArray out;
    // The first word tells font readers which kind of outlines to expect, CFF or TrueType.
    put32(out, outlinesInCff ? 0x4F54544F : 0x00010000);
    const auto count = quint16(tables.size());
    quint16 power = 1;
    quint16 selector = 0;
    // Finds the largest power of two within the table count, which the header's search fields are
    // made from: 20 tables give power 16 and selector 4, written as 256, 4 and 64.
    while (power * 2 <= count) {
        power *= 2;
        ++selector;
    }
    put16(out, count);
    put16(out, quint16(power * 16));
    put16(out, selector);
    put16(out, quint16(count * 16 - power * 16));
    // Table data follows the directory, so with 20 tables it starts at 12 + 320 = 332.
    quint32 offset = quint32(12 + 16 * tables.size());
    QByteArray body;
    body.reserve(std::accumulate(tables.cbegin(), tables.cend(), qsizetype(0),
                                 [](qsizetype sum, const auto &t) { return sum + t.second.size() + 3; }));
    for (const auto &[tag, data] : std::as_const(tables)) {
        out += tag;
        put32(out, checksum(data));
        put32(out, offset + quint32(body.size()));
        put32(out, quint32(data.size()));
        body += data;
        // Each table starts at a multiple of four: a body of 5 bytes gets 3 zeros, one of 8 none.
        // The directory keeps the unpadded length.
        body.append((4 - body.size() % 4) % 4, '\0');
    }
    return out + body;
}

void AppFonts::install()
{
    const QString emoji = colourEmojiFamily();
    if (emoji.isEmpty())
        return;
    const QFont base = QGuiApplication::font();
    // The family actually in use, which may differ from the one requested. If it is already the
    // copy, an earlier call did the work.
    const QString text = QRawFont::fromFont(base).familyName();
    if (text.isEmpty() || text == QLatin1String(textFamily))
        return;
    // Every copy is made before the first is registered: each registration has the font database
    // read again at the next look-up.
    QSet<QString> styles;
    QList<QByteArray> copies;
    // Regular and bold, the weights the views use; Qt slants them where a text asks for italics.
    for (const bool bold : {false, true}) {
        QFont style(base);
        style.setBold(bold);
        const QRawFont raw = QRawFont::fromFont(style);
        // A style the family lacks comes back as another one: Qt emboldens that itself.
        if (raw.familyName() != text || styles.contains(raw.styleName()))
            continue;
        styles.insert(raw.styleName());
        copies << withoutCharacters([&raw](const char *tag) { return raw.fontTable(tag); },
                                    [](char32_t c) { return !shownAsEmoji(c); }, QLatin1String(textFamily));
    }
    bool installed = false;
    for (const QByteArray &copy : std::as_const(copies))
        installed = (!copy.isEmpty() && QFontDatabase::addApplicationFontFromData(copy) >= 0) || installed;
    if (!installed)
        return;
    QFont font(base);
    // Order matters: characters missing from the text copy are looked up in the emoji family next.
    font.setFamilies({QLatin1String(textFamily), emoji});
    QGuiApplication::setFont(font);
}
