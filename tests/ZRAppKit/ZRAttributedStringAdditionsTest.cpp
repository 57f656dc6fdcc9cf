// Fitting, measuring and drawing rich text: the longest start or end that
// fits, sizes of wrapped text, names cut in the middle, embossed titles and
// the text's images. Widths come from DejaVu Sans Mono, where every
// character is one cell wide, so the expected ranges are exact.

#include "ZRAppKit/ZRAttributedStringAdditions.h"
#include "ZRAppKit/ZRWordAdvanceCache.h"

#include "RecordingPaintDevice.h"
#include "support/TestSupport.h"

#include <QtCore/QTextBoundaryFinder>
#include <QtGui/QFont>
#include <QtGui/QFontDatabase>
#include <QtGui/QFontMetrics>
#include <QtGui/QFontMetricsF>
#include <QtGui/QPainter>
#include <QtGui/QTextCursor>
#include <QtGui/QTextDocument>
#include <QtGui/QTextLayout>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <tuple>

namespace zrattributedstringadditionstest {

using recordingpaintdevice::Operation;
using recordingpaintdevice::RecordingPaintDevice;

void PrintTo(const ZRTextRange& range, std::ostream* os)
{
    *os << "(" << range.location << ", " << range.length << ")";
}

class ZRAttributedStringTest : public ::testing::Test
{
protected:
    ZRAttributedStringTest()
    {
        font = QFont(QStringLiteral("DejaVu Sans Mono"));
        font.setPixelSize(12);
        cell = QFontMetricsF(font).horizontalAdvance(QLatin1Char('M'));
    }

    void SetUp() override
    {
        ASSERT_EQ(QFontInfo(font).family(), QStringLiteral("DejaVu Sans Mono")) << "install fonts-dejavu-core";
        ASSERT_GT(cell, 0);
    }

    std::unique_ptr<QTextDocument> text(const QString& string) const
    {
        return zr_attributedString(string, font, QColor());
    }

    QFont font;
    qreal cell = 0;
};

struct FitCase
{
    const char* what;
    QString text;
    qreal cells;  // the width, in character cells
    qreal extra;  // plus this many points
    ZRTextRange start;
    ZRTextRange end;
};

TEST_F(ZRAttributedStringTest, longestStartAndEndThatFit)
{
    const QString ten = QStringLiteral("abcdefghij");
    // Three "é" written as e + combining acute: 6 positions, 3 graphemes.
    const QString accented = QStringLiteral("e\u0301e\u0301e\u0301");
    const std::vector<FitCase> cases = {
        {"fits exactly: the whole range", ten, 10, 0, {0, 10}, {0, 10}},
        {"fits with room: the whole range", ten, 30, 0, {0, 10}, {0, 10}},
        {"half a point short: never the whole range", ten, 10, -0.5, {0, 9}, {1, 9}},
        {"three cells", ten, 3, 0, {0, 3}, {7, 3}},
        {"three and a half cells", ten, 3.5, 0, {0, 3}, {7, 3}},
        {"not even one character: empty, at the end when anchored there", ten, 1, -0.5, {0, 0}, {10, 0}},
        {"width 0", ten, 0, 0, {0, 0}, {10, 0}},
        {"negative width", ten, 0, -40, {0, 0}, {10, 0}},
        {"empty string", QString(), 0, -10, {0, 0}, {0, 0}},
        {"one character that fits", QStringLiteral("x"), 1, 0, {0, 1}, {0, 1}},
        {"one character that does not", QStringLiteral("x"), 0.5, 0, {0, 0}, {1, 0}},
        {"combining marks stay with their letter", accented, 2.5, 0, {0, 4}, {2, 4}},
        {"one accented letter", accented, 1.5, 0, {0, 2}, {4, 2}},
        {"only combining marks: no width", QStringLiteral("\u0301\u0301\u0301"), 0, 0, {0, 3}, {0, 3}},
        {"only combining marks: one grapheme, never split", QStringLiteral("\u0301\u0301\u0301"), 0, -1, {0, 0},
         {3, 0}},
        // Only the first line decides whether the text fits; past it, the
        // box of a range spans the lines it covers.
        {"first line fits: the whole range", QStringLiteral("abc\ndefghij"), 4, 0, {0, 11}, {0, 11}},
        // The end: the break (no glyph, no room) and "ij"; with "h" the box
        // would span from "ij" on the second line to "h" at the end of the first.
        {"two lines, the first too long", QStringLiteral("abcdefgh\nij"), 4, 0, {0, 4}, {8, 3}},
        {"right-to-left text counts from its logical start", QStringLiteral("\u05D0\u05D1\u05D2\u05D3\u05D4"), 4.5,
         0, {0, 4}, {1, 4}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto document = text(c.text);
        const auto width = static_cast<float>(c.cells * cell + c.extra);
        EXPECT_EQ(maxGlyphRangeForWidth(*document, width, true), c.start);
        EXPECT_EQ(maxGlyphRangeForWidth(*document, width, false), c.end);
        EXPECT_EQ(maxGlyphRangeForWidth(c.text, font, width, true), c.start) << "plain string";
        EXPECT_EQ(maxGlyphRangeForWidth(c.text, font, width, false), c.end) << "plain string";
    }
}

TEST_F(ZRAttributedStringTest, fittingNeverSplitsASurrogatePair)
{
    // U+1D400 (mathematical bold A) takes two positions.
    const QString string = QStringLiteral("a\U0001D400b\U0001D400c\U0001D400");
    const auto document = text(string);
    for (qreal w = -1; w < 12 * cell; w += cell / 3) {
        for (const bool anchorStart : {true, false}) {
            const ZRTextRange range = maxGlyphRangeForWidth(*document, static_cast<float>(w), anchorStart);
            for (const int edge : {range.location, range.location + range.length}) {
                ASSERT_GE(edge, 0);
                ASSERT_LE(edge, string.size());
                if (edge > 0 && edge < string.size()) {
                    EXPECT_FALSE(string.at(edge).isLowSurrogate()) << "width " << w << " edge " << edge;
                }
            }
            if (!anchorStart && range.length > 0) {
                EXPECT_EQ(range.location + range.length, string.size());
            }
        }
    }
}

// Text where every character is its own grapheme takes a shortcut; text with
// anything that joins its neighbour must not. Either way the ranges are the
// same as with the shortcut off, and they start and end on grapheme
// boundaries as Unicode's rules find them.
TEST_F(ZRAttributedStringTest, shortcutAnswersAsTheGeneralWayDoes)
{
    const std::vector<std::pair<const char*, QString>> cases = {
        {"Latin, accents composed", QStringLiteral("Caf\u00E9 Cr\u00E8me \u2014 \u00C5sa\u2019s 2009")},
        {"Latin, accents decomposed", QStringLiteral("Cafe\u0301 Cre\u0300me \u2014 A\u030Asa\u2019s 2009")},
        {"CJK", QStringLiteral("\u6771\u4EAC\u306E\u5199\u771F 2009")},
        {"kana with a combining sound mark", QStringLiteral("\u304B\u3099\u304D\u3099\u304F")},
        {"Hangul syllables", QStringLiteral("\uD55C\uAD6D \uC0AC\uC9C4 2009")},
        {"Hangul jamo making syllables", QStringLiteral("\u1100\u1161\u11A8\u1102\u1161 \u1100\u1161")},
        {"emoji joined by ZWJ", QStringLiteral("Family \U0001F468\u200D\U0001F469\u200D\U0001F467 2009")},
        {"emoji with a variation selector and a keycap", QStringLiteral("\u2764\uFE0F 1\uFE0F\u20E3 Love")},
        {"flags", QStringLiteral("\U0001F1EB\U0001F1F7\U0001F1E9\U0001F1EA Paris")},
        {"Arabic", QStringLiteral("\u0635\u0648\u0631 \u0627\u0644\u0639\u0627\u0626\u0644\u0629 2009")},
        {"Hebrew within Latin", QStringLiteral("Trip \u05D8\u05D9\u05D5\u05DC 2009")},
        {"combining marks only", QStringLiteral("\u0301\u0302\u0303\u0304")},
        {"Thai with a sign that joins the letter before", QStringLiteral("\u0E01\u0E33 \u0E19\u0E33")},
        {"halfwidth kana with a voiced mark", QStringLiteral("\uFF76\uFF9E\uFF77\uFF9F")},
        {"Malayalam sign that joins the letter after", QStringLiteral("\u0D4E\u0D15 \u0D15")},
        {"Arabic number sign that joins the digits after", QStringLiteral("\u0600\u0661\u0662 x")},
        {"a line break", QStringLiteral("first\nsecond")},
    };
    QFont proportional(QStringLiteral("DejaVu Sans"));
    proportional.setPixelSize(13);
    for (const auto& [what, string] : cases) {
        SCOPED_TRACE(what);
        QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, string);
        const qreal whole = QFontMetricsF(proportional).horizontalAdvance(string);
        for (qreal w = -1; w <= whole + 2; w += 0.5) {
            for (const bool anchorStart : {true, false}) {
                const auto width = static_cast<float>(w);
                const ZRTextRange fast = maxGlyphRangeForWidth(string, proportional, width, anchorStart);
                setTextFittingShortcutsEnabled(false);
                const ZRTextRange general = maxGlyphRangeForWidth(string, proportional, width, anchorStart);
                setTextFittingShortcutsEnabled(true);
                ASSERT_EQ(fast, general) << "width " << w << (anchorStart ? ", start" : ", end");
                for (const int edge : {fast.location, fast.location + fast.length}) {
                    graphemes.setPosition(edge);
                    ASSERT_TRUE(graphemes.isAtBoundary()) << "width " << w << " edge " << edge;
                }
            }
        }
    }
}

// Names as libraries are called, with what makes word-by-word measuring go
// wrong: kerning across a space on either side ("AV To. Yo Wa", "T. V"),
// digits and punctuation (the common script, which takes its neighbours'),
// runs of spaces, spaces at either end, one word, one space, letters of
// other scripts, with and without Latin words around them.
const std::vector<QString>& wordPathNames()
{
    static const std::vector<QString> names = {
        QStringLiteral("AV To. Yo Wa"),
        QStringLiteral("Family Photos from the Summer of 2009 at the Lake"),
        QStringLiteral("2009"),
        QStringLiteral("1999 - 2010, 12/24 (3)"),
        QStringLiteral("T. V. A. Y. L' 'A' \"V\" r. y, f; Ty PA W. F. P."),
        QStringLiteral("Jean-Luc’s “Best” Shots, Vol. 7!"),
        QStringLiteral("a  b   c"),
        QStringLiteral("   Leading spaces"),
        QStringLiteral("Trailing spaces   "),
        QStringLiteral(" "),
        QStringLiteral("   "),
        QStringLiteral("Wedding"),
        QStringLiteral("x"),
        QStringLiteral("Café Crème — Åsa’s Œuvre 2009"),
        QStringLiteral("Лето 2009 в Москве"),
        QStringLiteral("2004 Αθήνα Ολυμπιακοί"),
        QStringLiteral("iPhoto Library (Copy) 2"),
    };
    return names;
}

// Fonts with kerning and without, at sizes in pixels and in points.
std::vector<QFont> wordPathFonts()
{
    std::vector<QFont> fonts;
    for (const char* family : {"DejaVu Sans", "DejaVu Sans Mono", "DejaVu Serif"}) {
        for (const qreal pixels : {9.0, 13.0, 17.0}) {
            QFont font{QString::fromLatin1(family)};
            font.setPixelSize(static_cast<int>(pixels));
            fonts.push_back(font);
        }
        QFont points{QString::fromLatin1(family)};
        points.setPointSizeF(10.5);
        fonts.push_back(points);
    }
    QFont bold(QStringLiteral("DejaVu Sans"));
    bold.setPixelSize(13);
    bold.setBold(true);
    fonts.push_back(bold);
    return fonts;
}

std::string describe(const QFont& font)
{
    return font.toString().toStdString();
}

// The text laid out whole on one line by Qt: the cursor before each
// position and the line's width, in 64ths of a point.
struct WholeLine
{
    std::vector<int> positions;
    int width = 0;
};

WholeLine layOutWhole(const QString& text, const QFont& font)
{
    QTextLayout layout(text, font);
    QTextOption option(Qt::AlignLeft);
    option.setWrapMode(QTextOption::NoWrap);
    layout.setTextOption(option);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    line.setLineWidth(1e7);
    layout.endLayout();
    WholeLine whole;
    for (int k = 0; k <= text.size(); ++k)
        whole.positions.push_back(static_cast<int>(std::lround(line.cursorToX(k) * 64)));
    whole.width = static_cast<int>(std::lround(line.naturalTextWidth() * 64));
    return whole;
}

// Small TrueType fonts that kern with the space, as many text faces do
// ("T " and " A" closer than their advances): DejaVu kerns no pair with a
// space, so without them the kerning at a word's edges would go untested.
// Glyphs are plain boxes. One font kerns through positioning tables, which
// move the first glyph of a pair; two kern through an old kerning table,
// which HarfBuzz splits between both glyphs, moving the glyph after the
// pair too: one all but two spaces, one only two spaces.
namespace kernedfont {

enum class Kerning { FirstGlyph, Split, SplitSpaces };

QString family(Kerning kerning)
{
    switch (kerning) {
    case Kerning::FirstGlyph:
        return QStringLiteral("Varnel Space Kern Test");
    case Kerning::Split:
        return QStringLiteral("Varnel Split Kern Test");
    case Kerning::SplitSpaces:
        break;
    }
    return QStringLiteral("Varnel Split Space Kern Test");
}

void put16(QByteArray& data, int value)
{
    data.append(char((value >> 8) & 0xFF));
    data.append(char(value & 0xFF));
}

void put32(QByteArray& data, quint32 value)
{
    put16(data, int(value >> 16));
    put16(data, int(value & 0xFFFF));
}

int floorLog2(int n)
{
    int log = 0;
    while ((2 << log) <= n)
        ++log;
    return log;
}

// Positioning tables with one lookup of pairs that move the first glyph,
// for the kerning feature of every script.
QByteArray positioningTable(const std::map<int, std::vector<std::pair<int, int>>>& pairsByFirst)
{
    const int setCount = int(pairsByFirst.size());
    const int headerSize = 10 + 2 * setCount;
    const int coverageSize = 4 + 2 * setCount;
    QByteArray subtable;
    for (const int v : {1, headerSize, 0x0004, 0, setCount})
        put16(subtable, v); // format, coverage, advance of the first glyph only
    QByteArray sets;
    for (const auto& [first, seconds] : pairsByFirst) {
        put16(subtable, headerSize + coverageSize + int(sets.size()));
        put16(sets, int(seconds.size()));
        for (const auto& [second, value] : seconds) {
            put16(sets, second);
            put16(sets, value & 0xFFFF);
        }
    }
    put16(subtable, 1);
    put16(subtable, setCount);
    for (const auto& entry : pairsByFirst)
        put16(subtable, entry.first);
    subtable.append(sets);

    QByteArray lookups;
    for (const int v : {1, 4, 2, 0, 1, 8})
        put16(lookups, v); // one lookup: pair positioning, one subtable
    lookups.append(subtable);
    QByteArray features;
    put16(features, 1);
    features.append("kern");
    for (const int v : {8, 0, 1, 0})
        put16(features, v);
    QByteArray scripts;
    put16(scripts, 2);
    scripts.append("DFLT");
    put16(scripts, 14);
    scripts.append("latn");
    put16(scripts, 14);
    for (const int v : {4, 0, 0, 0xFFFF, 1, 0})
        put16(scripts, v); // default language: the one feature
    QByteArray table;
    for (const int v : {1, 0, 10, 10 + int(scripts.size()), 10 + int(scripts.size() + features.size())})
        put16(table, v);
    table.append(scripts);
    table.append(features);
    table.append(lookups);
    return table;
}

QByteArray fontData(Kerning kerning)
{
    // Characters, their advances in units of a 1000-unit em, in glyph order
    // after .notdef.
    const std::vector<std::pair<char16_t, int>> glyphs = {
        {u' ', 260}, {u'.', 280}, {u'A', 660}, {u'T', 610}, {u'V', 650}, {u'Y', 620}, {u'o', 560}};
    const auto glyphOf = [&](char16_t c) {
        for (std::size_t k = 0; k < glyphs.size(); ++k) {
            if (glyphs[k].first == c)
                return int(k) + 1;
        }
        return 0;
    };
    const int glyphCount = int(glyphs.size()) + 1;

    std::map<QByteArray, QByteArray> tables;
    QByteArray& head = tables["head"];
    put32(head, 0x00010000);
    put32(head, 0x00010000);
    put32(head, 0);
    put32(head, 0x5F0F3CF5);
    put16(head, 0x000B);
    put16(head, 1000);
    for (int k = 0; k < 8; ++k)
        put16(head, 0); // created, modified
    for (const int v : {0, 0, 1000, 800, 0, 8, 2, 0, 0})
        put16(head, v); // box, style, smallest size, direction, short offsets, glyph format

    QByteArray& hhea = tables["hhea"];
    put32(hhea, 0x00010000);
    for (const int v : {800, -200 & 0xFFFF, 0, 1000, 0, 0, 1000, 1, 0, 0, 0, 0, 0, 0, 0})
        put16(hhea, v);
    put16(hhea, glyphCount);

    QByteArray& maxp = tables["maxp"];
    put32(maxp, 0x00010000);
    put16(maxp, glyphCount);
    for (const int v : {4, 1, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0})
        put16(maxp, v);

    // A box per glyph but the space, 40 units in from either side.
    QByteArray& hmtx = tables["hmtx"];
    QByteArray& glyf = tables["glyf"];
    QByteArray& loca = tables["loca"];
    put16(hmtx, 500);
    put16(hmtx, 0);
    put16(loca, 0);
    std::vector<int> advances = {500};
    for (const auto& [c, advance] : glyphs)
        advances.push_back(advance);
    for (int g = 0; g < glyphCount; ++g) {
        if (g > 0) {
            put16(hmtx, advances[std::size_t(g)]);
            put16(hmtx, 40);
        }
        if (g != glyphOf(u' ')) {
            const int left = 40;
            const int right = advances[std::size_t(g)] - 40;
            for (const int v : {1, left, 0, right, 700, 3, 0})
                put16(glyf, v); // contours, box, last point, no instructions
            for (int k = 0; k < 4; ++k)
                glyf.append(char(1)); // on the curve, long coordinates
            for (const int v : {left, 0, right - left, 0})
                put16(glyf, v & 0xFFFF);
            for (const int v : {0, 700, 0, -700})
                put16(glyf, v & 0xFFFF);
        }
        put16(loca, int(glyf.size() / 2));
    }

    // One segment per character, then the closing one.
    QByteArray& cmap = tables["cmap"];
    std::vector<std::pair<char16_t, int>> sorted = glyphs;
    std::sort(sorted.begin(), sorted.end());
    const int segments = int(sorted.size()) + 1;
    put16(cmap, 0);
    put16(cmap, 1);
    put16(cmap, 3);
    put16(cmap, 1);
    put32(cmap, 12);
    put16(cmap, 4);
    put16(cmap, 16 + 8 * segments);
    put16(cmap, 0);
    put16(cmap, 2 * segments);
    const int searchRange = 2 << floorLog2(segments);
    put16(cmap, searchRange);
    put16(cmap, floorLog2(segments));
    put16(cmap, 2 * segments - searchRange);
    for (const auto& glyph : sorted)
        put16(cmap, glyph.first);
    put16(cmap, 0xFFFF);
    put16(cmap, 0);
    for (const auto& glyph : sorted)
        put16(cmap, glyph.first);
    put16(cmap, 0xFFFF);
    for (const auto& glyph : sorted)
        put16(cmap, (glyphOf(glyph.first) - glyph.first) & 0xFFFF);
    put16(cmap, 1);
    for (int k = 0; k < segments; ++k)
        put16(cmap, 0);

    // Pairs with the space on either side, two spaces, and two within words.
    std::vector<std::tuple<char16_t, char16_t, int>> pairs = {
        {u' ', u' ', -30}, {u' ', u'A', -80}, {u' ', u'T', -60}, {u'T', u' ', -100}, {u'Y', u' ', -70},
        {u'.', u' ', -40}, {u'V', u' ', -50}, {u'A', u'V', -120}, {u'T', u'o', -90}};
    if (kerning != Kerning::FirstGlyph) {
        const bool spaces = kerning == Kerning::SplitSpaces;
        std::erase_if(pairs, [&](const auto& pair) {
            return (std::get<0>(pair) == u' ' && std::get<1>(pair) == u' ') != spaces;
        });
    }
    std::sort(pairs.begin(), pairs.end(), [&](const auto& a, const auto& b) {
        return std::pair(glyphOf(std::get<0>(a)), glyphOf(std::get<1>(a)))
               < std::pair(glyphOf(std::get<0>(b)), glyphOf(std::get<1>(b)));
    });
    if (kerning == Kerning::FirstGlyph) {
        std::map<int, std::vector<std::pair<int, int>>> pairsByFirst;
        for (const auto& [first, second, value] : pairs)
            pairsByFirst[glyphOf(first)].emplace_back(glyphOf(second), value);
        tables["GPOS"] = positioningTable(pairsByFirst);
    }
    QByteArray& kern = tables[kerning == Kerning::FirstGlyph ? "Xkrn" : "kern"];
    const int pairCount = int(pairs.size());
    put16(kern, 0);
    put16(kern, 1);
    put16(kern, 0);
    put16(kern, 14 + 6 * pairCount);
    put16(kern, 0x0001);
    put16(kern, pairCount);
    const int pairSearch = 6 << floorLog2(pairCount);
    put16(kern, pairSearch);
    put16(kern, floorLog2(pairCount));
    put16(kern, 6 * pairCount - pairSearch);
    for (const auto& [first, second, value] : pairs) {
        put16(kern, glyphOf(first));
        put16(kern, glyphOf(second));
        put16(kern, value & 0xFFFF);
    }

    tables.erase("Xkrn");
    QByteArray& name = tables["name"];
    const QString familyName = family(kerning);
    const QStringList names = {familyName, QStringLiteral("Regular"), familyName + QStringLiteral(" Regular"),
                               QString(familyName).remove(QLatin1Char(' ')) + QStringLiteral("-Regular")};
    const int ids[] = {1, 2, 4, 6};
    put16(name, 0);
    put16(name, int(names.size()));
    put16(name, 6 + 12 * int(names.size()));
    QByteArray strings;
    for (int k = 0; k < names.size(); ++k) {
        for (const int v : {3, 1, 0x409, ids[k], int(names[k].size() * 2), int(strings.size())})
            put16(name, v);
        for (const QChar c : names[k])
            put16(strings, c.unicode());
    }
    name.append(strings);

    QByteArray& post = tables["post"];
    put32(post, 0x00030000);
    put32(post, 0);
    put16(post, -100 & 0xFFFF);
    put16(post, 50);
    for (int k = 0; k < 5; ++k)
        put32(post, 0);

    QByteArray& os2 = tables["OS/2"];
    for (const int v : {1, 500, 400, 5, 0})
        put16(os2, v);
    for (int k = 0; k < 11; ++k)
        put16(os2, 0);
    os2.append(QByteArray(10, 0)); // panose
    for (int k = 0; k < 4; ++k)
        put32(os2, k == 0 ? 1 : 0); // Basic Latin
    os2.append("VARN");
    for (const int v : {0x40, 0x20, 0x7A, 800, -200 & 0xFFFF, 0, 800, 200})
        put16(os2, v);
    put32(os2, 1);
    put32(os2, 0);

    const int tableCount = int(tables.size());
    QByteArray font;
    put32(font, 0x00010000);
    put16(font, tableCount);
    const int tableSearch = 16 << floorLog2(tableCount);
    put16(font, tableSearch);
    put16(font, floorLog2(tableCount));
    put16(font, 16 * tableCount - tableSearch);
    int offset = 12 + 16 * tableCount;
    QByteArray body;
    for (auto& [tag, data] : tables) {
        const int length = int(data.size());
        while (data.size() % 4)
            data.append(char(0));
        quint32 sum = 0;
        for (int k = 0; k < data.size(); k += 4)
            sum += (quint32(uchar(data[k])) << 24) | (quint32(uchar(data[k + 1])) << 16)
                   | (quint32(uchar(data[k + 2])) << 8) | quint32(uchar(data[k + 3]));
        font.append(tag);
        put32(font, sum);
        put32(font, quint32(offset + body.size()));
        put32(font, quint32(length));
        body.append(data);
    }
    font.append(body);
    return font;
}

// A font at `pixels`, registered with the application on first use.
QFont font(int pixels, Kerning kerning = Kerning::FirstGlyph)
{
    static const bool registered = [] {
        bool all = true;
        for (const auto k : {Kerning::FirstGlyph, Kerning::Split, Kerning::SplitSpaces})
            all = QFontDatabase::addApplicationFontFromData(fontData(k)) >= 0 && all;
        return all;
    }();
    EXPECT_TRUE(registered) << "the test fonts were not accepted";
    QFont font(family(kerning));
    font.setPixelSize(pixels);
    return font;
}

} // namespace kernedfont

bool isLatinName(const QString& name)
{
    bool latin = false;
    for (const QChar c : name) {
        if (c.isLetter() && c.script() != QChar::Script_Latin)
            return false;
        latin = latin || c.isLetter();
    }
    return latin;
}

// Names made only of words of the Latin names among `taught`, each where it
// stood there (first, between spaces, last), in combinations none of them
// has.
std::vector<QString> recombinedNames(const std::vector<QString>& taught)
{
    std::vector<QStringList> split;
    for (const QString& name : taught) {
        const QStringList words = name.split(QLatin1Char(' '));
        if (words.size() >= 3 && !words.contains(QString()) && isLatinName(name))
            split.push_back(words);
    }
    std::vector<QString> names;
    for (std::size_t k = 0; k < split.size(); ++k) {
        const QStringList& a = split[k];
        const QStringList& b = split[(k + 1) % split.size()];
        const QStringList& c = split[(k + 2) % split.size()];
        names.push_back(QStringList{a.first(), b[1], c[c.size() - 2], a[1], b.last()}.join(QLatin1Char(' ')));
        names.push_back(QStringList{c.first(), a.last()}.join(QLatin1Char(' ')));
    }
    return names;
}

// Fonts with the names to teach the words, and names made of their words.
struct WordPathSet
{
    std::vector<QFont> fonts;
    std::vector<QString> taught;
    std::vector<QString> names;  // taught and recombined
};

std::vector<WordPathSet> wordPathSets()
{
    std::vector<WordPathSet> sets;
    const auto add = [&](std::vector<QFont> fonts, const std::vector<QString>& taught) {
        std::vector<QString> names = taught;
        const std::vector<QString> recombined = recombinedNames(taught);
        names.insert(names.end(), recombined.begin(), recombined.end());
        sets.push_back({std::move(fonts), taught, std::move(names)});
    };
    add(wordPathFonts(), wordPathNames());
    // Kerning with spaces on both sides of words, after a double space, at
    // either end.
    add({kernedfont::font(11), kernedfont::font(13), kernedfont::font(24)},
        {QStringLiteral("AV To. Yo"), QStringLiteral("To  AT. Y"), QStringLiteral(" TA. YoV "),
         QStringLiteral("Yo. AV T"), QStringLiteral("T"), QStringLiteral("A V"), QStringLiteral("V. Y. T. A."),
         QStringLiteral("AT To Yo AV")});
    return sets;
}

TEST(ZRWordAdvanceCacheTest, testFontKernsWithTheSpace)
{
    using kernedfont::Kerning;
    for (const auto kerning : {Kerning::FirstGlyph, Kerning::Split, Kerning::SplitSpaces}) {
        const QFont font = kernedfont::font(24, kerning);
        ASSERT_EQ(QFontInfo(font).family(), kernedfont::family(kerning));
        const auto advance = [&](const QString& text) { return layOutWhole(text, font).positions.back(); };
        const bool spaces = kerning != Kerning::Split;
        const bool others = kerning != Kerning::SplitSpaces;
        EXPECT_EQ(advance(QStringLiteral("T ")) < advance(QStringLiteral("T")) + advance(QStringLiteral(" ")), others);
        EXPECT_EQ(advance(QStringLiteral(" A")) < advance(QStringLiteral("A")) + advance(QStringLiteral(" ")), others);
        EXPECT_EQ(advance(QStringLiteral("  ")) < 2 * advance(QStringLiteral(" ")), spaces);
    }
}

TEST(ZRWordAdvanceCacheTest, positionsEqualThoseOfTheWholeLineLaidOut)
{
    for (const WordPathSet& set : wordPathSets()) {
        for (const QFont& font : set.fonts) {
            SCOPED_TRACE(describe(font));
            ZRWordAdvanceCache cache;
            std::vector<int> positions;
            int width = -1;
            // First seen: laid out whole, and the words kept.
            for (const QString& name : set.taught) {
                SCOPED_TRACE(name.toStdString());
                ASSERT_TRUE(cache.measure(name, font, positions, width));
                const WholeLine whole = layOutWhole(name, font);
                EXPECT_EQ(positions, whole.positions);
                EXPECT_EQ(width, whole.width);
            }
            // Then from the words alone: the same names, and others made of
            // their words.
            const std::vector<QString>& names = set.names;
            for (const QString& name : names) {
                SCOPED_TRACE(name.toStdString());
                ASSERT_TRUE(cache.measureFromKeptWords(name, font, positions, width));
                const WholeLine whole = layOutWhole(name, font);
                EXPECT_EQ(positions, whole.positions);
                EXPECT_EQ(width, whole.width);
            }
            std::vector<int> again;
            ASSERT_TRUE(cache.measure(names.back(), font, again, width));
            EXPECT_EQ(again, positions);
            cache.clear();
            EXPECT_FALSE(cache.measureFromKeptWords(names.back(), font, positions, width)) << "nothing kept";
        }
    }
}

TEST(ZRWordAdvanceCacheTest, refusesTextItCannotAnswerForExactly)
{
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(13);
    QFont spaced = font;
    spaced.setLetterSpacing(QFont::AbsoluteSpacing, 1);
    QFont wordSpaced = font;
    wordSpaced.setWordSpacing(2);
    QFont smallCaps = font;
    smallCaps.setCapitalization(QFont::SmallCaps);
    const struct
    {
        const char* what;
        QString text;
        QFont font;
    } cases[] = {
        {"empty", QString(), font},
        {"a tab", QStringLiteral("Trip\t2009"), font},
        {"a line break", QStringLiteral("first\u2028second"), font},
        {"a soft hyphen", QStringLiteral("Photo\u00ADgraphs"), font},
        {"a combining mark", QStringLiteral("Cafe\u0301"), font},
        {"a joiner", QStringLiteral("a\u200Db"), font},
        {"a surrogate pair", QStringLiteral("Family \U0001F468 2009"), font},
        {"right to left", QStringLiteral("Trip \u05D8\u05D9\u05D5\u05DC 2009"), font},
        {"a bidi control", QStringLiteral("Trip \u202Eabc"), font},
        {"two scripts", QStringLiteral("Moscow \u041C\u043E\u0441\u043A\u0432\u0430"), font},
        {"characters from a fallback font", QStringLiteral("\u6771\u4EAC 2009"), font},
        {"letter spacing", QStringLiteral("Wedding 2009"), spaced},
        {"word spacing", QStringLiteral("Wedding 2009"), wordSpaced},
        {"small capitals", QStringLiteral("Wedding 2009"), smallCaps},
        {"kerning that moves the space after a character", QStringLiteral("AV To. Yo"),
         kernedfont::font(13, kernedfont::Kerning::Split)},
        {"kerning that moves the second of two spaces", QStringLiteral("AV  To. Yo"),
         kernedfont::font(13, kernedfont::Kerning::SplitSpaces)},
    };
    ZRWordAdvanceCache cache;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Seen once, such text may be answered from its whole layout; its
        // words are never answered for on their own.
        std::vector<int> positions;
        int width = 0;
        if (cache.measure(c.text, c.font, positions, width)) {
            EXPECT_EQ(positions, layOutWhole(c.text, c.font).positions);
        }
        EXPECT_FALSE(cache.measureFromKeptWords(c.text, c.font, positions, width));
        if (!c.text.isEmpty()) {
            const QString longer = c.text + QStringLiteral(" 2");
            EXPECT_FALSE(cache.measure(longer, c.font, positions, width)
                         && cache.measureFromKeptWords(longer, c.font, positions, width));
        }
    }
}

TEST(ZRWordAdvanceCacheTest, staysExactWhenItDropsItsWords)
{
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(13);
    ZRWordAdvanceCache cache;
    std::vector<int> positions;
    int width = 0;
    // More distinct words than are kept, ten to a name; every name is
    // measured right whether its words were kept, dropped or measured anew.
    for (int first = 0; first < 21000; first += 10) {
        QStringList words;
        for (int k = first; k < first + 10; ++k)
            words << QStringLiteral("Yw%1.").arg(k);
        const QString name = words.join(QLatin1Char(' '));
        ASSERT_TRUE(cache.measure(name, font, positions, width)) << name.toStdString();
        if (first % 1000 == 0 || first >= 19900) {
            const WholeLine whole = layOutWhole(name, font);
            ASSERT_EQ(positions, whole.positions) << name.toStdString();
        }
    }
    // The last names' words are kept, the first ones' were dropped.
    const QString kept = QStringLiteral("Yw20990. Yw20995. Yw20999.");
    ASSERT_TRUE(cache.measureFromKeptWords(kept, font, positions, width));
    EXPECT_EQ(positions, layOutWhole(kept, font).positions);
    EXPECT_FALSE(cache.measureFromKeptWords(QStringLiteral("Yw0. Yw5. Yw9."), font, positions, width));
}

// Fitting from words cuts where fitting the whole layout cuts: at every
// half point and on each side of every width where the answer changes, for
// names seen before and names made of their words.
TEST(ZRAttributedStringFittingTest, wordShortcutCutsWhereTheWholeLayoutDoes)
{
    for (const WordPathSet& set : wordPathSets()) {
        for (const QFont& font : set.fonts) {
            clearTextFittingWordCache();
            for (const QString& name : set.taught)
                maxGlyphRangeForWidth(name, font, 10, true);
            for (const QString& name : set.names) {
                SCOPED_TRACE(describe(font));
                SCOPED_TRACE(name.toStdString());
                const WholeLine whole = layOutWhole(name, font);
                std::vector<float> widths;
                for (qreal w = -1; w <= whole.positions.back() / 64.0 + 2; w += 0.5)
                    widths.push_back(static_cast<float>(w));
                for (const int start : whole.positions) {
                    for (const int end : whole.positions) {
                        if (end < start)
                            continue;
                        const float w = static_cast<float>((end - start) / 64.0);
                        widths.insert(widths.end(), {w, std::nextafter(w, -1.0f)});
                    }
                }
                const auto fitAll = [&] {
                    std::vector<ZRTextRange> ranges;
                    for (const float w : widths) {
                        for (const bool anchorStart : {true, false})
                            ranges.push_back(maxGlyphRangeForWidth(name, font, w, anchorStart));
                    }
                    return ranges;
                };
                const std::vector<ZRTextRange> fast = fitAll();
                setTextFittingShortcutsEnabled(false);
                const std::vector<ZRTextRange> general = fitAll();
                setTextFittingShortcutsEnabled(true);
                ASSERT_EQ(fast.size(), general.size());
                for (std::size_t k = 0; k < fast.size(); ++k)
                    ASSERT_EQ(fast[k], general[k]) << "width " << widths[k / 2] << (k % 2 == 0 ? ", start" : ", end");
            }
        }
    }
}

TEST_F(ZRAttributedStringTest, sizeOfWrappedLines)
{
    // Lines are whole pixels high.
    const qreal line = QFontMetrics(font).height();
    const struct
    {
        const char* what;
        QString text;
        float width;
        QSizeF size;
    } cases[] = {
        // The used width of a line keeps 5 points at either end.
        {"one line", QStringLiteral("abcd"), 500, QSizeF(4 * cell + 10, line)},
        {"two lines: the widest and both heights", QStringLiteral("abc\nabcdefg"), 500,
         QSizeF(7 * cell + 10, 2 * line)},
        {"wrapped at the word", QStringLiteral("abcd efgh"), static_cast<float>(6 * cell + 10),
         QSizeF(4 * cell + 10, 2 * line)},
        {"empty", QString(), 500, QSizeF(0, 0)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const QSizeF size = sizeForWidth(*text(c.text), c.width);
        EXPECT_NEAR(size.width(), c.size.width(), 0.01);
        EXPECT_NEAR(size.height(), c.size.height(), 0.01);
    }
}

// What drawInRectangle() painted: the texts with their left ends.
struct Drawn
{
    QString text;
    qreal x;
};

class ZRMiddleCutTest : public ZRAttributedStringTest
{
protected:
    // Drawn from a document, or (plain) from the string and the font.
    std::vector<Operation> draw(const QString& string, const QRectF& rect, int alignment, bool plain = false)
    {
        RecordingPaintDevice device;
        {
            QPainter painter(&device);
            painter.setPen(QColor(20, 30, 40));
            if (plain)
                drawInRectangle(string, font, painter, rect, alignment, true);
            else
                drawInRectangle(*text(string), painter, rect, alignment, true);
        }
        return device.texts();
    }
};

TEST_F(ZRMiddleCutTest, headEllipsisAndTailEachWithinHalfTheRoom)
{
    const QString name = QStringLiteral("Family Photos from the Summer of 2009 at the Lake");
    const qreal ascent = QFontMetricsF(font).ascent();
    const qreal ellipsis = QFontMetricsF(font).horizontalAdvance(QStringLiteral("\u2026"));
    const QRectF rect(10, 20, 150, 18);
    // Head and tail of k characters each, k the cells that fit in half of
    // what the ellipsis leaves.
    const int k = static_cast<int>(std::floor((rect.width() - ellipsis) / 2 / cell));
    ASSERT_GT(k, 3);
    const qreal total = 2 * k * cell + ellipsis;
    const struct
    {
        int alignment;
        qreal left;
    } cases[] = {
        {ZRTextAlignmentLeft, rect.x()},
        {ZRTextAlignmentRight, rect.right() - total},
        {ZRTextAlignmentCenter, rect.x() + (rect.width() - total) / 2},
        {7, rect.x()},  // an unknown alignment draws as left
    };
    for (const auto& c : cases) {
        for (const bool plain : {false, true}) {
            SCOPED_TRACE(c.alignment);
            SCOPED_TRACE(plain ? "plain string" : "document");
            const auto texts = draw(name, rect, c.alignment, plain);
            ASSERT_EQ(texts.size(), 3u);
            EXPECT_EQ(texts[0].text, name.left(k));
            EXPECT_EQ(texts[1].text, QStringLiteral("\u2026"));
            EXPECT_EQ(texts[2].text, name.right(k));
            EXPECT_NEAR(texts[0].position.x(), c.left, 0.01);
            EXPECT_NEAR(texts[1].position.x(), c.left + k * cell, 0.01);
            EXPECT_NEAR(texts[2].position.x(), c.left + k * cell + ellipsis, 0.01);
            for (const auto& t : texts) {
                EXPECT_NEAR(t.position.y(), rect.y() + 1 + ascent, 0.01) << "the line's top at rect.y + 1";
                EXPECT_EQ(t.pen.color(), QColor(20, 30, 40));
            }
        }
    }
}

TEST_F(ZRMiddleCutTest, textThatFitsIsDrawnWholeAtItsAlignment)
{
    const QString name = QStringLiteral("Holidays 2010");
    const QRectF rect(5, 0, 200, 18);
    const qreal width = name.size() * cell;
    const struct
    {
        int alignment;
        qreal left;
    } cases[] = {
        {ZRTextAlignmentLeft, 5},
        {ZRTextAlignmentRight, 205 - width},
        {ZRTextAlignmentCenter, 5 + (200 - width) / 2},
    };
    for (const auto& c : cases) {
        const auto texts = draw(name, rect, c.alignment);
        ASSERT_EQ(texts.size(), 1u);
        EXPECT_EQ(texts[0].text, name);
        EXPECT_NEAR(texts[0].position.x(), c.left, 0.01) << c.alignment;
    }
}

TEST_F(ZRMiddleCutTest, twoNamesThatDifferAtTheEndStayApart)
{
    const QString a = QStringLiteral("Family Photos from the Summer of 2009");
    const QString b = QStringLiteral("Family Photos from the Summer of 2010");
    const auto first = draw(a, QRectF(0, 0, 120, 18), ZRTextAlignmentLeft);
    const auto second = draw(b, QRectF(0, 0, 120, 18), ZRTextAlignmentLeft);
    ASSERT_EQ(first.size(), 3u);
    ASSERT_EQ(second.size(), 3u);
    EXPECT_TRUE(first[2].text.endsWith(QStringLiteral("2009")));
    EXPECT_TRUE(second[2].text.endsWith(QStringLiteral("2010")));
}

TEST_F(ZRMiddleCutTest, tooNarrowForOneCharacterEachSideDrawsPlainly)
{
    const QString name = QStringLiteral("Family Photos");
    const qreal ellipsis = QFontMetricsF(font).horizontalAdvance(QStringLiteral("\u2026"));
    // Half of what the ellipsis leaves is below one cell.
    const QRectF rect(10, 20, ellipsis + cell, 40);
    for (const bool plain : {false, true}) {
        SCOPED_TRACE(plain ? "plain string" : "document");
        const auto texts = draw(name, rect, ZRTextAlignmentRight, plain);
        ASSERT_FALSE(texts.empty());
        for (const auto& t : texts)
            EXPECT_FALSE(t.text.contains(QStringLiteral("\u2026")));
        EXPECT_TRUE(name.startsWith(texts[0].text.trimmed())) << texts[0].text.toStdString();
        EXPECT_NEAR(texts[0].transform.map(texts[0].position).x(), rect.x(), 0.01)
            << "plain drawing starts at the left";
    }

    for (const QRectF empty : {QRectF(10, 20, 0, 40), QRectF(10, 20, -30, 40)})
        EXPECT_TRUE(draw(name, empty, ZRTextAlignmentLeft).empty()) << empty.width() << " x " << empty.height();
    EXPECT_TRUE(draw(QString(), QRectF(0, 0, 100, 20), ZRTextAlignmentLeft).empty());
}

TEST_F(ZRMiddleCutTest, ellipsisTakesTheFirstCharactersLookAndHeadAndTailKeepTheirs)
{
    auto document = std::make_unique<QTextDocument>();
    document->setDefaultFont(font);
    QTextCursor cursor(document.get());
    QTextCharFormat red;
    red.setFont(font);
    red.setForeground(QColor(200, 0, 0));
    QTextCharFormat blue = red;
    blue.setForeground(QColor(0, 0, 200));
    cursor.insertText(QStringLiteral("Red start of a long name"), red);
    cursor.insertText(QStringLiteral(" and a blue end"), blue);
    RecordingPaintDevice device;
    {
        QPainter painter(&device);
        drawInRectangle(*document, painter, QRectF(0, 0, 15 * cell, 18), ZRTextAlignmentLeft, false);
    }
    const auto texts = device.texts();
    ASSERT_EQ(texts.size(), 3u);
    EXPECT_EQ(texts[0].pen.color(), QColor(200, 0, 0));
    EXPECT_EQ(texts[1].pen.color(), QColor(200, 0, 0));
    EXPECT_EQ(texts[2].pen.color(), QColor(0, 0, 200));

    // Text in one colour throughout, and text that fits, keep it too.
    for (const float width : {static_cast<float>(15 * cell), 500.0f}) {
        RecordingPaintDevice plain;
        {
            QPainter painter(&plain);
            painter.setPen(Qt::black);
            const auto green = zr_attributedString(QStringLiteral("Green from start to end"), font, QColor(0, 150, 0));
            drawInRectangle(*green, painter, QRectF(0, 0, width, 18), ZRTextAlignmentLeft, false);
            EXPECT_EQ(painter.pen().color(), QColor(Qt::black)) << "the painter's pen comes back";
        }
        ASSERT_FALSE(plain.texts().empty());
        for (const auto& t : plain.texts())
            EXPECT_EQ(t.pen.color(), QColor(0, 150, 0)) << t.text.toStdString();
    }
}

TEST_F(ZRAttributedStringTest, embossedDrawsALightCopyBelowAndAGreyFaceWithoutSmoothing)
{
    auto document = zr_attributedString(QStringLiteral("Library"), font, QColor(255, 0, 0));
    const QRectF rect(10, 20, 200, 30);
    RecordingPaintDevice device;
    {
        QPainter painter(&device);
        drawEmbossedInRect(*document, painter, rect);
        EXPECT_TRUE(painter.testRenderHint(QPainter::TextAntialiasing)) << "the painter's state comes back";
    }
    const auto texts = device.texts();
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_EQ(texts[0].text, QStringLiteral("Library"));
    EXPECT_EQ(texts[0].pen.color(), QColor::fromRgbF(1, 1, 1, 0.4f));
    EXPECT_EQ(texts[1].pen.color(), QColor::fromRgbF(0.3f, 0.3f, 0.3f, 1));
    const QPointF origin = texts[0].transform.map(texts[0].position);
    const QPointF face = texts[1].transform.map(texts[1].position);
    EXPECT_NEAR(face.x(), rect.x() + 2, 0.01);
    EXPECT_NEAR(origin.x(), face.x(), 0.01);
    EXPECT_NEAR(origin.y() - face.y(), 1.5, 0.01);
    for (const auto& t : texts)
        EXPECT_EQ(t.font.styleStrategy() & QFont::NoAntialias, QFont::NoAntialias);
    EXPECT_EQ(document->toPlainText(), QStringLiteral("Library")) << "the document itself is left alone";
}

TEST_F(ZRAttributedStringTest, imagesInTextOrder)
{
    QTextDocument document;
    QTextCursor cursor(&document);
    const auto image = [](const char* name) {
        QTextImageFormat format;
        format.setName(QString::fromLatin1(name));
        return format;
    };
    cursor.insertText(QStringLiteral("x"));
    cursor.insertImage(image("a.png"));
    cursor.insertText(QStringLiteral("y"));
    cursor.insertImage(image("b.png"));
    cursor.insertImage(image("b.png"));
    cursor.insertBlock();
    cursor.insertImage(image("a.png"));
    QStringList names;
    for (const auto& attachment : allTextAttachments(document))
        names << attachment.name();
    EXPECT_EQ(names, (QStringList{"a.png", "b.png", "a.png"}));
    EXPECT_TRUE(allTextAttachments(*text(QStringLiteral("plain"))).isEmpty());
}

} // namespace zrattributedstringadditionstest
