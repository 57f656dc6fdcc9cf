#include "EventGlue/CUFileManagerAdditions.h"

#include "EventGlue/CUFileCopyOperation.h"
#include "Platform/Files/FileCopy.h"

#include "Platform/Files/ExtendedAttributes.h"
#include "Platform/Files/FileOperations_p.h"
#include "Platform/Files/FinderInfo.h"
#include "Platform/Files/AttributeSupport.h"
#include "support/TestSupport.h"

#include <QtCore/QFile>

#include <gtest/gtest.h>

#include <cerrno>

namespace {

class CUFileManagerAdditionsTest : public ::testing::Test
{
protected:
    void TearDown() override { platform::filesdetail::setFileStepFaultsForTesting({}); }
    QString path(const QString& relative) const { return folder.filePath(relative); }
    bool userAttributesSupported() const { return testsupport::folderKeepsUserAttributes(folder.path()); }
    testsupport::TemporaryFolder folder;
};

} // namespace

TEST_F(CUFileManagerAdditionsTest, FinderFlagsInEitherStore)
{
    for (const bool refused : {false, true}) {
        SCOPED_TRACE(refused ? "companion" : "attributes");
        if (!refused && !userAttributesSupported())
            continue;
        const QString item = path(refused ? QStringLiteral("refused") : QStringLiteral("kept"));
        testsupport::writeFile(item, "x");
        if (refused)
            platform::filesdetail::setFileStepFaultsForTesting(
                {{platform::filesdetail::FileStep::SetAttribute, ENOTSUP, 0}});
        EXPECT_EQ(finderInfoFlagsAtPath(item), 0);
        EXPECT_TRUE(isVisibleFileAtPath(item));
        EXPECT_FALSE(setFinderInfoFlags(0x0800 | platform::FinderFlagIsInvisible, item));
        EXPECT_EQ(finderInfoFlagsAtPath(item), 0x4800);
        EXPECT_TRUE(isStationeryFileAtPath(item));
        EXPECT_FALSE(isVisibleFileAtPath(item));
        EXPECT_EQ(QFile::exists(platform::appleDoublePath(item)), refused);
        EXPECT_FALSE(setFinderInfoFlags(0, item));
        EXPECT_EQ(finderInfoFlagsAtPath(item), 0);
        EXPECT_FALSE(QFile::exists(platform::appleDoublePath(item)));  // nothing left to keep
    }
    // A name beginning with a dot is never visible, whatever its flags.
    testsupport::writeFile(path(QStringLiteral(".hidden")), "x");
    EXPECT_FALSE(isVisibleFileAtPath(path(QStringLiteral(".hidden"))));

    const platform::ErrorPtr error = setFinderInfoFlags(0x0400, path(QStringLiteral("missing")));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->domain(), platform::OSStatusErrorDomain);
    EXPECT_EQ(error->code(), -43);
    EXPECT_TRUE(error->localizedDescription().startsWith(
        QStringLiteral("An error occurred trying to set Finder info flags for the file ")));
}

TEST_F(CUFileManagerAdditionsTest, FinderCommentIsABinaryPropertyListAttribute)
{
    if (!userAttributesSupported())
        GTEST_SKIP() << "the build disk's file system keeps no user extended attributes";
    const QString item = path(QStringLiteral("Photo.jpg"));
    testsupport::writeFile(item, "x");
    EXPECT_TRUE(finderCommentAtPath(item).isNull());
    EXPECT_FALSE(setFinderCommentAtPath(QStringLiteral("Grandma's 80th — Zürich"), item));
    EXPECT_EQ(finderCommentAtPath(item), QStringLiteral("Grandma's 80th — Zürich"));
    const auto stored = platform::extendedAttribute(item, QString::fromLatin1(FinderCommentAttributeName), nullptr);
    ASSERT_TRUE(stored);
    EXPECT_TRUE(stored->startsWith("bplist00"));
    EXPECT_FALSE(setFinderCommentAtPath(QString(), item));
    EXPECT_TRUE(finderCommentAtPath(item).isNull());
}

TEST_F(CUFileManagerAdditionsTest, CustomIconGoesIntoTheForkAndSetsTheFlag)
{
    const QString item = path(QStringLiteral("Library.photolibrary"));
    testsupport::writeFile(item, "x");
    EXPECT_FALSE(iconFamilyDataAtPath(item));
    EXPECT_FALSE(fileHasResourceForkAtPath(item));
    QByteArray icon("icns");
    icon.append(QByteArray(70000, 'p'));  // bigger than any one attribute value
    ASSERT_TRUE(setIconFamilyData(icon, item));
    const auto read = iconFamilyDataAtPath(item);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->bytes(), icon);
    EXPECT_TRUE(fileHasResourceForkAtPath(item));
    EXPECT_EQ(finderInfoFlagsAtPath(item) & platform::FinderFlagHasCustomIcon, platform::FinderFlagHasCustomIcon);
    // A second icon replaces the first.
    ASSERT_TRUE(setIconFamilyData("icns-two", item));
    EXPECT_EQ(iconFamilyDataAtPath(item)->bytes(), QByteArray("icns-two"));
}

namespace {

// Records the callbacks; answers as told.
class RecordingCopyDelegate : public CUFileManagerCopyDelegate
{
public:
    void fileManagerDidBeginPreflight(const platform::Value&) override { calls.append(QStringLiteral("preflight")); }
    std::optional<platform::Value> fileManagerIsCopyingPath(const QString&, const platform::ValueDictionary&,
                                                            const platform::Value&) override
    {
        if (!calls.endsWith(QStringLiteral("copying")))
            calls.append(QStringLiteral("copying"));
        return copyingAnswer;
    }
    void fileManagerDidFinishCopying(const QString&, const platform::ValueDictionary&, const platform::Value&) override
    {
        calls.append(QStringLiteral("finished"));
    }
    std::optional<platform::Value> fileManagerDidEncounterError(std::int32_t status, const QString&,
                                                                const platform::Value&) override
    {
        calls.append(QStringLiteral("error %1").arg(status));
        return errorAnswer;
    }
    QStringList calls;
    std::optional<platform::Value> copyingAnswer;
    std::optional<platform::Value> errorAnswer;
};

} // namespace

TEST_F(CUFileManagerAdditionsTest, DelegateCopyTellsItsDelegateAndNeverHidesAFailure)
{
    testsupport::writeFile(path(QStringLiteral("source.jpg")), QByteArray(100000, 's'));
    testsupport::writeFile(path(QStringLiteral("taken.jpg")), "x");
    auto delegate = std::make_shared<RecordingCopyDelegate>();
    const platform::Value context(QStringLiteral("context"));

    platform::Value result = duplicatePath(path(QStringLiteral("source.jpg")), path(QStringLiteral("copy.jpg")), 0,
                                           delegate, context);
    EXPECT_TRUE(result.isNone());
    EXPECT_EQ(delegate->calls, (QStringList{QStringLiteral("preflight"), QStringLiteral("copying"),
                                            QStringLiteral("finished")}));
    EXPECT_EQ(testsupport::readFile(path(QStringLiteral("copy.jpg"))), QByteArray(100000, 's'));

    // A failure the delegate does not answer still comes back as an error.
    delegate->calls.clear();
    result = duplicatePath(path(QStringLiteral("source.jpg")), path(QStringLiteral("taken.jpg")),
                           CUFileCopyOperation::SkipPreflight, delegate, context);
    const platform::ErrorPtr error = platform::Error::errorFromValue(result);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code(), platform::CopyStatusDestinationExists);
    EXPECT_TRUE(delegate->calls.contains(QStringLiteral("error -48")));

    // The delegate's answers end the copy with them.
    delegate->errorAnswer = platform::Value(QStringLiteral("handled"));
    result = duplicatePath(path(QStringLiteral("source.jpg")), path(QStringLiteral("taken.jpg")), 0, delegate, context);
    EXPECT_EQ(result.toString(), QStringLiteral("handled"));
    delegate->copyingAnswer = platform::Value(QStringLiteral("stop"));
    result = duplicatePath(path(QStringLiteral("source.jpg")), path(QStringLiteral("stopped.jpg")), 0, delegate,
                           context);
    EXPECT_EQ(result.toString(), QStringLiteral("stop"));
    EXPECT_FALSE(QFile::exists(path(QStringLiteral("stopped.jpg"))));

    // Errors before the copy starts.
    const struct {
        const char* what;
        QString source;
        QString destination;
        std::int32_t options;
        QString description;
    } cases[] = {
        {"missing source", path(QStringLiteral("none")), path(QStringLiteral("x")), 0,
         QStringLiteral("The file for the source path %1 is missing").arg(path(QStringLiteral("none")))},
        {"missing folder", path(QStringLiteral("source.jpg")), path(QStringLiteral("a/b/c.jpg")), 0,
         QStringLiteral("Could not create file reference for destination path %1").arg(path(QStringLiteral("a/b/c.jpg")))},
    };
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.what);
        const auto failure =
            platform::Error::errorFromValue(duplicatePath(entry.source, entry.destination, entry.options, nullptr, context));
        ASSERT_TRUE(failure);
        EXPECT_EQ(failure->localizedDescription(), entry.description);
    }
    EXPECT_TRUE(duplicatePath(path(QStringLiteral("source.jpg")), path(QStringLiteral("a/b/c.jpg")),
                              CUFileCopyOperation::CreateDestinationFolder, nullptr, context)
                    .isNone());
    EXPECT_TRUE(QFile::exists(path(QStringLiteral("a/b/c.jpg"))));
}
