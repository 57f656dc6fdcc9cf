#include "ZRAppKit/ZRWordAdvanceCache.h"

#include <QtCore/QHash>
#include <QtCore/QString>
#include <QtGui/QFont>
#include <QtGui/QFontMetricsF>
#include <QtGui/QGlyphRun>
#include <QtGui/QTextLayout>

#include <cmath>
#include <initializer_list>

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

// A word's cursor positions after each of its characters, from its start,
// and how far its last glyph reaches past the cursor after it (Qt counts
// that into the width of a line that ends with it).
struct Word
{
    std::vector<int> x;
    int overhang = 0;
    bool usable = false;
};

// What the pair of a space and a character next to it adds to the first of
// them, against each laid out alone.
struct Pair
{
    int correction = 0;
    bool usable = false;
};

// One part laid out on a line of its own: its cursor positions from its
// start (part.size() + 1 of them), the width of its line and whether each
// character became one glyph.
struct Shaped
{
    std::vector<int> x;
    int lineWidth = 0;
    bool oneGlyphEach = false;
};

// The words and pairs of one font and one script. Characters of the common
// script (digits, punctuation) take the script of the text around them, so
// words are shaped after a line holding a character of the script: a line
// of its own, never shaped with the word, which only lends its script.
struct Context
{
    QFont font;
    int script = QChar::Script_Common;
    QString prefix;
    QFontMetricsF metrics;
    int spaceAdvance = 0;
    bool usable = false;
    QHash<QString, Word> words;
    QHash<quint32, Pair> pairs;

    Context(const QFont& f, int s, char16_t representative) : font(f), script(s), metrics(f)
    {
        if (script != QChar::Script_Common) {
            prefix += QChar(representative);
            prefix += QChar(LineSeparator);
        }
        const QString space = QString(QChar(Space));
        const auto shaped = shape({space});
        usable = acceptsFont(font) && metrics.inFont(QChar(Space)) && shaped[0].oneGlyphEach;
        spaceAdvance = shaped[0].x[1];
    }

    // Lays out `parts` each on a line of its own after the prefix's line.
    std::vector<Shaped> shape(std::initializer_list<QStringView> parts) const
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
                shaped.lineWidth = fixedPoint(line.naturalTextWidth());
                qsizetype glyphs = 0;
                for (const QGlyphRun& run : layout.glyphRuns(start, length))
                    glyphs += run.glyphIndexes().size();
                shaped.oneGlyphEach = glyphs == length;
            }
            result.push_back(std::move(shaped));
        }
        return result;
    }

    Word measureWord(QStringView text) const
    {
        Word word;
        for (const QChar c : text) {
            if (!metrics.inFont(c))
                return word;
        }
        Shaped shaped = std::move(shape({text})[0]);
        word.usable = shaped.oneGlyphEach;
        word.overhang = shaped.lineWidth - shaped.x.back();
        shaped.x.erase(shaped.x.begin());
        word.x = std::move(shaped.x);
        return word;
    }

    Pair measurePair(char16_t first, char16_t second) const
    {
        const QChar a(first);
        const QChar b(second);
        const QString both = QString(a) + b;
        const auto shaped = shape({QStringView(&a, 1), QStringView(&b, 1), both});
        Pair pair;
        const bool oneGlyphEach = shaped[0].oneGlyphEach && shaped[1].oneGlyphEach && shaped[2].oneGlyphEach;
        const int firstAlone = shaped[0].x[1];
        const int secondAlone = shaped[1].x[1];
        const int firstInPair = shaped[2].x[1];
        const int secondInPair = shaped[2].x[2] - shaped[2].x[1];
        // Kerning that moves the second character changes what follows it
        // in ways the pair alone does not show.
        pair.usable = oneGlyphEach && secondInPair == secondAlone;
        pair.correction = firstInPair - firstAlone;
        return pair;
    }
};

} // namespace zrwordadvancecache

class ZRWordAdvanceCache::Private
{
public:
    std::vector<std::unique_ptr<zrwordadvancecache::Context>> contexts;
    zrwordadvancecache::Context* last = nullptr;
    int wordCount = 0;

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

    // Words and pairs are dropped together when the words reach the bound.
    void makeRoom()
    {
        if (wordCount < zrwordadvancecache::MaxWords)
            return;
        for (const auto& context : contexts) {
            context->words.clear();
            context->pairs.clear();
        }
        wordCount = 0;
    }

    const zrwordadvancecache::Word& word(zrwordadvancecache::Context& context, QStringView text)
    {
        // A key over the text's own characters, copied only when kept.
        const QString key = QString::fromRawData(text.data(), text.size());
        const auto found = context.words.constFind(key);
        if (found != context.words.cend())
            return *found;
        makeRoom();
        ++wordCount;
        return *context.words.insert(text.toString(), context.measureWord(text));
    }

    const zrwordadvancecache::Pair& pair(zrwordadvancecache::Context& context, char16_t first, char16_t second)
    {
        const quint32 key = (quint32(first) << 16) | second;
        const auto found = context.pairs.constFind(key);
        if (found != context.pairs.cend())
            return *found;
        makeRoom();
        return *context.pairs.insert(key, context.measurePair(first, second));
    }
};

ZRWordAdvanceCache::ZRWordAdvanceCache() : d(std::make_unique<Private>()) {}

ZRWordAdvanceCache::~ZRWordAdvanceCache() = default;

bool ZRWordAdvanceCache::measure(QStringView text, const QFont& font, std::vector<int>& positions, int& width)
{
    using namespace zrwordadvancecache;
    const qsizetype n = text.size();
    if (n == 0 || n > MaxLength)
        return false;
    const char16_t* const chars = text.utf16();
    int script = QChar::Script_Common;
    char16_t representative = 0;
    for (qsizetype i = 0; i < n; ++i) {
        const int s = scriptOf(chars[i]);
        if (s == Refused)
            return false;
        if (s == QChar::Script_Common || s == script)
            continue;
        if (script != QChar::Script_Common)
            return false;
        script = s;
        representative = chars[i];
    }
    Context& context = *d->contextFor(font, script, representative);
    if (!context.usable)
        return false;

    // Each character's advance first, at positions[k + 1]; summed below.
    positions.resize(static_cast<std::size_t>(n) + 1);
    positions[0] = 0;
    int overhang = 0;
    for (qsizetype i = 0; i < n;) {
        overhang = 0;
        if (chars[i] == Space) {
            positions[static_cast<std::size_t>(++i)] = context.spaceAdvance;
            continue;
        }
        qsizetype end = i + 1;
        while (end < n && chars[end] != Space)
            ++end;
        const Word& word = d->word(context, text.sliced(i, end - i));
        if (!word.usable)
            return false;
        overhang = word.overhang;
        int before = 0;
        for (const int x : word.x) {
            positions[static_cast<std::size_t>(++i)] = x - before;
            before = x;
        }
    }
    // Kerning between each space and its neighbours.
    for (qsizetype k = 0; k + 1 < n; ++k) {
        if (chars[k] != Space && chars[k + 1] != Space)
            continue;
        const Pair& pair = d->pair(context, chars[k], chars[k + 1]);
        if (!pair.usable)
            return false;
        positions[static_cast<std::size_t>(k) + 1] += pair.correction;
    }
    for (std::size_t k = 1; k < positions.size(); ++k)
        positions[k] += positions[k - 1];
    width = positions.back() + overhang;
    return true;
}

void ZRWordAdvanceCache::clear()
{
    for (const auto& context : d->contexts) {
        context->words.clear();
        context->pairs.clear();
    }
    d->wordCount = 0;
}
