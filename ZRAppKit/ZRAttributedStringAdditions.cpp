#include "ZRAppKit/ZRAttributedStringAdditions.h"

#include "ZRAppKit/ZRWordAdvanceCache.h"

#include "ZRFoundation/ZRStringAdditions.h"

#include "Platform/Foundation/Exception.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QThread>
#include <QtGui/QAbstractTextDocumentLayout>
#include <QtGui/QColor>
#include <QtGui/QFont>
#include <QtGui/QPainter>
#include <QtGui/QTextBlock>
#include <QtGui/QTextCursor>
#include <QtGui/QTextDocument>
#include <QtGui/QTextLayout>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <utility>
#include <vector>

namespace zrattributedstringadditions {

// Lines as wide as this never wrap: one line per paragraph.
constexpr qreal ContainerWidth = 10000000;
// Measured lines keep this much room at either end.
constexpr qreal LineFragmentPadding = 5;

using FormatRanges = QList<QTextLayout::FormatRange>;

void checkMainThread()
{
    const QCoreApplication* application = QCoreApplication::instance();
    PLATFORM_ASSERT(!application || QThread::currentThread() == application->thread());
}

inline bool isLineBreakCharacter(char16_t c)
{
    return c == QChar::ParagraphSeparator || c == u'\n' || c == u'\r';
}

// Paragraph and line breaks become line separators, which QTextLayout breaks
// at; positions stay as they are.
QString layoutText(QString text)
{
    // Most names have no breaks: leave their text shared.
    const char16_t* const begin = reinterpret_cast<const char16_t*>(text.constData());
    const char16_t* const end = begin + text.size();
    if (std::none_of(begin, end, [](char16_t c) { return isLineBreakCharacter(c); }))
        return text;
    for (QChar& c : text) {
        if (isLineBreakCharacter(c.unicode()))
            c = QChar::LineSeparator;
    }
    return text;
}

FormatRanges documentFormats(const QTextDocument& document)
{
    FormatRanges ranges;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            if (fragment.isValid())
                ranges.append({fragment.position(), fragment.length(), fragment.charFormat()});
        }
    }
    return ranges;
}

// Lays `layout` out in lines of `width`, one below the other from y = 0.
void layOut(QTextLayout& layout, qreal width)
{
    layout.beginLayout();
    qreal y = 0;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        line.setPosition(QPointF(0, y));
        y += line.height();
    }
    layout.endLayout();
}

bool isRightToLeft(char32_t code)
{
    switch (QChar::direction(code)) {
    case QChar::DirR:
    case QChar::DirAL:
    case QChar::DirAN:
    case QChar::DirRLE:
    case QChar::DirRLO:
    case QChar::DirRLI:
        return true;
    default:
        return false;
    }
}

// Whether a character is a grapheme of its own whatever surrounds it: not a
// mark, joiner, format character, Hangul jamo, prepended or spacing sign that
// the grapheme rules attach to a neighbour, nor half of a surrogate pair.
// Errs towards no: a character it answers no for only costs the slower way.
bool standsAlone(char16_t c)
{
    if (c < 0x0300)
        return true;
    if (QChar::isSurrogate(c))
        return false;
    if ((c >= 0x1100 && c <= 0x11FF) || (c >= 0xA960 && c <= 0xA97F) || (c >= 0xD7B0 && c <= 0xD7FF))
        return false;
    if (c == 0x0D4E || c == 0x0E33 || c == 0x0EB3 || c == 0xFF9E || c == 0xFF9F)
        return false;
    switch (QChar::category(c)) {
    case QChar::Mark_NonSpacing:
    case QChar::Mark_SpacingCombining:
    case QChar::Mark_Enclosing:
    case QChar::Other_Format:
        return false;
    default:
        return true;
    }
}

// What one pass over a text tells the fitting: whether any of it runs right
// to left, and whether every character is a grapheme of its own.
struct TextTraits
{
    bool rightToLeft = false;
    bool oneCharacterGraphemes = true;
};

TextTraits textTraits(const QString& text)
{
    TextTraits traits;
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = text.at(i).unicode();
        // Characters this low stand alone and run left to right.
        if (c < 0x0300)
            continue;
        char32_t code = c;
        if (QChar::isHighSurrogate(c) && i + 1 < n && text.at(i + 1).isLowSurrogate())
            code = QChar::surrogateToUcs4(c, text.at(++i).unicode());
        if (!standsAlone(c))
            traits.oneCharacterGraphemes = false;
        // Nothing below the Hebrew block runs right to left.
        if (code >= 0x0590 && isRightToLeft(code))
            traits.rightToLeft = true;
    }
    return traits;
}

// Whether a format holds only font properties and a plain text colour, which
// a layout without formats draws the same in that font and colour.
bool isFontAndColourOnly(const QTextCharFormat& format)
{
    const auto properties = format.properties();
    for (auto it = properties.cbegin(); it != properties.cend(); ++it) {
        const int id = it.key();
        if (id >= QTextFormat::FirstFontProperty && id <= QTextFormat::LastFontProperty)
            continue;
        if (id == QTextFormat::ForegroundBrush && format.foreground().style() == Qt::SolidPattern)
            continue;
        return false;
    }
    return true;
}

// How a run of text looks when it has one look throughout: its font and its
// colour (invalid: the painter's pen).
struct Look
{
    QFont font;
    QColor color;
};

Look lookOf(const QTextCharFormat& format, const QFont& base)
{
    const QBrush foreground = format.foreground();
    return {format.font().resolve(base), foreground.style() == Qt::SolidPattern ? foreground.color() : QColor()};
}

// Draws a layout; a layout without formats in `color` when it is valid.
void drawLayout(const QTextLayout& layout, QPainter& painter, const QPointF& position, const QColor& color)
{
    if (!color.isValid()) {
        layout.draw(&painter, position);
        return;
    }
    const QPen pen = painter.pen();
    painter.setPen(color);
    layout.draw(&painter, position);
    painter.setPen(pen);
}

bool& shortcutsEnabled()
{
    static bool enabled = true;
    return enabled;
}

// The last of 0 .. n - 1 for which `holds`, which holds from 0 up to some
// point and not after it (at 0 and n it is taken to hold and not, unasked),
// looked for outwards from `guess` and then by halves.
template <typename Holds>
int lastSatisfying(int n, int guess, const Holds& holds)
{
    int lo = 0;
    int hi = n;
    if (lo + 1 >= hi)
        return lo;
    const int start = std::clamp(guess, lo + 1, hi - 1);
    int step = 1;
    if (holds(start)) {
        lo = start;
        while (lo + step < hi && holds(lo + step)) {
            lo += step;
            step *= 2;
        }
        hi = std::min(hi, lo + step);
    } else {
        hi = start;
        while (hi - step > lo && !holds(hi - step)) {
            hi -= step;
            step *= 2;
        }
        lo = std::max(lo, hi - step);
    }
    while (lo + 1 < hi) {
        const int mid = lo + (hi - lo) / 2;
        (holds(mid) ? lo : hi) = mid;
    }
    return lo;
}

// The shared objects for fitting and drawing: the text laid out on one line
// per paragraph, its grapheme boundaries, and how wide a run of graphemes is.
class FittingText
{
public:
    void load(const QTextDocument& document)
    {
        load(layoutText(document.toRawText()), documentFormats(document), document.defaultFont());
    }

    void load(QString text, FormatRanges formats, const QFont& font)
    {
        // Fitting the start and then the end of one text, or drawing the
        // same rows again, lays it out once.
        if (m_loaded && text == m_text && formats == m_formats && font == m_font)
            return;
        m_loaded = true;
        m_text = std::move(text);
        m_formats = std::move(formats);
        m_font = font;
        // Text in one look is laid out without formats: Qt resolves the
        // fonts of formatted text item by item, which costs more than the
        // shaping itself.
        m_oneLook = m_formats.isEmpty()
                    || (m_formats.size() == 1 && m_formats[0].start == 0 && m_formats[0].length >= m_text.size()
                        && firstFormatIsFontAndColourOnly());
        m_look = m_formats.isEmpty() ? Look{m_font, QColor()} : firstFormatLook();
        m_extents.clear();

        // Text in one look made of words the cache can answer for is not
        // laid out until it is drawn whole: its positions are the words'.
        const int size = static_cast<int>(m_text.size());
        if (m_oneLook && shortcutsEnabled() && m_words.measure(m_text, m_look.font, m_fixedX, m_fixedWidth)) {
            m_fromWords = true;
            m_laidOut = false;
            m_bounds.resize(static_cast<std::size_t>(size) + 1);
            for (int position = 0; position <= size; ++position)
                m_bounds[static_cast<std::size_t>(position)] = position;
            m_simple = true;
            m_x.resize(m_fixedX.size());
            for (std::size_t k = 0; k < m_fixedX.size(); ++k)
                m_x[k] = m_fixedX[k] / qreal(64);
            return;
        }
        m_fromWords = false;
        layOutWhole();

        const TextTraits traits = textTraits(m_text);
        m_bounds.clear();
        m_bounds.reserve(static_cast<std::size_t>(size) + 1);
        m_bounds.push_back(0);
        if (traits.oneCharacterGraphemes && shortcutsEnabled()) {
            for (int position = 1; position <= size; ++position)
                m_bounds.push_back(position);
        } else {
            for (int position = 0; position < size;) {
                const int next = m_layout.nextCursorPosition(position, QTextLayout::SkipCharacters);
                position = next > position ? next : position + 1;
                m_bounds.push_back(std::min(position, size));
            }
        }
        m_simple = m_layout.lineCount() <= 1 && !traits.rightToLeft;
        m_x.assign(m_bounds.size(), std::numeric_limits<qreal>::quiet_NaN());
        if (!m_simple)
            measureGraphemes();
    }

    // Measures the next text afresh even when it is the last one.
    void forget() { m_loaded = false; }
    // Drops the words kept for measuring text without laying it out.
    void forgetWords() { m_words.clear(); }

    const QString& text() const { return m_text; }
    const FormatRanges& formats() const { return m_formats; }
    const QFont& font() const { return m_font; }
    // Draws the whole text, or the layout of part of it that sublayout() made.
    void draw(QPainter& painter, const QPointF& position) const
    {
        if (!m_laidOut)
            layOutWhole();
        draw(m_layout, painter, position);
    }
    void draw(const QTextLayout& layout, QPainter& painter, const QPointF& position) const
    {
        drawLayout(layout, painter, position, m_oneLook ? m_look.color : QColor());
    }
    // "…" laid out in `font`, kept while the font stays the same.
    const QTextLayout& ellipsis(const QFont& font)
    {
        if (m_ellipsis.text().isEmpty() || !(m_ellipsisFont == font)) {
            m_ellipsis.setText(horizontalEllipsisString());
            m_ellipsis.setFont(font);
            m_ellipsis.setCacheEnabled(true);
            m_ellipsisFont = font;
            layOut(m_ellipsis, ContainerWidth);
        }
        return m_ellipsis;
    }
    // The look of the first character.
    const Look& firstLook() const { return m_look; }
    int graphemeCount() const { return static_cast<int>(m_bounds.size()) - 1; }
    int position(int grapheme) const { return m_bounds[static_cast<std::size_t>(grapheme)]; }
    bool hasLines() const { return m_fromWords || m_layout.lineCount() > 0; }
    qreal firstLineWidth() const
    {
        return m_fromWords ? m_fixedWidth / qreal(64) : m_layout.lineAt(0).naturalTextWidth();
    }

    // The width of the box around graphemes [first, last).
    qreal width(int first, int last) const
    {
        if (first >= last)
            return 0;
        if (m_simple)
            return std::abs(x(last) - x(first));
        qreal left = std::numeric_limits<qreal>::max();
        qreal right = std::numeric_limits<qreal>::lowest();
        for (int k = first; k < last; ++k) {
            const auto& [l, r] = m_extents[static_cast<std::size_t>(k)];
            if (l > r)
                continue;
            left = std::min(left, l);
            right = std::max(right, r);
        }
        return left <= right ? right - left : 0;
    }

    // The longest start (anchorStart) or end of graphemes that fits, as
    // grapheme indexes [first, last).
    std::pair<int, int> fit(float width, bool anchorStart) const
    {
        const int n = graphemeCount();
        const qreal whole = hasLines() ? firstLineWidth() : 0;
        if (n == 0 || !hasLines() || whole <= width)
            return {0, n};
        // Graphemes are about equally wide: the answer is near its share of
        // the whole width, where the search starts.
        const int share = width > 0 ? static_cast<int>(n * (width / whole)) : 0;
        if (anchorStart) {
            const int last = lastSatisfying(n, share, [&](int k) {
                return static_cast<float>(this->width(0, k)) <= width;
            });
            return {0, last};
        }
        const int last = lastSatisfying(n, n - share, [&](int k) {
            return !(static_cast<float>(this->width(k, n)) <= width);
        });
        return {last + 1, n};
    }

    ZRTextRange range(std::pair<int, int> graphemes) const
    {
        const int from = position(graphemes.first);
        return {from, position(graphemes.second) - from};
    }

    // Positions [from, to) laid out on their own, with their formats.
    std::unique_ptr<QTextLayout> sublayout(int from, int to) const
    {
        FormatRanges formats;
        for (const auto& range : m_formats) {
            const int start = std::max(range.start, from);
            const int end = std::min(range.start + range.length, to);
            if (start < end && !m_oneLook)
                formats.append({start - from, end - start, range.format});
        }
        auto layout = std::make_unique<QTextLayout>(m_text.mid(from, to - from), m_oneLook ? m_look.font : m_font);
        layout->setFormats(formats);
        // Kept after laying out, or drawing would shape the text again.
        layout->setCacheEnabled(true);
        QTextOption option(Qt::AlignLeft);
        option.setWrapMode(QTextOption::NoWrap);
        layout->setTextOption(option);
        layOut(*layout, ContainerWidth);
        return layout;
    }

private:
    void layOutWhole() const
    {
        m_laidOut = true;
        m_layout.setText(m_text);
        m_layout.setFont(m_oneLook ? m_look.font : m_font);
        m_layout.setFormats(m_oneLook ? FormatRanges() : m_formats);
        m_layout.setCacheEnabled(true);
        QTextOption option(Qt::AlignLeft);
        option.setWrapMode(QTextOption::NoWrap);
        m_layout.setTextOption(option);
        layOut(m_layout, ContainerWidth);
    }

    // What the first format says, kept for the next text: rows of names
    // mostly share one format, which is slow to take apart.
    void readFirstFormat()
    {
        const QTextCharFormat& format = m_formats[0].format;
        if (m_firstFormatRead && format == m_firstFormat && m_font == m_firstFormatBase)
            return;
        m_firstFormatRead = true;
        m_firstFormat = format;
        m_firstFormatBase = m_font;
        m_firstFormatFontAndColourOnly = isFontAndColourOnly(format);
        m_firstFormatLook = lookOf(format, m_font);
    }
    bool firstFormatIsFontAndColourOnly()
    {
        readFirstFormat();
        return m_firstFormatFontAndColourOnly;
    }
    const Look& firstFormatLook()
    {
        readFirstFormat();
        return m_firstFormatLook;
    }

    // Where the line's cursor stands before grapheme `grapheme`, asked of the
    // layout once per text: fitting the start and the end asks again.
    qreal x(int grapheme) const
    {
        qreal& known = m_x[static_cast<std::size_t>(grapheme)];
        if (std::isnan(known))
            known = m_layout.lineAt(0).cursorToX(position(grapheme));
        return known;
    }

    // Each grapheme's horizontal extent from the glyphs laid out for it;
    // graphemes without glyphs get an empty extent (left above right).
    void measureGraphemes()
    {
        const int n = graphemeCount();
        m_extents.assign(static_cast<std::size_t>(n), {1, 0});
        for (int k = 0; k < n; ++k) {
            const int from = position(k);
            const auto runs = m_layout.glyphRuns(from, position(k + 1) - from);
            auto& [left, right] = m_extents[static_cast<std::size_t>(k)];
            for (const QGlyphRun& run : runs) {
                const QRectF box = run.boundingRect();
                if (left > right) {
                    left = box.left();
                    right = box.right();
                } else {
                    left = std::min(left, box.left());
                    right = std::max(right, box.right());
                }
            }
        }
    }

    QTextLayout m_ellipsis;
    QFont m_ellipsisFont;
    bool m_loaded = false;
    bool m_oneLook = true;
    bool m_firstFormatRead = false;
    QTextCharFormat m_firstFormat;
    QFont m_firstFormatBase;
    bool m_firstFormatFontAndColourOnly = false;
    Look m_firstFormatLook;
    Look m_look;
    QString m_text;
    FormatRanges m_formats;
    QFont m_font;
    mutable QTextLayout m_layout;
    mutable bool m_laidOut = false;
    // Positions from the words, in 64ths of a point, and the line's width.
    ZRWordAdvanceCache m_words;
    bool m_fromWords = false;
    std::vector<int> m_fixedX;
    int m_fixedWidth = 0;
    std::vector<int> m_bounds;
    bool m_simple = true;
    mutable std::vector<qreal> m_x;
    std::vector<std::pair<qreal, qreal>> m_extents;
};

// Kept for the life of the process and never destroyed: layouts hold font
// engines, which must not be released after the application object is gone.
FittingText*& textObjects()
{
    static FittingText* objects = nullptr;
    return objects;
}

FittingText& loadedText(const QTextDocument& document)
{
    checkMainThread();
    initTextObjects();
    FittingText& text = *textObjects();
    text.load(document);
    return text;
}

FittingText& loadedText(const QString& string, const QFont& font)
{
    checkMainThread();
    initTextObjects();
    FittingText& text = *textObjects();
    text.load(layoutText(string), FormatRanges(), font);
    return text;
}

qreal alignedX(const QRectF& rect, qreal width, int alignment)
{
    switch (alignment) {
    case ZRTextAlignmentRight:
        return rect.x() + rect.width() - width;
    case ZRTextAlignmentCenter:
        return rect.x() + (rect.width() - width) / 2;
    default:
        return rect.x();
    }
}

// The document wrapped at the rectangle's width and clipped to it.
void drawPlainly(const QTextDocument& document, QPainter& painter, const QRectF& rect)
{
    if (!(rect.width() > 0 && rect.height() > 0))
        return;
    const std::unique_ptr<QTextDocument> copy(document.clone());
    copy->setDocumentMargin(0);
    copy->setTextWidth(rect.width());
    painter.save();
    painter.translate(rect.topLeft());
    const QRectF clip(QPointF(0, 0), rect.size());
    painter.setClipRect(clip, Qt::IntersectClip);
    QAbstractTextDocumentLayout::PaintContext context;
    context.clip = clip;
    context.palette.setColor(QPalette::Text, painter.pen().color());
    copy->documentLayout()->draw(&painter, context);
    painter.restore();
}

} // namespace zrattributedstringadditions

std::unique_ptr<QTextDocument> zr_attributedString(const QString& text, const QFont& font, const QColor& color)
{
    auto document = std::make_unique<QTextDocument>();
    document->setDefaultFont(font);
    QTextCharFormat format;
    format.setFont(font);
    if (color.isValid())
        format.setForeground(color);
    QTextCursor cursor(document.get());
    cursor.insertText(text, format);
    return document;
}

void initTextObjects()
{
    zrattributedstringadditions::checkMainThread();
    if (!zrattributedstringadditions::textObjects())
        zrattributedstringadditions::textObjects() = new zrattributedstringadditions::FittingText;
}

ZRTextRange maxGlyphRangeForWidth(const QTextDocument& string, float width, bool anchorStart)
{
    const zrattributedstringadditions::FittingText& text = zrattributedstringadditions::loadedText(string);
    return text.range(text.fit(width, anchorStart));
}

ZRTextRange maxGlyphRangeForWidth(const QString& string, const QFont& font, float width, bool anchorStart)
{
    const zrattributedstringadditions::FittingText& text = zrattributedstringadditions::loadedText(string, font);
    return text.range(text.fit(width, anchorStart));
}

QSizeF sizeForWidth(const QTextDocument& string, float width)
{
    zrattributedstringadditions::checkMainThread();
    if (string.isEmpty())
        return QSizeF(0, 0);
    const qreal room = std::max<qreal>(width - 2 * zrattributedstringadditions::LineFragmentPadding, 0);
    QRectF used;
    bool any = false;
    qreal y = 0;
    for (QTextBlock block = string.begin(); block.isValid(); block = block.next()) {
        QTextLayout layout(block.text(), string.defaultFont());
        layout.setFormats(block.textFormats());
        QTextOption option(block.blockFormat().alignment() & Qt::AlignHorizontal_Mask);
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        option.setTextDirection(block.textDirection());
        layout.setTextOption(option);
        layout.beginLayout();
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            line.setLineWidth(room);
            line.setPosition(QPointF(0, y));
            const QRectF glyphs = line.naturalTextRect();
            const qreal usedWidth = glyphs.width() + 2 * zrattributedstringadditions::LineFragmentPadding;
            const QRectF lineUsed(glyphs.x(), y, usedWidth, line.height());
            used = any ? used.united(lineUsed) : lineUsed;
            any = true;
            y += line.height();
        }
        layout.endLayout();
    }
    return any ? used.size() : QSizeF(0, 0);
}

namespace zrattributedstringadditions {

// Draws the loaded text cut in the middle; `drawWhole` draws it plainly
// where a half cannot hold one grapheme.
void drawCutInTheMiddle(FittingText& text, QPainter& painter, const QRectF& rect, int alignment,
                        const std::function<void()>& drawWhole)
{
    if (!text.hasLines())
        return;
    const qreal whole = text.firstLineWidth();
    const qreal y = rect.y() + 1;
    if (whole <= rect.width()) {
        text.draw(painter, QPointF(alignedX(rect, whole, alignment), y));
        return;
    }

    // The ellipsis takes the look of the first character.
    const Look& look = text.firstLook();
    const QTextLayout& ellipsis = text.ellipsis(look.font);
    const qreal ellipsisWidth = ellipsis.lineAt(0).naturalTextWidth();

    const auto half = static_cast<float>((rect.width() - ellipsisWidth) / 2);
    const auto head = text.fit(half, true);
    const auto tail = text.fit(half, false);
    if (head.first == head.second || tail.first == tail.second) {
        drawWhole();
        return;
    }
    const qreal headWidth = text.width(head.first, head.second);
    const qreal tailWidth = text.width(tail.first, tail.second);
    const qreal x = alignedX(rect, headWidth + ellipsisWidth + tailWidth, alignment);
    const auto headLayout = text.sublayout(text.position(head.first), text.position(head.second));
    const auto tailLayout = text.sublayout(text.position(tail.first), text.position(tail.second));
    text.draw(*headLayout, painter, QPointF(x, y));
    drawLayout(ellipsis, painter, QPointF(x + headWidth, y), look.color);
    text.draw(*tailLayout, painter, QPointF(x + headWidth + ellipsisWidth, y));
}

} // namespace zrattributedstringadditions

void drawInRectangle(const QTextDocument& string, QPainter& painter, const QRectF& rect, int alignment,
                     bool /*verticallyCentered*/)
{
    if (string.isEmpty())
        return;
    zrattributedstringadditions::drawCutInTheMiddle(zrattributedstringadditions::loadedText(string), painter, rect,
                                                    alignment, [&] {
                                                        zrattributedstringadditions::drawPlainly(string, painter, rect);
                                                    });
}

void drawInRectangle(const QString& string, const QFont& font, QPainter& painter, const QRectF& rect, int alignment,
                     bool /*verticallyCentered*/)
{
    if (string.isEmpty())
        return;
    zrattributedstringadditions::drawCutInTheMiddle(
        zrattributedstringadditions::loadedText(string, font), painter, rect, alignment, [&] {
            zrattributedstringadditions::drawPlainly(*zr_attributedString(string, font, QColor()), painter, rect);
        });
}

void drawEmbossedInRect(const QTextDocument& string, QPainter& painter, const QRectF& rect)
{
    zrattributedstringadditions::checkMainThread();
    const std::unique_ptr<QTextDocument> copy(string.clone());
    QFont font = copy->defaultFont();
    font.setStyleStrategy(QFont::NoAntialias);
    copy->setDefaultFont(font);
    QTextCursor all(copy.get());
    all.select(QTextCursor::Document);

    painter.save();
    painter.setRenderHint(QPainter::TextAntialiasing, false);
    QTextCharFormat highlight;
    highlight.setFontStyleStrategy(QFont::NoAntialias);
    highlight.setForeground(QColor::fromRgbF(1, 1, 1, 0.4f));
    all.mergeCharFormat(highlight);
    zrattributedstringadditions::drawPlainly(*copy, painter, rect.translated(2, 1.5));

    QTextCharFormat face;
    face.setForeground(QColor::fromRgbF(0.3f, 0.3f, 0.3f, 1));
    all.mergeCharFormat(face);
    zrattributedstringadditions::drawPlainly(*copy, painter, rect.translated(2, 0));
    painter.restore();
}

void clearTextFittingWordCache()
{
    zrattributedstringadditions::checkMainThread();
    if (zrattributedstringadditions::textObjects())
        zrattributedstringadditions::textObjects()->forgetWords();
}

void setTextFittingShortcutsEnabled(bool enabled)
{
    zrattributedstringadditions::checkMainThread();
    zrattributedstringadditions::shortcutsEnabled() = enabled;
    // The next text is measured afresh, the way just chosen.
    if (zrattributedstringadditions::textObjects())
        zrattributedstringadditions::textObjects()->forget();
}

QList<QTextImageFormat> allTextAttachments(const QTextDocument& string)
{
    QList<QTextImageFormat> attachments;
    int previousEnd = -1;
    QTextCharFormat previous;
    for (QTextBlock block = string.begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            if (!fragment.isValid())
                continue;
            const QTextCharFormat format = fragment.charFormat();
            const bool continues = fragment.position() == previousEnd && format == previous;
            if (format.isImageFormat() && !continues)
                attachments.append(format.toImageFormat());
            previousEnd = fragment.position() + fragment.length();
            previous = format;
        }
    }
    return attachments;
}
