// The filter that leaves the photo entries of AlbumData.xml out of a reader's
// way, with those entries checked: what it passes as sound the whole read
// takes too, and it is sound for what the applications write.

#include "Varnel/Source/Readers/VLAlbumDataPhotoListHider.h"

#include "tests/fixtures/AlbumDataWriter.h"
#include "tests/fixtures/ExampleLibraries.h"
#include "support/TestSupport.h"

#include "Platform/Foundation/PropertyList.h"
#include "Platform/Foundation/PropertyListReader.h"

#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <functional>
#include <unistd.h>

namespace vlalbumdataphotolisthidertests {

using platform::Value;
using platform::ValueDictionary;

const QString PhotoListKey = QStringLiteral("Master Image List");

struct HiddenRead {
    bool trusted = false;
    bool read = false;
    Value root;
};

HiddenRead readWithEntriesChecked(const QString& path)
{
    HiddenRead result;
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return result;
    VLAlbumDataPhotoListHider hider(fd, VLAlbumDataPhotoListHider::Entries::Checked);
    platform::PropertyListReader reader;
    reader.openSource([&hider](char* buffer, qint64 size) { return hider.read(buffer, size); }, path);
    if (reader.next() != platform::PropertyListReader::Kind::End)
        result.root = reader.value();
    result.read = !reader.hasFailed() && reader.finish() && result.root.hasValue();
    result.trusted = hider.isTrustworthy();
    ::close(fd);
    return result;
}

// The whole read's root with its photo list emptied: what the filter leaves.
Value withoutPhotoEntries(const Value& root)
{
    ValueDictionary dictionary = root.dictionary();
    dictionary.insert_or_assign(PhotoListKey, Value(ValueDictionary()));
    return Value(dictionary);
}

class VLAlbumDataPhotoListHiderTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        m_path = m_dir.filePath(QStringLiteral("AlbumData.xml"));
        fixtures::writeAlbumDataXml(fixtures::sampleIPhoto8Library(), m_dir.path(), m_path);
        m_written = testsupport::readFile(m_path);
        const qsizetype key = m_written.indexOf("<key>Master Image List</key>");
        ASSERT_GT(key, 0);
        m_listStart = m_written.indexOf("<dict>", key) + qsizetype(qstrlen("<dict>"));
        ASSERT_GT(m_listStart, key);
        m_firstInteger = m_written.indexOf("<integer>", m_listStart);
        ASSERT_GT(m_firstInteger, m_listStart);
        ASSERT_LT(m_firstInteger, m_written.indexOf("</dict>\n</dict>", m_listStart));
    }

    // The written file with `entries` put first in its photo list.
    QByteArray withEntries(const QByteArray& entries) const
    {
        QByteArray data = m_written;
        return data.insert(m_listStart, entries);
    }

    // The written file with its first integer among the photos changed.
    QByteArray withFirstPhotoText(const QByteArray& from, const QByteArray& to) const
    {
        QByteArray data = m_written;
        const qsizetype at = data.indexOf(from, m_firstInteger);
        return data.replace(at, from.size(), to);
    }

    // Entries that put `entry`'s value text `shift` bytes before the end of
    // the filter's first read.
    QByteArray entryAcrossFirstRead(const QByteArray& key, const QByteArray& element, const QByteArray& text, int shift) const
    {
        const QByteArray open = "<key>" + key + "</key><" + element + ">";
        const QByteArray fillerOpen = "<key>filler</key><string>";
        const QByteArray fillerClose = "</string>";
        const qsizetype fill = 65536 - shift - m_listStart - fillerOpen.size() - fillerClose.size() - open.size();
        return fillerOpen + QByteArray(fill, 'a') + fillerClose + open + text + "</" + element + ">";
    }

    QTemporaryDir m_dir;
    QString m_path;
    QByteArray m_written;
    qsizetype m_listStart = 0;
    qsizetype m_firstInteger = 0;
};

enum class Verdict {
    Sound,    // the whole read takes it, and the filter vouches for it
    Refused,  // the whole read refuses it
    Either,   // the whole read takes it; the filter may leave it to that read
};

// Writes `data` as the album data file at `path` and compares the filtered
// read with the whole one under `verdict`.
void expectVerdict(const QString& path, const QByteArray& data, Verdict verdict)
{
    testsupport::writeFile(path, data);
    platform::ErrorPtr error;
    const Value whole = platform::readPropertyListFile(path, nullptr, &error);
    const HiddenRead hidden = readWithEntriesChecked(path);
    if (verdict == Verdict::Refused) {
        EXPECT_FALSE(whole.hasValue());
        EXPECT_FALSE(hidden.trusted && hidden.read);
        return;
    }
    ASSERT_TRUE(whole.isDictionary());
    if (verdict == Verdict::Sound) {
        EXPECT_TRUE(hidden.trusted);
        EXPECT_TRUE(hidden.read);
    }
    if (hidden.trusted && hidden.read) {
        EXPECT_TRUE(hidden.root == withoutPhotoEntries(whole));
    }
}

TEST_F(VLAlbumDataPhotoListHiderTest, whatItVouchesForTheWholeReadTakesWithTheSameValues)
{
    // Many photos' worth of entries, so that entries are cut between reads.
    QByteArray many;
    for (int i = 0; i < 3000; ++i) {
        many += "\r\n\t<key>" + QByteArray::number(1000 + i) + "</key>\n\t<dict>\n\t\t<key>Caption</key><string>Tom &amp; "
            "Jerry &lt;caf\xC3\xA9&gt; \xE6\x97\xA5\xE6\x9C\xAC \xF0\x9F\x98\x80 &quot;&apos;</string>\n"
            "\t\t<key>Rating</key><integer>-" + QByteArray::number(i) + "</integer><key>Aspect</key><real>1.5e0</real>"
            "<key>Taken</key><date>2011-05-12T12:34:56Z</date><key>Flagged</key><true/><key>Hidden</key><false/>"
            "<key>Comment</key><string/><key>Title</key><string></string><key>Faces</key><array><dict>"
            "<key>rect</key><string>{{0.1, 0.2}, {0.3, 0.4}}</string></dict><array/></array><key/><dict/>\n\t</dict>";
    }
    const struct {
        const char* what;
        QByteArray data;
        Verdict verdict;
    } rows[] = {
        {"as written", m_written, Verdict::Sound},
        {"many entries of every plain kind", withEntries(many), Verdict::Sound},
        {"a sound integer cut by the first read", withEntries(entryAcrossFirstRead("n", "integer", "123456", 3)), Verdict::Sound},
        {"a sound date cut by the first read", withEntries(entryAcrossFirstRead("d", "date", "2011-05-12T12:34:56Z", 10)), Verdict::Sound},
        {"a bad integer", withFirstPhotoText("<integer>", "<integer>x"), Verdict::Refused},
        {"a bad integer cut by the first read", withEntries(entryAcrossFirstRead("n", "integer", "12x4", 2)), Verdict::Refused},
        {"a bad integer just after the first read", withEntries(entryAcrossFirstRead("n", "integer", "12x4", 0)), Verdict::Refused},
        {"a bad real", withEntries("<key>r</key><real>1.5.5</real>"), Verdict::Refused},
        {"a bad date", withEntries("<key>d</key><date>2011-13-45</date>"), Verdict::Refused},
        {"an empty integer", withEntries("<key>n</key><integer/>"), Verdict::Refused},
        {"an unknown element", withEntries("<key>s</key><strung>x</strung>"), Verdict::Refused},
        {"an element inside a string", withEntries("<key>s</key><string>a<b/>c</string>"), Verdict::Refused},
        {"mismatched ends", withEntries("<key>s</key><string>x</integer>"), Verdict::Refused},
        {"a key without a value", withEntries("<key>a</key><key>b</key><string>x</string>"), Verdict::Refused},
        {"a value without a key", withEntries("<string>x</string>"), Verdict::Refused},
        {"a key in an array", withEntries("<key>a</key><array><key>b</key></array>"), Verdict::Refused},
        {"text in a dictionary", withEntries("stray<key>a</key><string>x</string>"), Verdict::Refused},
        {"text inside true", withEntries("<key>a</key><true>yes</true>"), Verdict::Refused},
        {"an undeclared entity", withEntries("<key>s</key><string>&nbsp;</string>"), Verdict::Refused},
        {"a bare ampersand", withEntries("<key>s</key><string>a & b</string>"), Verdict::Refused},
        {"broken UTF-8", withEntries("<key>s</key><string>caf\xC3(</string>"), Verdict::Refused},
        {"a surrogate in UTF-8", withEntries("<key>s</key><string>\xED\xA0\x80</string>"), Verdict::Refused},
        {"a control character", withEntries("<key>s</key><string>a\x01</string>"), Verdict::Refused},
        {"a CDATA end in text", withEntries("<key>s</key><string>a]]>b</string>"), Verdict::Refused},
        {"the file ending among the photos", m_written.left(m_firstInteger + 4), Verdict::Refused},
        {"a comment in an entry", withEntries("<key>s</key><string>a<!-- c -->b</string>"), Verdict::Either},
        {"a CDATA section", withEntries("<key>s</key><string><![CDATA[a<b]]></string>"), Verdict::Either},
        {"a character reference", withEntries("<key>s</key><string>&#233;</string>"), Verdict::Either},
        {"a character reference in an integer", withEntries("<key>n</key><integer>&#49;</integer>"), Verdict::Either},
        {"data", withEntries("<key>b</key><data>AAEC</data>"), Verdict::Either},
        {"an attribute", withEntries("<key>s</key><string id=\"1\">x</string>"), Verdict::Either},
        {"a string longer than one read", withEntries("<key>s</key><string>" + QByteArray(200000, 'a') + "</string>"), Verdict::Either},
        // Numbers written as plain digits, as the applications write most.
        {"digits as an integer and a real", withEntries("<key>n</key><integer>0</integer><key>r</key><real>126255600</real>"), Verdict::Sound},
        {"eighteen digits", withEntries("<key>n</key><integer>999999999999999999</integer><key>r</key><real>123456789012345678</real>"), Verdict::Sound},
        {"nineteen digits beyond the signed range", withEntries("<key>n</key><integer>9999999999999999999</integer>"), Verdict::Either},
        {"twenty-one digits as an integer", withEntries("<key>n</key><integer>999999999999999999999</integer>"), Verdict::Refused},
        {"digits as a date", withEntries("<key>d</key><date>20110512</date>"), Verdict::Refused},
        {"digits with a blank inside", withEntries("<key>n</key><integer>12 34</integer>"), Verdict::Refused},
        {"digits after a sign", withEntries("<key>n</key><integer>+12</integer><key>r</key><real>-12</real>"), Verdict::Sound},
        // Names that are nearly those of the elements.
        {"a tag of another case", withEntries("<key>s</key><String>x</String>"), Verdict::Refused},
        {"a tag longer than any element", withEntries("<key>s</key><integers>1</integers>"), Verdict::Refused},
        {"an end of another element's name of the same length", withEntries("<key>r</key><real>1</date>"), Verdict::Refused},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        expectVerdict(m_path, row.data, row.verdict);
    }
}

// Text is scanned eight bytes at a time: a character the reader refuses, or
// one that needs a closer look, is found at every place within those eight.
TEST_F(VLAlbumDataPhotoListHiderTest, textIsJudgedWhereverACharacterFallsInIt)
{
    const struct {
        const char* what;
        QByteArray inserted;
        Verdict verdict;
    } kinds[] = {
        {"a control character", "\x01", Verdict::Refused},
        {"a delete character", "\x7F", Verdict::Sound},
        {"a tab and a line feed", "\t\n", Verdict::Sound},
        {"an entity", "&amp;", Verdict::Sound},
        {"a bare ampersand", "& ", Verdict::Refused},
        {"a greater-than sign", ">", Verdict::Sound},
        {"a CDATA end", "]]>", Verdict::Refused},
        {"two bytes of UTF-8", "\xC3\xA9", Verdict::Sound},
        {"a cut UTF-8 sequence", "\xC3", Verdict::Refused},
        {"a non-character", "\xEF\xBF\xBE", Verdict::Refused},
    };
    for (const auto& kind : kinds) {
        for (int before = 0; before < 17; ++before) {
            SCOPED_TRACE(testing::Message() << kind.what << " after " << before << " characters");
            const QByteArray text = QByteArray(before, 'a') + kind.inserted + QByteArray(9, 'b');
            expectVerdict(m_path, withEntries("<key>s</key><string>" + text + "</string>"), kind.verdict);
        }
    }
}

} // namespace vlalbumdataphotolisthidertests
