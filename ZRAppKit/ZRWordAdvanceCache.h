#pragma once

// Where the cursor stands at each position of a one-line text, without
// laying the text out when its words have been seen before: the text is cut
// at its spaces, and each word is kept as it stands between its spaces (the
// kerning with a space moves the glyph before it) with the advance of each
// of its characters. List rows fit thousands of names that share most of
// their words; laying each name out in full costs several times more.
//
// A text with a word not seen before is laid out whole, which answers for
// it, and its new words are kept from that layout. The advances are Qt's own
// fixed-point values (64ths of a point) summed as Qt sums them, so the
// positions equal those of the whole text laid out on one line by
// QTextLayout, position for position.
//
// Text for which that cannot be promised is refused, and the caller lays it
// out as it always does: anything but left-to-right text whose characters
// are each a grapheme of their own, of one script besides the common
// characters (which take their neighbours' script), without control
// characters, tabs, breaks or soft hyphens; fonts with letter or word
// spacing, changed capitals or shaping turned off, or whose kerning moves
// the second of two spaces. Words are not kept from a text whose glyphs are
// not one per character (ligatures), nor words with characters from a
// fallback font or beside a space that a neighbour's kerning moves; a text
// with such a word is refused the next time.
//
// The words kept are bounded: all are dropped when 20,000 are held. What a
// font does to a space after a character is measured once per character.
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
    // reaches past the end). False for text refused as above and for empty
    // text; both then mean nothing.
    bool measure(QStringView text, const QFont& font, std::vector<int>& positions, int& width);

    // The same, answered only from the words kept, laying nothing out:
    // false also when a word has not been seen before.
    bool measureFromKeptWords(QStringView text, const QFont& font, std::vector<int>& positions, int& width);

    // Drops every word kept (what each font does to a space after each
    // character, measured once, stays).
    void clear();

private:
    class Private;
    std::unique_ptr<Private> d;
};
