#include "Varnel/Source/Readers/VLAlbumDataPhotoListHider.h"

#include "Platform/Foundation/PropertyListReader.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <unistd.h>

namespace vlalbumdataphotolisthider {

namespace {

// Whether the eight bytes at `at` are all printable ASCII (0x20 to 0x7F)
// other than '&' and '>'.
bool isPlainAscii8(const unsigned char* at)
{
    std::uint64_t word;
    std::memcpy(&word, at, sizeof word);
    constexpr std::uint64_t ones = 0x0101010101010101ULL;
    constexpr std::uint64_t highs = 0x8080808080808080ULL;
    // A byte with its high bit set, or below 0x20 (subtracting 0x20 borrows
    // into its high bit), or equal to '&' or '>' (zero after the exclusive or).
    const auto hasZero = [](std::uint64_t v) { return (v - ones) & ~v & highs; };
    const std::uint64_t flagged = (word & highs) | ((word - 0x20 * ones) & ~word & highs)
        | hasZero(word ^ ('&' * ones)) | hasZero(word ^ ('>' * ones));
    return flagged == 0;
}

// Whether `text` is one to eighteen ASCII digits and nothing else.
bool isShortDigitRun(QByteArrayView text)
{
    if (text.isEmpty() || text.size() > 18)
        return false;
    return std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

} // namespace

// Whether `text` is character data that XML takes as it stands: no control
// characters but tabs and line feeds, only the predefined entities, no
// "]]>", and UTF-8 with no surrogates, overlong forms or the non-characters
// U+FFFE and U+FFFF.
bool isPlainCharacterData(QByteArrayView text)
{
    const auto* const begin = reinterpret_cast<const unsigned char*>(text.data());
    const auto* const end = begin + text.size();
    for (const unsigned char* at = begin; at < end;) {
        // Printable ASCII other than '&' and '>' as it comes, eight bytes at
        // a time while there are eight.
        while (end - at >= 8 && isPlainAscii8(at))
            at += 8;
        while (at < end && *at >= 0x20 && *at < 0x80 && *at != '&' && *at != '>')
            ++at;
        if (at == end)
            break;
        const unsigned char c = *at;
        if (c < 0x80) {
            if (c < 0x20 && c != '\t' && c != '\n')
                return false;
            if (c == '&') {
                const QByteArrayView rest(reinterpret_cast<const char*>(at), end - at);
                qsizetype length = 0;
                for (const char* entity : {"&amp;", "&lt;", "&gt;", "&quot;", "&apos;"}) {
                    if (rest.startsWith(entity)) {
                        length = qsizetype(std::strlen(entity));
                        break;
                    }
                }
                if (!length)
                    return false;
                at += length;
                continue;
            }
            if (c == '>' && at - begin >= 2 && at[-1] == ']' && at[-2] == ']')
                return false;
            ++at;
            continue;
        }
        int following = 0;
        unsigned char low = 0x80;
        unsigned char high = 0xBF;
        if (c >= 0xC2 && c <= 0xDF) {
            following = 1;
        } else if (c >= 0xE0 && c <= 0xEF) {
            following = 2;
            if (c == 0xE0)
                low = 0xA0;
            else if (c == 0xED)
                high = 0x9F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            following = 3;
            if (c == 0xF0)
                low = 0x90;
            else if (c == 0xF4)
                high = 0x8F;
        } else {
            return false;
        }
        if (end - at <= following || at[1] < low || at[1] > high)
            return false;
        for (int i = 2; i <= following; ++i) {
            if (at[i] < 0x80 || at[i] > 0xBF)
                return false;
        }
        if (c == 0xEF && at[1] == 0xBF && (at[2] == 0xBE || at[2] == 0xBF))
            return false;
        at += following + 1;
    }
    return true;
}

bool isBlankText(QByteArrayView text)
{
    return std::all_of(text.begin(), text.end(),
                       [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; });
}

} // namespace vlalbumdataphotolisthider

qint64 VLAlbumDataPhotoListHider::read(char* out, qint64 size)
{
    while (m_pendingAt == m_pending.size()) {
        m_pending.resize(0);
        m_pendingAt = 0;
        // An entry cut by the last read comes first.
        const qsizetype carried = m_carry.size();
        m_in.resize(carried + (1 << 16));
        if (carried)
            std::memcpy(m_in.data(), m_carry.constData(), std::size_t(carried));
        m_carry.resize(0);
        ssize_t got;
        do
            got = ::read(m_fd, m_in.data() + carried, std::size_t(m_in.size() - carried));
        while (got < 0 && errno == EINTR);
        if (got < 0)
            return -1;
        if (got == 0) {
            if (!carried)
                return 0;
            // The file ends inside the entries: the reader tells how.
            confuse();
            m_pending.append(m_in.constData(), carried);
            continue;
        }
        process(m_in.constData(), m_in.constData() + carried + got);
    }
    const qint64 take = std::min<qint64>(size, m_pending.size() - m_pendingAt);
    std::memcpy(out, m_pending.constData() + m_pendingAt, std::size_t(take));
    m_pendingAt += take;
    return take;
}

void VLAlbumDataPhotoListHider::passOn(const char* from, qsizetype length)
{
    if (!m_hiding || m_confused)
        m_pending.append(from, length);
}

void VLAlbumDataPhotoListHider::process(const char* p, const char* end)
{
    while (p < end) {
        if (m_confused) {
            m_pending.append(p, end - p);
            return;
        }
        if (m_state == State::Text && m_hiding && m_checked) {
            p = checkEntries(p, end);
            continue;
        }
        if (m_state == State::Text && m_hiding && !m_collecting) {
            // Inside the list left out: from tag to tag, passing nothing on.
            const void* found = std::memchr(p, '<', std::size_t(end - p));
            if (!found) {
                p = end;
                continue;
            }
            const char* open = static_cast<const char*>(found);
            const char* close = open + 1;
            bool plain = close < end && *close != '!' && *close != '?';
            for (; plain && close < end && *close != '>'; ++close)
                plain = *close != '"' && *close != '\'';
            if (plain && close < end && close + 1 - open <= MaximumTag) {
                // Only the depth, the list's end and its keys matter here.
                const qsizetype length = close + 1 - open;
                p = close + 1;
                if (open[1] == '/') {
                    if (--m_depth == m_listDepth - 1) {
                        m_hiding = false;
                        m_pending.append(open, length);
                    }
                } else if (close[-1] != '/' && length > 2) {
                    ++m_depth;
                    const char after = length > 4 ? open[4] : 0;
                    if (m_depth == m_listDepth + 1 && std::memcmp(open, "<key", std::min<qsizetype>(length, 4)) == 0
                        && (after == '>' || after == ' ' || after == '\t' || after == '\n' || after == '\r')) {
                        m_collecting = true;
                        m_keyDepth = m_depth;
                        m_text.resize(0);
                        m_rootKey = false;
                    }
                } else if (length <= 2) {
                    confuse();
                }
                continue;
            }
            // Anything else the general way.
            p = open + 1;
            m_state = State::Open;
            m_tagLength = 0;
            m_tag[m_tagLength++] = '<';
            continue;
        }
        if (m_state == State::Text) {
            // Text up to the next markup, in one step.
            const void* found = std::memchr(p, '<', std::size_t(end - p));
            const char* stop = found ? static_cast<const char*>(found) : end;
            if (m_collecting) {
                // Keys are short; a longer one is left to the full pass.
                if (m_text.size() + (stop - p) > MaximumTag) {
                    confuse();
                    continue;
                }
                m_text.append(p, stop - p);
            }
            passOn(p, stop - p);
            p = stop;
            if (p < end) {
                passOn(p, 1);
                ++p;
                m_state = State::Open;
                m_tagLength = 0;
                m_tag[m_tagLength++] = '<';
            }
            continue;
        }
        if (m_state == State::Tag) {
            // A tag up to its end, quotes followed.
            const char* at = p;
            bool ended = false;
            while (at < end) {
                const char c = *at++;
                if (m_quote) {
                    if (c == m_quote)
                        m_quote = 0;
                } else if (c == '"' || c == '\'') {
                    m_quote = c;
                } else if (c == '>') {
                    ended = true;
                    break;
                }
            }
            const qsizetype length = at - p;
            if (m_tagLength + length > MaximumTag) {
                confuse();
                m_pending.append(p, end - p);
                return;
            }
            std::memcpy(m_tag + m_tagLength, p, std::size_t(length));
            m_tagLength += length;
            passOn(p, length);
            p = at;
            if (ended)
                endTag();
            continue;
        }
        const char c = *p++;
        const bool wasHiding = m_hiding;
        step(c);
        if (!wasHiding || m_confused)
            m_pending.append(c);
    }
}

void VLAlbumDataPhotoListHider::confuse()
{
    m_confused = true;
    m_hiding = false;
}

// Whether markup ends with `c`, at `ending` (three characters at most)
// after what opened it.
bool VLAlbumDataPhotoListHider::markupEnds(char c, QByteArrayView ending)
{
    ++m_markupLength;
    m_tail[0] = m_tail[1];
    m_tail[1] = m_tail[2];
    m_tail[2] = c;
    return m_markupLength >= ending.size() && QByteArrayView(m_tail, 3).endsWith(ending);
}

void VLAlbumDataPhotoListHider::step(char c)
{
    switch (m_state) {
    case State::Start:
        // A UTF-8 byte order mark and blanks may come before the first markup.
        if (c == '<') {
            m_state = State::Open;
            m_tagLength = 0;
            m_tag[m_tagLength++] = '<';
        } else if (!(c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\xEF' || c == '\xBB'
                     || c == '\xBF')) {
            confuse();
        }
        return;
    case State::Text:
    case State::Tag:
        return;
    case State::Open:
        m_tag[m_tagLength++] = c;
        if (tag() == "<!--") {
            m_state = State::Comment;
        } else if (tag() == "<![CDATA[") {
            m_state = State::CData;
        } else if (tag() == "<?") {
            m_state = State::Instruction;
        } else if (tag() == "<!DOCTYPE") {
            m_state = State::DocumentType;
            m_quote = 0;
            m_brackets = 0;
        } else if (tag().startsWith("<!")) {
            if (!QByteArrayView("<![CDATA[").startsWith(tag()) && !QByteArrayView("<!DOCTYPE").startsWith(tag())
                && !QByteArrayView("<!--").startsWith(tag()))
                confuse();
        } else {
            m_state = State::Tag;
            m_quote = 0;
            if (c == '>')
                endTag();
        }
        // Markup inside a key is more than text: left to the full pass.
        if (m_collecting && m_state != State::Open && m_state != State::Tag && m_state != State::Text)
            confuse();
        return;
    case State::Comment:
        if (markupEnds(c, "-->"))
            backToText();
        return;
    case State::CData:
        if (markupEnds(c, "]]>"))
            backToText();
        return;
    case State::Instruction:
        if (m_tagLength < MaximumTag)
            m_tag[m_tagLength++] = c;
        if (markupEnds(c, "?>")) {
            // Only UTF-8 is followed byte by byte.
            const QByteArray instruction = tag().toByteArray().toLower();
            if (instruction.startsWith("<?xml") && instruction.contains("encoding") && !instruction.contains("utf-8"))
                confuse();
            backToText();
        }
        return;
    case State::DocumentType:
        if (m_quote) {
            if (c == m_quote)
                m_quote = 0;
        } else if (c == '"' || c == '\'') {
            m_quote = c;
        } else if (c == '[') {
            ++m_brackets;
        } else if (c == ']') {
            --m_brackets;
        } else if (c == '>' && m_brackets <= 0) {
            backToText();
        } else if (c == '<' && m_brackets > 0) {
            // An internal subset: declarations are not followed here.
            confuse();
        }
        return;
    }
}

void VLAlbumDataPhotoListHider::backToText()
{
    m_state = State::Text;
    m_markupLength = 0;
    m_tail[0] = m_tail[1] = m_tail[2] = 0;
}

void VLAlbumDataPhotoListHider::endTag()
{
    backToText();
    const QByteArrayView text = tag();
    const bool closing = text.startsWith("</");
    const qsizetype begin = closing ? 2 : 1;
    qsizetype stop = begin;
    while (stop < text.size() && text[stop] != ' ' && text[stop] != '\t' && text[stop] != '\n'
           && text[stop] != '\r' && text[stop] != '/' && text[stop] != '>')
        ++stop;
    const QByteArrayView name = text.sliced(begin, stop - begin);
    const bool empty = !closing && text.size() >= 2 && text[text.size() - 2] == '/';
    if (name.isEmpty()) {
        confuse();
        return;
    }
    if (closing) {
        if (m_collecting) {
            if (name != "key" || m_depth != m_keyDepth) {
                confuse();
                return;
            }
            keyEnded();
        }
        --m_depth;
        if (m_hiding && m_depth == m_listDepth - 1) {
            m_hiding = false;
            m_pending.append(text.data(), text.size());
        }
        return;
    }
    if (m_collecting) {
        confuse();
        return;
    }
    const int depthBefore = m_depth;
    if (m_firstElement.isEmpty())
        m_firstElement = name.toByteArray();
    if (m_rootDepth == 0 && name == "dict" && (depthBefore == 0 || (depthBefore == 1 && m_firstElement == "plist")))
        m_rootDepth = depthBefore + 1;
    if (!empty)
        ++m_depth;
    const int level = depthBefore + 1;  // the element's own depth
    if (m_rootDepth > 0 && level == m_rootDepth + 1 && !m_hiding) {
        // An entry of the root: its key, or the value that follows one.
        if (name == "key" && !empty) {
            m_collecting = true;
            m_keyDepth = m_depth;
            m_text.resize(0);
            m_rootKey = true;
            return;
        }
        if (m_photoListNext && name == "dict") {
            m_lists.emplace_back();
            if (!empty) {
                m_hiding = true;
                m_listDepth = m_depth;
                m_levels[0] = {Element::Dict, false};
                m_levelCount = 1;
            }
        }
        m_photoListNext = false;
        return;
    }
    if (m_hiding && level == m_listDepth + 1 && name == "key" && !empty) {
        m_collecting = true;
        m_keyDepth = m_depth;
        m_text.resize(0);
        m_rootKey = false;
    }
}

void VLAlbumDataPhotoListHider::keyEnded()
{
    m_collecting = false;
    // References and carriage returns read otherwise than they are written.
    if (m_text.contains('&') || m_text.contains('\r')) {
        confuse();
        return;
    }
    if (m_rootKey)
        m_photoListNext = m_text == "Master Image List";
    else
        ++m_lists.back()[QString::fromUtf8(m_text)];
}

// Inside the list left out, with its entries checked: item by item (the
// text up to a tag, and the tag), what the end of the data read so far cuts
// kept for the next read.
const char* VLAlbumDataPhotoListHider::checkEntries(const char* p, const char* end)
{
    while (p < end && m_hiding) {
        const void* open = std::memchr(p, '<', std::size_t(end - p));
        if (!open)
            return carryOver(p, end);
        const char* tagStart = static_cast<const char*>(open);
        const void* close = std::memchr(tagStart, '>', std::size_t(end - tagStart));
        if (!close)
            return carryOver(p, end);
        const char* after = static_cast<const char*>(close) + 1;
        if (!checkItem(QByteArrayView(p, tagStart - p), QByteArrayView(tagStart, after - tagStart))) {
            confuse();
            return p;
        }
        p = after;
    }
    return p;
}

const char* VLAlbumDataPhotoListHider::carryOver(const char* from, const char* end)
{
    if (end - from > MaximumCarry) {
        confuse();
        return from;
    }
    m_carry = QByteArray(from, end - from);
    return end;
}

// The property-list element of a tag's name, if it is one the entries may hold.
std::optional<VLAlbumDataPhotoListHider::Element> VLAlbumDataPhotoListHider::elementNamed(QByteArrayView name)
{
    const char* const bytes = name.data();
    const auto is = [bytes](const char* spelled, std::size_t length) { return std::memcmp(bytes, spelled, length) == 0; };
    switch (name.size()) {
    case 3:
        if (is("key", 3))
            return Element::Key;
        break;
    case 4:
        if (is("dict", 4))
            return Element::Dict;
        if (is("real", 4))
            return Element::Real;
        if (is("date", 4))
            return Element::Date;
        if (is("true", 4))
            return Element::True;
        break;
    case 5:
        if (is("array", 5))
            return Element::Array;
        if (is("false", 5))
            return Element::False;
        break;
    case 6:
        if (is("string", 6))
            return Element::String;
        break;
    case 7:
        if (is("integer", 7))
            return Element::Integer;
        break;
    default:
        break;
    }
    return std::nullopt;
}

// Text and the tag after it, inside the list left out: whether the reader
// would take them as they are.
bool VLAlbumDataPhotoListHider::checkItem(QByteArrayView text, QByteArrayView tagText)
{
    using vlalbumdataphotolisthider::isBlankText;
    using vlalbumdataphotolisthider::isPlainCharacterData;
    using vlalbumdataphotolisthider::isShortDigitRun;
    using Kind = platform::PropertyListReader::Kind;
    if (tagText.size() < 3)
        return false;
    Level& top = m_levels[m_levelCount - 1];
    // The text belongs to the element open here.
    switch (top.element) {
    case Element::Dict:
    case Element::Array:
        if (!isBlankText(text))
            return false;
        break;
    case Element::Key:
    case Element::String:
        if (!isPlainCharacterData(text))
            return false;
        break;
    case Element::Integer:
    case Element::Real:
        // Up to 18 decimal digits: an integer or a real the reader takes as it stands.
        if (isShortDigitRun(text))
            break;
        [[fallthrough]];
    case Element::Date: {
        const Kind kind = top.element == Element::Integer ? Kind::Integer
            : top.element == Element::Real                ? Kind::Real
                                                          : Kind::Date;
        if (text.contains('&') || !isPlainCharacterData(text)
            || !platform::PropertyListReader::acceptsScalarText(kind, text))
            return false;
        break;
    }
    case Element::True:
    case Element::False:
        if (!text.isEmpty())
            return false;
        break;
    }
    if (tagText[1] == '/') {
        if (elementNamed(tagText.sliced(2, tagText.size() - 3)) != top.element || top.awaitingValue)
            return false;
        const Element ended = top.element;
        if (--m_levelCount == 0) {
            // The list's own end.
            m_hiding = false;
            m_depth = m_listDepth - 1;
            m_pending.append(tagText.data(), tagText.size());
            return true;
        }
        if (ended == Element::Key)
            m_levels[m_levelCount - 1].awaitingValue = true;
        return true;
    }
    const bool empty = tagText[tagText.size() - 2] == '/';
    const QByteArrayView name = tagText.sliced(1, tagText.size() - (empty ? 3 : 2));
    const std::optional<Element> found = elementNamed(name);
    if (!found || (top.element != Element::Dict && top.element != Element::Array))
        return false;
    const Element element = *found;
    if (top.element == Element::Dict) {
        // Keys and values by turns.
        if ((element == Element::Key) == top.awaitingValue)
            return false;
        top.awaitingValue = element == Element::Key && empty;
    } else if (element == Element::Key) {
        return false;
    }
    if (empty)
        return element != Element::Integer && element != Element::Real && element != Element::Date;
    if (m_levelCount == MaximumLevels)
        return false;
    m_levels[m_levelCount++] = {element, false};
    return true;
}
