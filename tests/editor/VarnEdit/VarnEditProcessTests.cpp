// The VarnEdit program as the stand-in starts it (on a bus of the test's
// own): it serves its bundle identifier, takes open requests as 'odoc'
// events, hands a second start's files to the running one, and ends by
// itself once no request came for five seconds.

#include "Platform/AppleEvents/AEDescriptor.h"
#include "Platform/AppleEvents/AEScriptCommand.h"
#include "Platform/AppleEvents/AESend.h"
#include "Platform/AppleEvents/AEStatus.h"
#include "Platform/AppleEvents/AETypes.h"
#include "Platform/Foundation/PropertyList.h"
#include "Platform/Processes/ApplicationRegistry.h"
#include "Platform/Processes/RunningApplications.h"

#include "support/TestSupport.h"
#include "tests/support/BuildPaths.h"

#include <QtCore/QDir>
#include <QtCore/QThread>
#include <QtCore/QUrl>

#include <gtest/gtest.h>

#include <chrono>

namespace {

const QString VarnEditIdentifier = QStringLiteral("com.quillfen.VarnEdit");

platform::AEDescriptor openEvent(const QStringList& paths)
{
    platform::AEDescriptor event = platform::AEDescriptor::createAppleEvent(
        platform::fourCC("aevt"), platform::fourCC("odoc"), platform::AEDescriptor::create(platform::aetype::BundleID, VarnEditIdentifier.toUtf8()),
        1, 0);
    platform::AEDescriptor list = platform::AEDescriptor::createList();
    for (const QString& path : paths)
        list.putItem(0, platform::AEDescriptor::create(platform::fourCC("furl"), QUrl::fromLocalFile(path).toEncoded()));
    event.putKeyedItem(platform::aetype::KeyDirectObject, list);
    return event;
}

bool waitUntil(const std::function<bool()>& condition, int milliseconds)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        QThread::msleep(20);
    }
    return true;
}

bool serving()
{
    return platform::RunningApplications::applicationWithBundleIdentifier(VarnEditIdentifier).has_value();
}

} // namespace

// Its Info.plist gives it an identity of its own, takes any file as an
// editor, and keeps it out of the Dock.
TEST(VarnEditProgram, bundleDeclaresAnyFileEditor)
{
    platform::ErrorPtr error;
    const auto record = platform::ApplicationRegistry::applicationAtPath(buildpaths::string("VARNEL_VARNEDIT_BUNDLE"), &error);
    ASSERT_TRUE(record) << error;
    EXPECT_EQ(record->bundleIdentifier, VarnEditIdentifier);
    EXPECT_TRUE(QFileInfo(record->executablePath).isExecutable());
    const platform::ValueDictionary info = record->infoDictionary.dictionary();
    const platform::ValueArray types = info.at(QStringLiteral("CFBundleDocumentTypes")).array();
    ASSERT_EQ(types.size(), 1u);
    const platform::ValueDictionary type = types[0].dictionary();
    EXPECT_EQ(type.at(QStringLiteral("CFBundleTypeRole")).toString(), QStringLiteral("Editor"));
    EXPECT_EQ(type.at(QStringLiteral("CFBundleTypeExtensions")).array().at(0).toString(), QStringLiteral("*"));
    EXPECT_TRUE(info.at(QStringLiteral("LSUIElement")).toBool());
    // No desktop entry: nothing offers it in "Open With".
    EXPECT_TRUE(QDir(buildpaths::string("VARNEL_VARNEDIT_BUNDLE")).entryList({QStringLiteral("*.desktop")}, QDir::Files).isEmpty());
}

// Launched with a path, it serves the bus; open requests and a second
// start's files are taken (a missing path too); with no request for five
// seconds it ends by itself.
TEST(VarnEditProgram, servesRequestsThenEndsByItself)
{
    platform::ErrorPtr error;
    const auto record = platform::ApplicationRegistry::applicationAtPath(buildpaths::string("VARNEL_VARNEDIT_BUNDLE"), &error);
    ASSERT_TRUE(record) << error;
    testsupport::TemporaryFolder folder;
    const QString photo = folder.filePath(QStringLiteral("IMG_1.jpg"));
    testsupport::writeFile(photo, "edited");

    const pid_t first = platform::RunningApplications::launch(*record, {photo}, {}, platform::LaunchFlags::Background, &error);
    ASSERT_NE(first, 0) << error;
    ASSERT_TRUE(waitUntil(serving, 10000)) << "VarnEdit serves its bundle identifier";

    platform::AEDescriptor reply;
    EXPECT_EQ(platform::AESendMessage(openEvent({photo, folder.filePath(QStringLiteral("missing.tif"))}), &reply, platform::kAEWaitReply, 600),
              platform::aestatus::NoError);
    const platform::AEDescriptor* number = reply.itemForKey(platform::fourCC("errn"));
    EXPECT_TRUE(!number || platform::aeIntegerValue(*number).value_or(0) == 0);

    // A second start hands its file over and ends at once.
    const pid_t second = platform::RunningApplications::launch(*record, {photo}, {}, platform::LaunchFlags::Background, &error);
    ASSERT_NE(second, 0) << error;
    EXPECT_TRUE(platform::RunningApplications::waitForExit(second, 10000));
    EXPECT_TRUE(serving());

    EXPECT_TRUE(platform::RunningApplications::waitForExit(first, 30000)) << "VarnEdit ends by itself";
    EXPECT_FALSE(serving());
    EXPECT_EQ(testsupport::readFile(photo), "edited");
}
