#include "Platform/Foundation/StringSearch.h"

#include "Platform/Foundation/Exception.h"

#include <QtCore/QChar>
#include <QtCore/QStringView>

#include <vector>

namespace platform {

namespace {

// Reads the code point at `i` (a surrogate pair as one) and moves past it.
char32_t nextCodePoint(QStringView text, qsizetype& i)
{
    const QChar c = text[i++];
    if (c.isHighSurrogate() && i < text.size() && text[i].isLowSurrogate())
        return QChar::surrogateToUcs4(c, text[i++]);
    return c.unicode();
}

// Combining marks, and the vowel and final jamo of a decomposed Hangul
// syllable, belong to the character before them.
bool continuesSequence(char32_t codePoint)
{
    return QChar::combiningClass(codePoint) != 0 || (codePoint >= 0x1160 && codePoint <= 0x11FF);
}

// One composed character sequence and what it compares as.
struct Sequence {
    qsizetype start;
    qsizetype end;
    QString key;
};

QString comparisonKey(QStringView sequence, StringSearchOptions options)
{
    QString key = sequence.toString().normalized(QString::NormalizationForm_D);
    if (options & StringSearchOption::DiacriticInsensitive) {
        QString bare;
        bare.reserve(key.size());
        for (qsizetype i = 0; i < key.size();) {
            const qsizetype start = i;
            if (QChar::category(nextCodePoint(key, i)) != QChar::Mark_NonSpacing)
                bare.append(QStringView(key).mid(start, i - start));
        }
        key = bare;
    }
    if (options & StringSearchOption::CaseInsensitive)
        key = key.toCaseFolded();
    return key;
}

std::vector<Sequence> sequences(QStringView text, qsizetype offset, StringSearchOptions options)
{
    std::vector<Sequence> result;
    qsizetype i = 0;
    while (i < text.size()) {
        const qsizetype start = i;
        nextCodePoint(text, i);
        while (i < text.size()) {
            qsizetype next = i;
            if (!continuesSequence(nextCodePoint(text, next)))
                break;
            i = next;
        }
        result.push_back({offset + start, offset + i, comparisonKey(text.mid(start, i - start), options)});
    }
    return result;
}

// Text without any unit from U+0300 on has no combining marks and no
// canonically equivalent spellings, so comparing units gives the same answer.
bool hasOnlySimpleCharacters(QStringView text)
{
    for (const QChar c : text) {
        if (c.unicode() >= 0x300)
            return false;
    }
    return true;
}

Range literalSearch(QStringView within, qsizetype offset, QStringView target, StringSearchOptions options)
{
    const Qt::CaseSensitivity cs =
        (options & StringSearchOption::CaseInsensitive) ? Qt::CaseInsensitive : Qt::CaseSensitive;
    const bool backwards = options.testFlag(StringSearchOption::Backwards);
    qsizetype found = -1;
    if (options & StringSearchOption::Anchored) {
        if (backwards)
            found = within.endsWith(target, cs) ? within.size() - target.size() : -1;
        else
            found = within.startsWith(target, cs) ? 0 : -1;
    } else {
        // The start given explicitly: without it Qt 6.4 starts at size() and
        // compares the unit just past the view.
        if (!backwards)
            found = within.indexOf(target, 0, cs);
        else if (target.size() <= within.size())
            found = within.lastIndexOf(target, within.size() - target.size(), cs);
    }
    if (found < 0)
        return NotFoundRange;
    return Range{std::size_t(offset + found), std::size_t(target.size())};
}

Range sequenceSearch(QStringView within, qsizetype offset, QStringView target, StringSearchOptions options)
{
    const std::vector<Sequence> haystack = sequences(within, offset, options);
    const std::vector<Sequence> needle = sequences(target, 0, options);
    if (needle.size() > haystack.size())
        return NotFoundRange;
    const std::size_t last = haystack.size() - needle.size();
    const bool backwards = options.testFlag(StringSearchOption::Backwards);
    const bool anchored = options.testFlag(StringSearchOption::Anchored);
    for (std::size_t step = 0; step <= last; ++step) {
        const std::size_t first = backwards ? last - step : step;
        bool matches = true;
        for (std::size_t k = 0; k < needle.size() && matches; ++k)
            matches = haystack[first + k].key == needle[k].key;
        if (matches) {
            const qsizetype start = haystack[first].start;
            return Range{std::size_t(start), std::size_t(haystack[first + needle.size() - 1].end - start)};
        }
        if (anchored)
            break;
    }
    return NotFoundRange;
}

} // namespace

Range rangeOfString(const QString& string, const QString& target, StringSearchOptions options, Range range)
{
    if (!range.fitsIn(std::size_t(string.size()))) {
        Exception::raise(Exception::RangeError, QStringLiteral("Range {%1, %2} out of bounds; string length %3")
                                                    .arg(range.location)
                                                    .arg(range.length)
                                                    .arg(string.size()));
    }
    if (target.isEmpty())
        return NotFoundRange;
    const qsizetype offset = qsizetype(range.location);
    const QStringView within = QStringView(string).mid(offset, qsizetype(range.length));
    const bool literal = !(options & StringSearchOption::DiacriticInsensitive)
        && ((options & StringSearchOption::Literal)
            || (hasOnlySimpleCharacters(within) && hasOnlySimpleCharacters(target)));
    return literal ? literalSearch(within, offset, target, options) : sequenceSearch(within, offset, target, options);
}

} // namespace platform
