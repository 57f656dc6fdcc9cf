#pragma once

#include <QtCore/QByteArray>
#include <QtCore/QByteArrayView>
#include <QtCore/QHash>
#include <QtCore/QString>

#include <optional>
#include <vector>

// Hands an album data file to a property-list reader with the entries of the
// root's "Master Image List" dictionary left out, so that a pass that needs
// everything else need not tokenize the largest part of the file.
//
// It follows the markup just enough to find that dictionary and its end
// (tags, comments, CDATA sections, processing instructions, the document
// type). Whatever it does not expect (another encoding, markup or
// references in a key, a tag it cannot follow) makes it pass every byte on
// from there and marks its work as not to be trusted: the caller then reads
// the file again as it stands.
//
// With the entries checked, it also follows them as the reader would: plain
// elements of a property list, dictionaries of keys and values, integers,
// reals and dates the reader takes, text that is well-formed UTF-8 XML.
// Anything else (data, attributes, comments or references the reader would
// have to decode, an entry over 64 KB) is not trusted either, so a file the
// reader refuses among those entries is never passed as sound.
class VLAlbumDataPhotoListHider
{
public:
    enum class Entries {
        KeysKept,  // the keys of the entries left out are counted, per list
        Checked,   // the entries left out are checked, their keys not kept
    };

    VLAlbumDataPhotoListHider(int fd, Entries entries) : m_fd(fd), m_checked(entries == Entries::Checked) {}

    // A reader source: up to `size` bytes into `out`; 0 at the end, -1 on a read error.
    qint64 read(char* out, qint64 size);

    bool isTrustworthy() const { return !m_confused; }
    // One entry per photo list met, in the file's order: with the keys kept,
    // the keys left out with how often each came.
    const std::vector<QHash<QString, int>>& lists() const { return m_lists; }

private:
    enum class State { Start, Text, Open, Tag, Comment, CData, Instruction, DocumentType };
    enum class Element { Dict, Array, Key, String, Integer, Real, Date, True, False };
    struct Level {
        Element element;
        bool awaitingValue;  // a dictionary whose last key has no value yet
    };

    void passOn(const char* from, qsizetype length);
    void process(const char* p, const char* end);
    const char* checkEntries(const char* p, const char* end);
    bool checkItem(QByteArrayView text, QByteArrayView tag);
    static std::optional<Element> elementNamed(QByteArrayView name);
    const char* carryOver(const char* from, const char* end);
    void confuse();
    QByteArrayView tag() const { return QByteArrayView(m_tag, m_tagLength); }
    bool markupEnds(char c, QByteArrayView ending);
    void step(char c);
    void backToText();
    void endTag();
    void keyEnded();

    static constexpr qsizetype MaximumTag = 1024;
    static constexpr qsizetype MaximumCarry = 1 << 16;
    static constexpr int MaximumLevels = 32;
    int m_fd;
    bool m_checked;
    QByteArray m_in;
    QByteArray m_carry;
    QByteArray m_pending;
    qsizetype m_pendingAt = 0;
    State m_state = State::Start;
    char m_tag[MaximumTag];
    qsizetype m_tagLength = 0;
    char m_tail[3] = {0, 0, 0};
    qsizetype m_markupLength = 0;
    char m_quote = 0;
    int m_brackets = 0;
    int m_depth = 0;
    int m_rootDepth = 0;
    QByteArray m_firstElement;
    bool m_collecting = false;
    bool m_rootKey = false;
    int m_keyDepth = 0;
    QByteArray m_text;
    bool m_photoListNext = false;
    bool m_hiding = false;
    int m_listDepth = 0;
    bool m_confused = false;
    std::vector<QHash<QString, int>> m_lists;
    Level m_levels[MaximumLevels];
    int m_levelCount = 0;
};
