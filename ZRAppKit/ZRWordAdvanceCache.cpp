#include "ZRAppKit/ZRWordAdvanceCache.h"

#include <QtCore/QHash>
#include <QtCore/QString>
#include <QtGui/QFont>
#include <QtGui/QFontMetricsF>
#include <QtGui/QGlyphRun>
#include <QtGui/QTextLayout>

#include <cmath>
#include <algorithm>
#include <string>

namespace zrwordadvancecache {

// Words kept before all are dropped.
constexpr int MaxWords = 20000;
// Fonts (each with its script) kept; the oldest goes first.
constexpr std::size_t MaxContexts = 16;
// Qt shapes a run of text in items of at most 4096 characters; names are far
// shorter, and longer text gains nothing from words.
constexpr qsizetype MaxLength = 1000;
// Lines as wide as this never wrap.
constexpr qreal LineWidth = 10000000;

constexpr char16_t Space = u' ';
constexpr char16_t LineSeparator = 0x2028;
// Marks the script of a character the words cannot take.
constexpr int Refused = -1;

// Qt's positions are fixed-point values in 64ths, which a qreal holds exactly.
int fixedPoint(qreal x)
{
    return static_cast<int>(std::lround(x * 64));
}

bool isRightToLeftDirection(QChar::Direction direction)
{
    return direction == QChar::DirR || direction == QChar::DirAL || direction == QChar::DirAN;
}

// The script Qt gives a character of text the words can take (the common
// script for characters that take their neighbours'), or Refused: control
// characters, soft hyphens, object and break characters, surrogates, marks,
// joiners and other format characters, Hangul jamo and the few letters the
// grapheme rules join to a neighbour, and anything running right to left.
int scriptOf(char16_t c)
{
    if (c < 0x80) {
        if (c < 0x20 || c == 0x7F)
            return Refused;
        const char16_t lower = c | 0x20;
        return lower >= u'a' && lower <= u'z' ? QChar::Script_Latin : QChar::Script_Common;
    }
    if (c < 0xA0 || c == 0xAD || c == 0xFFFC || QChar::isSurrogate(c))
        return Refused;
    if ((c >= 0x1100 && c <= 0x11FF) || (c >= 0xA960 && c <= 0xA97F) || (c >= 0xD7B0 && c <= 0xD7FF))
        return Refused;
    if (c == 0x0D4E || c == 0x0E33 || c == 0x0EB3 || c == 0xFF9E || c == 0xFF9F)
        return Refused;
    switch (QChar::category(c)) {
    case QChar::Mark_NonSpacing:
    case QChar::Mark_SpacingCombining:
    case QChar::Mark_Enclosing:
    case QChar::Other_Control:
    case QChar::Other_Format:
    case QChar::Other_Surrogate:
    case QChar::Separator_Line:
    case QChar::Separator_Paragraph:
        return Refused;
    default:
        break;
    }
    if (isRightToLeftDirection(QChar::direction(c)))
        return Refused;
    const int script = QChar::script(c);
    return script <= QChar::Script_Common ? QChar::Script_Common : script;
}

// Accepts fonts that shape each word as they shape it within a line: no
// spacing added between letters or words, no capitals changed, shaping on.
bool acceptsFont(const QFont& font)
{
    const bool noLetterSpacing =
        font.letterSpacing() == 0
        || (font.letterSpacingType() == QFont::PercentageSpacing && font.letterSpacing() == 100);
    return noLetterSpacing && font.wordSpacing() == 0 && font.capitalization() == QFont::MixedCase
           && !(font.styleStrategy() & QFont::PreferNoShaping);
}

// A word as it stands in a text, with the space before it and the space
// after it where it has them (kerning with a space moves the glyph before
// it): the advance of each of its characters, the leading space's included,
// and how far its last glyph reaches past the cursor after it where no
// space follows (Qt counts that into the width of a line that ends with it).
struct Word
{
    std::vector<int> advances;
    int overhang = 0;
    bool usable = false;
};

// One part laid out on a line of its own: its cursor positions from its
// start (part.size() + 1 of them) and whether each character became one
// glyph.
struct Shaped
{
    std::vector<int> x;
    bool oneGlyphEach = false;
};

// The words of one font and one script: Qt shapes a run of text by its
// script, and characters of the common script (digits, punctuation) take
// the script of the text around them, so "2009" kept from a Latin name is
// kept for Latin names only. Spaces and characters with a space after them
// are measured after a line holding a character of the script: a line of
// its own, never shaped with them, which only lends its script.
struct Context
{
    QFont font;
    int script = QChar::Script_Common;
    QString prefix;
    QFontMetricsF metrics;
    int spaceAdvance = 0;
    // The advance of a space followed by another.
    int doubleSpaceAdvance = 0;
    bool usable = false;
    QHash<QString, Word> words;
    QHash<char16_t, bool> spaceUnmovedAfter;

    Context(const QFont& f, int s, char16_t representative) : font(f), script(s), metrics(f)
    {
        if (script != QChar::Script_Common) {
            prefix += QChar(representative);
            prefix += QChar(LineSeparator);
        }
        // Two spaces on their own line, which must be the last: Qt leaves
        // the glyphs of a line of spaces out of its runs before a break.
        const char16_t spaces[] = {Space, Space};
        const auto shaped = shape({QStringView(spaces, 1), QStringView(spaces, 2)});
        spaceAdvance = shaped[0].x[1];
        doubleSpaceAdvance = shaped[1].x[1];
        // Kerning that moves the character after the pair changes what
        // follows it in ways the words alone do not show.
        usable = acceptsFont(font) && metrics.inFont(QChar(Space)) && shaped[0].oneGlyphEach
                 && shaped[1].oneGlyphEach && shaped[1].x[2] - shaped[1].x[1] == spaceAdvance;
    }

    // Lays out `parts` each on a line of its own after the prefix's line, all
    // in one layout: a line break ends a run of shaping, so no part is
    // shaped with another.
    std::vector<Shaped> shape(const std::vector<QStringView>& parts) const
    {
        QString text = prefix;
        std::vector<qsizetype> starts;
        for (const QStringView part : parts) {
            if (!starts.empty())
                text += QChar(LineSeparator);
            starts.push_back(text.size());
            text += part;
        }
        QTextLayout layout(text, font);
        QTextOption option(Qt::AlignLeft);
        option.setWrapMode(QTextOption::NoWrap);
        layout.setTextOption(option);
        layout.beginLayout();
        qreal y = 0;
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            line.setLineWidth(LineWidth);
            line.setPosition(QPointF(0, y));
            y += line.height();
        }
        layout.endLayout();

        std::vector<Shaped> result;
        result.reserve(parts.size());
        std::size_t index = 0;
        for (const QStringView part : parts) {
            Shaped shaped;
            const int start = static_cast<int>(starts[index++]);
            const int length = static_cast<int>(part.size());
            const QTextLine line = layout.lineForTextPosition(start);
            shaped.x.assign(static_cast<std::size_t>(length) + 1, 0);
            if (line.isValid() && line.textStart() == start) {
                const int origin = fixedPoint(line.cursorToX(start));
                for (int j = 1; j <= length; ++j)
                    shaped.x[static_cast<std::size_t>(j)] = fixedPoint(line.cursorToX(start + j)) - origin;
                qsizetype glyphs = 0;
                for (const QGlyphRun& run : line.glyphRuns(start, length))
                    glyphs += run.glyphIndexes().size();
                shaped.oneGlyphEach = glyphs == length;
            }
            result.push_back(std::move(shaped));
        }
        return result;
    }

    // Whether a space after `c` keeps its own advance: kerning that moves the
    // space moves what follows it, which words kept apart cannot show.
    // Measured once per character, each alone with a space, in one layout.
    void learnSpacesAfter(const std::vector<char16_t>& characters)
    {
        std::u16string pairs;
        pairs.reserve(2 * characters.size());
        std::vector<QStringView> parts;
        for (const char16_t c : characters) {
            pairs.push_back(c);
            pairs.push_back(Space);
        }
        for (std::size_t k = 0; k < characters.size(); ++k)
            parts.emplace_back(pairs.data() + 2 * k, 2);
        const std::vector<Shaped> shaped = shape(parts);
        for (std::size_t k = 0; k < characters.size(); ++k) {
            const Shaped& part = shaped[k];
            spaceUnmovedAfter.insert(characters[k], part.oneGlyphEach && part.x[2] - part.x[1] == spaceAdvance);
        }
    }
};

// The text laid out whole on one line, as the fitting lays it out: the
// cursor before each position, the line's width, and whether each character
// became one glyph. False when Qt made no single line of it.
bool layOutWhole(QStringView text, const QFont& font, std::vector<int>& positions, int& width, bool& oneGlyphEach)
{
    QTextLayout layout(text.toString(), font);
    QTextOption option(Qt::AlignLeft);
    option.setWrapMode(QTextOption::NoWrap);
    layout.setTextOption(option);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    if (line.isValid())
        line.setLineWidth(LineWidth);
    layout.endLayout();
    if (!line.isValid() || layout.lineCount() != 1)
        return false;
    const int n = static_cast<int>(text.size());
    positions.resize(static_cast<std::size_t>(n) + 1);
    for (int k = 0; k <= n; ++k)
        positions[static_cast<std::size_t>(k)] = fixedPoint(line.cursorToX(k));
    width = fixedPoint(line.naturalTextWidth());
    qsizetype glyphs = 0;
    for (const QGlyphRun& run : line.glyphRuns())
        glyphs += run.glyphIndexes().size();
    oneGlyphEach = glyphs == n;
    return true;
}

} // namespace zrwordadvancecache

class ZRWordAdvanceCache::Private
{
public:
    std::vector<std::unique_ptr<zrwordadvancecache::Context>> contexts;
    zrwordadvancecache::Context* last = nullptr;
    int wordCount = 0;
    // The words one text needs that are not known yet (with their spaces),
    // and where each starts in it.
    std::vector<QStringView> newWords;
    std::vector<qsizetype> newWordStarts;
    // Characters ending new words whose effect on a space is not known yet.
    std::vector<char16_t> unknownEnds;

    // The words of the text's font and script, or null for text the words
    // cannot answer for.
    zrwordadvancecache::Context* contextForText(QStringView text, const QFont& font);

    zrwordadvancecache::Context* contextFor(const QFont& font, int script, char16_t representative)
    {
        if (last && last->script == script && last->font == font)
            return last;
        for (const auto& context : contexts) {
            if (context->script == script && context->font == font)
                return last = context.get();
        }
        if (contexts.size() >= zrwordadvancecache::MaxContexts) {
            wordCount -= static_cast<int>(contexts.front()->words.size());
            contexts.erase(contexts.begin());
        }
        contexts.push_back(std::make_unique<zrwordadvancecache::Context>(font, script, representative));
        return last = contexts.back().get();
    }

    // What a font does to a space after each character is kept, as its
    // space's advance is: at most one entry per character.
    void clear()
    {
        for (const auto& context : contexts)
            context->words.clear();
        wordCount = 0;
    }

    enum class Outcome { Measured, Refused, Unknown };

    // The positions of the text from the words known, or Unknown with the
    // words missing in newWords.
    Outcome fill(const zrwordadvancecache::Context& context, QStringView text, std::vector<int>& positions,
                 int& width)
    {
        using namespace zrwordadvancecache;
        const qsizetype n = text.size();
        const char16_t* const chars = text.utf16();
        newWords.clear();
        newWordStarts.clear();
        // Each character's advance first, at positions[k + 1]; summed below.
        // A space takes the advance a space has before what follows it: a
        // space, nothing, or the word whose leading space it is.
        positions.resize(static_cast<std::size_t>(n) + 1);
        positions[0] = 0;
        int overhang = 0;
        for (qsizetype i = 0; i < n;) {
            if (chars[i] == Space) {
                const bool spaceFollows = i + 1 < n && chars[i + 1] == Space;
                positions[static_cast<std::size_t>(++i)] =
                    spaceFollows ? context.doubleSpaceAdvance : context.spaceAdvance;
                continue;
            }
            qsizetype end = i + 1;
            while (end < n && chars[end] != Space)
                ++end;
            // The word with its spaces, a key over the text's own characters,
            // copied only when kept.
            const qsizetype from = i > 0 ? i - 1 : i;
            const qsizetype to = end < n ? end + 1 : end;
            const QStringView key = text.sliced(from, to - from);
            const auto found = context.words.constFind(QString::fromRawData(key.data(), key.size()));
            if (found == context.words.cend()) {
                newWords.push_back(key);
                newWordStarts.push_back(from);
            } else if (!found->usable) {
                return Outcome::Refused;
            } else {
                std::copy(found->advances.begin(), found->advances.end(),
                          positions.begin() + static_cast<std::ptrdiff_t>(from) + 1);
                overhang = found->overhang;
            }
            i = end;
        }
        if (!newWords.empty())
            return Outcome::Unknown;
        for (std::size_t k = 1; k < positions.size(); ++k)
            positions[k] += positions[k - 1];
        width = positions.back() + (chars[n - 1] == Space ? 0 : overhang);
        return Outcome::Measured;
    }
};

ZRWordAdvanceCache::ZRWordAdvanceCache() : d(std::make_unique<Private>()) {}

ZRWordAdvanceCache::~ZRWordAdvanceCache() = default;

zrwordadvancecache::Context* ZRWordAdvanceCache::Private::contextForText(QStringView text, const QFont& font)
{
    using namespace zrwordadvancecache;
    const qsizetype n = text.size();
    if (n == 0 || n > MaxLength)
        return nullptr;
    const char16_t* const chars = text.utf16();
    int script = QChar::Script_Common;
    char16_t representative = 0;
    for (qsizetype i = 0; i < n; ++i) {
        const int s = scriptOf(chars[i]);
        if (s == Refused)
            return nullptr;
        if (s == QChar::Script_Common || s == script)
            continue;
        if (script != QChar::Script_Common)
            return nullptr;
        script = s;
        representative = chars[i];
    }
    Context* context = contextFor(font, script, representative);
    return context->usable ? context : nullptr;
}

bool ZRWordAdvanceCache::measureFromKeptWords(QStringView text, const QFont& font, std::vector<int>& positions,
                                              int& width)
{
    zrwordadvancecache::Context* context = d->contextForText(text, font);
    return context && d->fill(*context, text, positions, width) == Private::Outcome::Measured;
}

bool ZRWordAdvanceCache::measure(QStringView text, const QFont& font, std::vector<int>& positions, int& width)
{
    using namespace zrwordadvancecache;
    zrwordadvancecache::Context* found = d->contextForText(text, font);
    if (!found)
        return false;
    Context& context = *found;
    const Private::Outcome outcome = d->fill(context, text, positions, width);
    if (outcome != Private::Outcome::Unknown)
        return outcome == Private::Outcome::Measured;

    // A text with words not seen before is laid out whole, which answers
    // for it exactly, and its new words are kept as they stand in it.
    bool oneGlyphEach = false;
    if (!layOutWhole(text, font, positions, width, oneGlyphEach))
        return false;
    if (!oneGlyphEach)
        return true;
    if (d->wordCount + static_cast<int>(d->newWords.size()) > MaxWords)
        d->clear();
    // A word's spaces must have their advances from the word alone: the
    // characters before them must leave them alone.
    const char16_t* const chars = text.utf16();
    const auto beforeSpaces = [&](std::size_t index) {
        const QStringView key = d->newWords[index];
        const auto from = static_cast<std::size_t>(d->newWordStarts[index]);
        const char16_t beforeLeading = key.front() == Space && from > 0 ? chars[from - 1] : Space;
        const char16_t beforeTrailing = key.back() == Space ? key[key.size() - 2].unicode() : Space;
        return std::pair(beforeLeading, beforeTrailing);
    };
    std::vector<char16_t>& unknownEnds = d->unknownEnds;
    unknownEnds.clear();
    for (std::size_t index = 0; index < d->newWords.size(); ++index) {
        const auto [beforeLeading, beforeTrailing] = beforeSpaces(index);
        for (const char16_t c : {beforeLeading, beforeTrailing}) {
            if (c != Space && !context.spaceUnmovedAfter.contains(c)
                && std::find(unknownEnds.begin(), unknownEnds.end(), c) == unknownEnds.end())
                unknownEnds.push_back(c);
        }
    }
    if (!unknownEnds.empty())
        context.learnSpacesAfter(unknownEnds);
    for (std::size_t index = 0; index < d->newWords.size(); ++index) {
        const QStringView key = d->newWords[index];
        const auto from = static_cast<std::size_t>(d->newWordStarts[index]);
        const bool spaceAfter = key.back() == Space;
        Word word;
        word.usable = true;
        for (const QChar c : key)
            word.usable = word.usable && context.metrics.inFont(c);
        const auto [beforeLeading, beforeTrailing] = beforeSpaces(index);
        for (const char16_t c : {beforeLeading, beforeTrailing})
            word.usable = word.usable && (c == Space || context.spaceUnmovedAfter.value(c));
        const std::size_t count = static_cast<std::size_t>(key.size()) - (spaceAfter ? 1 : 0);
        word.advances.resize(count);
        for (std::size_t k = 0; k < count; ++k)
            word.advances[k] = positions[from + k + 1] - positions[from + k];
        // Only a word that ends the text shows how far its last glyph reaches.
        word.overhang = spaceAfter ? 0 : width - positions.back();
        QString owned = key.toString();
        if (!context.words.contains(owned)) {
            context.words.insert(std::move(owned), std::move(word));
            ++d->wordCount;
        }
    }
    return true;
}

void ZRWordAdvanceCache::clear()
{
    d->clear();
}
