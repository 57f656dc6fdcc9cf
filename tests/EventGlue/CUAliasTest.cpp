#include "EventGlue/CUAlias.h"

#include "EventGlue/AUAlias.h"
#include "EventGlue/AUString.h"
#include "EventGlue/CUFileManagerAdditions.h"
#include "Platform/Files/FinderInfo.h"
#include "support/TestSupport.h"

#include <QtCore/QDir>
#include <QtCore/QFile>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>

namespace {

class CUAliasTest : public ::testing::Test
{
protected:
    QString path(const QString& relative) const { return QDir::cleanPath(folder.filePath(relative)); }
    void makeFolder(const QString& relative) { ASSERT_TRUE(QDir().mkpath(path(relative))); }
    testsupport::TemporaryFolder folder;
};

} // namespace

TEST_F(CUAliasTest, RecordsFollowTheirTargetThroughTheOrigin)
{
    makeFolder(QStringLiteral("Library/Masters"));
    testsupport::writeFile(path(QStringLiteral("Library/Masters/a.jpg")), "jpeg");
    testsupport::writeFile(path(QStringLiteral("Library/shortcut")), "");
    auto alias = CUAlias::aliasWithPath(path(QStringLiteral("Library/Masters/a.jpg")),
                                        path(QStringLiteral("Library/shortcut")));
    ASSERT_TRUE(alias);
    bool changed = true;
    EXPECT_EQ(alias->resolveAliasRelativeToPath(QString(), &changed), path(QStringLiteral("Library/Masters/a.jpg")));
    EXPECT_FALSE(changed);

    // The library moves as a whole: the path from the origin finds the target.
    ASSERT_TRUE(QDir().rename(path(QStringLiteral("Library")), path(QStringLiteral("Moved"))));
    EXPECT_TRUE(alias->resolveAlias().isNull());
    EXPECT_EQ(alias->resolveAliasRelativeToPath(path(QStringLiteral("Moved/shortcut")), &changed),
              path(QStringLiteral("Moved/Masters/a.jpg")));
    EXPECT_TRUE(changed);
    EXPECT_EQ(alias->aliasPath(), path(QStringLiteral("Moved/Masters/a.jpg")));  // the record was updated
    EXPECT_EQ(alias->resolveAlias(), path(QStringLiteral("Moved/Masters/a.jpg")));

    // Stored and restored byte-exact; gone targets resolve to nothing.
    CUAlias restored(alias->aliasData());
    EXPECT_EQ(restored.aliasData(), alias->aliasData());
    ASSERT_TRUE(QFile::remove(path(QStringLiteral("Moved/Masters/a.jpg"))));
    EXPECT_TRUE(restored.resolveAlias().isNull());
    EXPECT_FALSE(CUAlias::aliasWithPath(path(QStringLiteral("nothing"))));
}

// Records written by a Mac stay as they are and resolve to nothing here.
TEST_F(CUAliasTest, MacRecordsAreKeptAndResolveToNothing)
{
    const QByteArray macRecord = QByteArray::fromHex("00000000015A000200000A4D6163696E746F7368444400") +
        QByteArray(300, '\x11');
    CUAlias alias(macRecord);
    EXPECT_EQ(alias.aliasData(), macRecord);
    EXPECT_FALSE(alias.isOwnRecord());
    EXPECT_TRUE(alias.resolveAlias().isNull());
    EXPECT_EQ(alias.aliasData(), macRecord);

    AUAlias descriptor(macRecord);
    EXPECT_EQ(descriptor.aliasValue(), macRecord);
    EXPECT_TRUE(descriptor.path().isNull());
    EXPECT_TRUE(descriptor.objectValue().isNull());
    EXPECT_FALSE(descriptor.coerceToDescriptorType(platform::aetype::UnicodeText));
}

TEST_F(CUAliasTest, AliasDescriptorGivesItsPathAsText)
{
    testsupport::writeFile(path(QStringLiteral("photo.jpg")), "x");
    AUAlias descriptor(CUAlias::aliasWithPath(path(QStringLiteral("photo.jpg")))->aliasData());
    EXPECT_EQ(descriptor.path(), path(QStringLiteral("photo.jpg")));
    EXPECT_EQ(descriptor.objectValue().toString(), path(QStringLiteral("photo.jpg")));
    const auto text = std::dynamic_pointer_cast<AUString>(descriptor.coerceToDescriptorType(platform::aetype::UnicodeText));
    ASSERT_TRUE(text);
    EXPECT_EQ(text->stringValue(), path(QStringLiteral("photo.jpg")));
}

TEST_F(CUAliasTest, AliasFilesResolveAlsoInChainsAndAfterMoving)
{
    makeFolder(QStringLiteral("Library/Originals"));
    testsupport::writeFile(path(QStringLiteral("Library/Originals/IMG_1.JPG")), "jpeg");
    const QByteArray info = QByteArray("JPEGGKON").leftJustified(platform::FinderInfoSize, '\0');
    ASSERT_TRUE(platform::setFinderInfo(path(QStringLiteral("Library/Originals/IMG_1.JPG")), info, nullptr));
    const QString aliasFile = path(QStringLiteral("Library/IMG_1 alias"));
    // Relative to the folder that will hold the alias file.
    const auto record =
        CUAlias::aliasWithPath(path(QStringLiteral("Library/Originals/IMG_1.JPG")), path(QStringLiteral("Library")));
    ASSERT_TRUE(record);
    ASSERT_TRUE(record->writeToPath(aliasFile));
    EXPECT_TRUE(CUAlias::isAliasFileFromPath(aliasFile));
    EXPECT_FALSE(CUAlias::isAliasFileFromPath(path(QStringLiteral("Library/Originals/IMG_1.JPG"))));
    const QByteArray aliasInfo = platform::finderInfo(aliasFile, nullptr).value_or(QByteArray());
    EXPECT_EQ(aliasInfo.left(8), QByteArray("JPEGGKON"));  // a plain file's alias takes its type and creator
    EXPECT_TRUE(platform::finderFlags(aliasInfo) & platform::FinderFlagIsAlias);

    // An alias file to the alias file.
    const QString second = path(QStringLiteral("second alias"));
    ASSERT_TRUE(CUAlias::aliasWithPath(aliasFile)->writeToPath(second));
    platform::ErrorPtr error;
    EXPECT_EQ(CUAlias::pathFromAliasFile(second, false, &error), path(QStringLiteral("Library/Originals/IMG_1.JPG")));
    EXPECT_FALSE(error);

    // The library moves with its alias file inside.
    ASSERT_TRUE(QDir().rename(path(QStringLiteral("Library")), path(QStringLiteral("Elsewhere"))));
    EXPECT_EQ(CUAlias::pathFromAliasFile(path(QStringLiteral("Elsewhere/IMG_1 alias")), false, &error),
              path(QStringLiteral("Elsewhere/Originals/IMG_1.JPG")));
    // The chain from outside is broken now: its first link's record has nothing to go by.
    EXPECT_TRUE(CUAlias::pathFromAliasFile(second, false, &error).isNull());
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code(), -43);
    EXPECT_TRUE(CUAlias::pathFromAliasFile(path(QStringLiteral("missing")), false, &error).isNull());
    EXPECT_EQ(error->code(), -1);
}

TEST_F(CUAliasTest, WalkingAPathResolvesLinksAndAliases)
{
    makeFolder(QStringLiteral("real/sub"));
    makeFolder(QStringLiteral("links"));
    testsupport::writeFile(path(QStringLiteral("real/sub/file")), "x");
    ASSERT_TRUE(QFile::link(QStringLiteral("../real"), path(QStringLiteral("links/relative"))));
    ASSERT_TRUE(QFile::link(path(QStringLiteral("nowhere")), path(QStringLiteral("links/dangling"))));
    ASSERT_TRUE(QFile::link(path(QStringLiteral("links/loopB")), path(QStringLiteral("links/loopA"))));
    ASSERT_TRUE(QFile::link(path(QStringLiteral("links/loopA")), path(QStringLiteral("links/loopB"))));
    ASSERT_TRUE(CUAlias::aliasWithPath(path(QStringLiteral("real/sub")))->writeToPath(path(QStringLiteral("links/alias"))));
    // A second way to the folder "links/relative" leads to: no circle.
    ASSERT_TRUE(QFile::link(QStringLiteral("../../links/relative"), path(QStringLiteral("real/sub/back"))));
    // A link whose destination runs through the circle below.
    ASSERT_TRUE(QFile::link(QStringLiteral("loopA/x"), path(QStringLiteral("links/intoLoop"))));

    const struct {
        const char* what;
        QString path;
        QString expected;
        bool circular = false;
    } cases[] = {
        {"no links", QStringLiteral("real/sub/file"), QStringLiteral("real/sub/file")},
        {"missing tail", QStringLiteral("real/none/deeper"), QStringLiteral("real/none/deeper")},
        {"relative link from its own folder", QStringLiteral("links/relative/sub/file"),
         QStringLiteral("real/sub/file")},
        {"dangling link, then more", QStringLiteral("links/dangling/more"), QStringLiteral("nowhere/more")},
        {"alias file", QStringLiteral("links/alias/file"), QStringLiteral("real/sub/file")},
        {"two links to one folder", QStringLiteral("links/relative/sub/back/sub/file"),
         QStringLiteral("real/sub/file")},
        {"destination through a circle of links", QStringLiteral("links/intoLoop/more"),
         QStringLiteral("links/loopA/x"), true},
    };
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.what);
        platform::ErrorPtr error;
        const QString resolved = CUAlias::pathByResolvingSymlinksAndAliasesInPath(path(entry.path), &error);
        EXPECT_EQ(bool(error), entry.circular);
        if (error) {
            EXPECT_EQ(error->localizedDescription(),
                      QStringLiteral("Path %1 contains circular alias/symlink references").arg(path(entry.path)));
        }
        // The temporary folder itself may lie behind a link: compare below it.
        EXPECT_TRUE(resolved.endsWith(u'/' + entry.expected)) << resolved.toStdString();
    }
    platform::ErrorPtr error;
    CUAlias::pathByResolvingSymlinksAndAliasesInPath(path(QStringLiteral("links/loopA/x")), &error);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->localizedDescription(),
              QStringLiteral("Path %1 contains circular alias/symlink references").arg(path(QStringLiteral("links/loopA/x"))));
}

// A chain of links is followed as far as the system follows one (40 links
// in one lookup): a legitimate chain of 33 to 40 is no circle; one more is,
// for the system as for the walk.
TEST_F(CUAliasTest, LinkChainsAreFollowedAsFarAsTheSystemFollowsThem)
{
    makeFolder(QStringLiteral("real/sub"));
    testsupport::writeFile(path(QStringLiteral("real/sub/file")), "x");
    const struct {
        int links;
        bool circular;
    } cases[] = {{1, false}, {32, false}, {33, false}, {40, false}, {41, true}, {60, true}};
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.links);
        const QString folder = QStringLiteral("chain%1").arg(entry.links);
        makeFolder(folder);
        // link0 -> link1 -> ... -> the last link -> real/sub
        for (int i = 0; i < entry.links; ++i) {
            const QString target = i + 1 < entry.links ? QStringLiteral("link%1").arg(i + 1) : path(QStringLiteral("real/sub"));
            ASSERT_TRUE(QFile::link(target, path(folder + QStringLiteral("/link%1").arg(i))));
        }
        const QString start = path(folder + QStringLiteral("/link0/file"));
        char* system = ::realpath(QFile::encodeName(start).constData(), nullptr);
        const int systemError = system ? 0 : errno;
        std::free(system);
        EXPECT_EQ(systemError, entry.circular ? ELOOP : 0);

        platform::ErrorPtr error;
        const QString resolved = CUAlias::pathByResolvingSymlinksAndAliasesInPath(start, &error);
        EXPECT_EQ(bool(error), entry.circular);
        if (error) {
            EXPECT_EQ(error->localizedDescription(),
                      QStringLiteral("Path %1 contains circular alias/symlink references").arg(start));
        } else {
            EXPECT_TRUE(resolved.endsWith(QStringLiteral("/real/sub/file"))) << resolved.toStdString();
        }
    }
}

TEST_F(CUAliasTest, AliasFileTypesFollowTheTarget)
{
    makeFolder(QStringLiteral("Photos.app/Contents"));
    makeFolder(QStringLiteral("Plain folder"));
    testsupport::writeFile(path(QStringLiteral("untyped.jpg")), "x");
    const struct {
        const char* what;
        QString target;
        std::uint32_t type;
        std::uint32_t creator;
    } cases[] = {
        {"application", QStringLiteral("Photos.app"), 0x66617061, 0x4D414353},    // 'fapa' 'MACS'
        {"folder", QStringLiteral("Plain folder"), 0x66647270, 0x4D414353},        // 'fdrp' 'MACS'
        {"file without codes", QStringLiteral("untyped.jpg"), 0, 0},
    };
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.what);
        auto alias = CUAlias::aliasWithPath(path(entry.target));
        ASSERT_TRUE(alias);
        std::uint32_t type = 1;
        std::uint32_t creator = 1;
        alias->getAliasFileType(&type, &creator);
        EXPECT_EQ(type, entry.type);
        EXPECT_EQ(creator, entry.creator);
    }
    // A record whose target is gone gives a folder alias.
    auto gone = CUAlias::aliasWithPath(path(QStringLiteral("untyped.jpg")));
    ASSERT_TRUE(QFile::remove(path(QStringLiteral("untyped.jpg"))));
    std::uint32_t type = 0;
    gone->getAliasFileType(&type, nullptr);
    EXPECT_EQ(type, 0x66647270u);
}
