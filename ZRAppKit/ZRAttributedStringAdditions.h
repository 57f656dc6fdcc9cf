#pragma once

// Measuring and drawing rich text (a QTextDocument: characters with formats,
// paragraphs with alignment, images as text objects), for rows and badges
// that must fit a name in a given width.
//
// Positions are the text's UTF-16 positions, as QTextDocument::toRawText()
// numbers them, and fitting only ever cuts at grapheme boundaries: a base
// letter keeps its combining marks, a surrogate pair stays whole. Widths are
// those of the laid-out glyphs (the text on one line per paragraph, nothing
// wrapped), so a range's width is the width of the box around its graphemes,
// right-to-left text included.
//
// Drawing names its painter (Qt keeps no current context). Text without a
// colour of its own is drawn in the painter's pen colour.
//
// Main thread only: the layout objects are shared, created on first use and
// kept for the life of the process.

#include <QtCore/QList>
#include <QtCore/QRectF>
#include <QtCore/QSizeF>
#include <QtGui/QTextFormat>

#include <memory>

class QColor;
class QFont;
class QPainter;
class QString;
class QTextDocument;

// A range of positions of the text.
struct ZRTextRange
{
    int location = 0;
    int length = 0;
    bool operator==(const ZRTextRange&) const = default;
};

// Alignments of drawInRectangle().
enum ZRTextAlignment : int { ZRTextAlignmentLeft = 0, ZRTextAlignmentRight = 1, ZRTextAlignmentCenter = 2 };

// A document holding `text` in `font` (and `color` when valid), for callers
// with a plain string.
std::unique_ptr<QTextDocument> zr_attributedString(const QString& text, const QFont& font, const QColor& color);

// Creates the shared layout objects for fitting and drawing when missing.
void initTextObjects();

// The longest start of the text (anchorStart) or the longest end that fits
// in `width`. A text that fits answers its whole range. Anchored at the end,
// a text that does not fit never answers its whole range, and answers an
// empty range at its end when not even its last grapheme fits; anchored at
// the start, such a text answers an empty range at 0.
ZRTextRange maxGlyphRangeForWidth(const QTextDocument& string, float width, bool anchorStart);
// The same for a plain string in one font, without a document.
ZRTextRange maxGlyphRangeForWidth(const QString& string, const QFont& font, float width, bool anchorStart);

// The size of the text laid out in lines of `width`, wrapped at word
// boundaries (within a word where one is longer than the line): the box
// around all lines, each line counted with 5 points of padding at either
// end (lines are laid out 10 points narrower than `width`), the height the
// lines' heights together. A zero size for an empty text.
QSizeF sizeForWidth(const QTextDocument& string, float width);

// Draws the text on one line at the top of `rect` (its glyphs' top at
// rect.y + 1) aligned by `alignment` (ZRTextAlignment; other values as
// left). A text wider than the rectangle is cut in the middle: its longest
// start, "…" and its longest end, each of the two within half the width the
// ellipsis leaves; when either half cannot hold one grapheme the text is
// drawn plainly instead, wrapped and clipped in the rectangle.
// `verticallyCentered` is not used: the line sits at the top either way.
void drawInRectangle(const QTextDocument& string, QPainter& painter, const QRectF& rect, int alignment,
                     bool verticallyCentered);
// The same for a plain string in one font, drawn in the painter's pen: what
// list rows draw, without making a document for every name.
void drawInRectangle(const QString& string, const QFont& font, QPainter& painter, const QRectF& rect, int alignment,
                     bool verticallyCentered);

// Draws the text plainly in `rect` twice, its own colours replaced: white at
// 40% opacity 2 points right and 1.5 points down, then grey 0.3 opaque 2
// points right, both without antialiasing, so it looks pressed into the
// surface.
void drawEmbossedInRect(const QTextDocument& string, QPainter& painter, const QRectF& rect);

// Fitting takes shortcuts (on by default): for text in which every character
// is a grapheme of its own, and for text in one font made of words it has
// measured before (ZRWordAdvanceCache), which it then does not lay out
// whole. With them off, grapheme boundaries and widths always come from the
// text's layout, which answers the same.
void setTextFittingShortcutsEnabled(bool enabled);

// Drops the words kept for fitting: the next texts are laid out whole again
// until their words are known once more.
void clearTextFittingWordCache();

// The text's image objects, in order of position; a run of equal ones
// counts once.
QList<QTextImageFormat> allTextAttachments(const QTextDocument& string);
