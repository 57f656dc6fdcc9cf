#pragma once

// Where the cursor stands at each position of a one-line text, found without
// laying the whole text out: the text is cut at its spaces, each distinct
// word is shaped once per font and its cursor positions are kept, and the
// kerning between a space and its neighbours is measured once per pair of
// characters. List rows fit thousands of names that share most of their
// words; laying each name out in full costs several times more.
//
// The positions are Qt's own fixed-point values (64ths of a point) summed as
// Qt sums them, so they equal those of the whole text laid out on one line
// by QTextLayout, position for position. Text for which that cannot be
// promised is refused, and the caller lays it out whole: anything but
// left-to-right text whose characters are each a grapheme of their own, in
// the font's own glyphs (no fallback font), of one script besides the common
// characters, without control characters, tabs, breaks or soft hyphens;
// words with ligatures or glyphs split from one character; spaces whose
// kerning moves the character after the pair; fonts with letter or word
// spacing, changed capitals or shaping turned off.
//
// The words kept are bounded: all are dropped when 20,000 are held.
//
// One thread only (the one that made it): it holds layouts of fonts.

#include <QtCore/QStringView>

#include <memory>
#include <vector>

class QFont;

class ZRWordAdvanceCache
{
public:
    ZRWordAdvanceCache();
    ~ZRWordAdvanceCache();
    ZRWordAdvanceCache(const ZRWordAdvanceCache&) = delete;
    ZRWordAdvanceCache& operator=(const ZRWordAdvanceCache&) = delete;

    // The cursor positions of `text` laid out on one line in `font`, in
    // 64ths of a point: positions[k] before character k, text.size() + 1 of
    // them; `width` that of the line (what QTextLine::naturalTextWidth()
    // answers: trailing spaces included, and the part of the last glyph that
    // reaches past the end). False for text this cannot
    // answer exactly and for empty text; both then mean nothing.
    bool measure(QStringView text, const QFont& font, std::vector<int>& positions, int& width);

    // Drops every word and pair kept.
    void clear();

private:
    class Private;
    std::unique_ptr<Private> d;
};
