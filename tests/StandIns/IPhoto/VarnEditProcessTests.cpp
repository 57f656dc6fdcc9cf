// 'EDIT' end to end with the iPhoto stand-in program and the real plug-in
// (on a bus of this test's own): iPhoto 8.1.2 starts the real VarnEdit,
// which ends by itself, and Varnel's reader takes the replaced file as the
// photo's current image; and the stand-in killed at each step of both
// forms leaves each photo with its old edited image or its new one, never a
// path to a file that is gone, and the user's "ExternalEditorPath" as it was.

#include "tests/StandIns/IPhoto/IPhotoScriptingTestSupport.h"
#include "tests/StandIns/IPhoto/IPhotoStandInProcess.h"

#include "StandIns/Library/RedRockLibrary.h"

#include "Platform/Foundation/UserDefaults.h"
#include "Platform/Processes/RunningApplications.h"

#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QThread>

#include <chrono>

using namespace iphototest;

namespace {

const standin::LibraryVersion processIPhoto812{standin::LibraryFormat::IPhoto8, QStringLiteral("8.1.2")};
const standin::LibraryVersion processIPhoto943{standin::LibraryFormat::IPhoto9, QStringLiteral("9.4.3")};
const QString UserEditor = QStringLiteral("/Applications/Other Editor.app");

QByteArray processRead(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

bool processWaitUntil(const std::function<bool()>& condition, int milliseconds)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        QThread::msleep(25);
    }
    return true;
}

bool varnEditRuns()
{
    return platform::RunningApplications::applicationWithBundleIdentifier(QStringLiteral("com.quillfen.VarnEdit")).has_value();
}

} // namespace

class VarnEditOverTheBus : public IPhotoScriptingTest
{
protected:
    void SetUp() override
    {
        IPhotoScriptingTest::SetUp();
        if (HasFatalFailure())
            return;
        // The program opens the library; the contents read here stay for looking keys up.
        m_database->close();
        ASSERT_TRUE(platform::UserDefaults(QStringLiteral("com.apple.iPhoto"))
                        .setPersistentDomain({{QStringLiteral("ExternalEditorPath"), platform::Value(UserEditor)}},
                                             QStringLiteral("com.apple.iPhoto")));
        const QStringList names{QStringLiteral("edited.jpg"), QStringLiteral("edited.PNG")};
        for (int i = 0; i < names.size(); ++i) {
            m_files << m_edits.filePath(names[i]);
            ASSERT_TRUE(QFile::copy(m_dropped[2 - i], m_files.back()));
        }
    }
    void TearDown() override
    {
        m_process.reset();
        // Leaves no VarnEdit behind on this test's bus.
        processWaitUntil([] { return !varnEditRuns(); }, 15000);
        IPhotoScriptingTest::TearDown();
    }

    // Starts the program with the plug-in and waits until the plug-in's
    // commands are served ('RVRT' answers its own error then).
    void startStandIn(const QString& controls = {})
    {
        m_process = std::make_unique<IPhotoStandInProcess>(GetParam().version.version,
                                                           QStringList{QStringLiteral("-RootDirectory"), m_libraryPath}, controls);
        m_process->setWithPlugin(true);
        ASSERT_EQ(m_process->start(), QString());
        ASSERT_TRUE(processWaitUntil(
            [this] {
                const Reply reply = send(appleEvent(fourCC("Varn"), fourCC("RVRT")));
                return reply.errorNumber != -1708;
            },
            20000))
            << "the plug-in serves its commands";
    }

    Reply sendEdit(const QString& photo, const QString& file)
    {
        AEDescriptor event = appleEvent(fourCC("Varn"), fourCC("EDIT"));
        event.putKeyedItem(fourCC("----"), list({photoNamed(photo)}));
        event.putKeyedItem(fourCC("PATH"), text(file));
        return send(event);
    }

    QString persistentEditor() const
    {
        return platform::UserDefaults(QStringLiteral("com.apple.iPhoto"))
            .persistentDomainForName(QStringLiteral("com.apple.iPhoto"))[QStringLiteral("ExternalEditorPath")]
            .toString();
    }

    // The photo's shown file as the library on disk names it: iPhoto 9's
    // full-size preview, iPhoto 8's current image.
    QString shownFile(const QString& photo)
    {
        platform::ErrorPtr error;
        if (GetParam().version.format == standin::LibraryFormat::IPhoto8) {
            auto library = standin::IPhoto8Library::open(m_libraryPath, GetParam().version, &error);
            EXPECT_TRUE(library) << error;
            const auto contents = library ? library->readContents(&error) : std::nullopt;
            for (const standin::ContentsPhoto& each : contents ? contents->photos : std::vector<standin::ContentsPhoto>()) {
                if (each.name == photo)
                    return each.imagePath;
            }
            return QString();
        }
        auto library = standin::RedRockLibrary::open(m_libraryPath, GetParam().version, &error);
        EXPECT_TRUE(library) << error;
        const auto edit = library ? library->versionEdit(photoKey(photo), &error) : std::nullopt;
        return edit ? QDir(m_libraryPath).filePath(QStringLiteral("Previews/") + edit->fullSizePreviewPath) : QString();
    }

    testsupport::TemporaryFolder m_edits;
    QStringList m_files;
};

class VarnEditIPhoto8OverTheBus : public VarnEditOverTheBus
{
};

INSTANTIATE_TEST_SUITE_P(Program, VarnEditIPhoto8OverTheBus, ::testing::Values(ScriptingSetup{processIPhoto812, false}), setupName);

// iPhoto 8.1.2 opens the edited file with the real VarnEdit, which takes it
// and ends by itself; the file holds the new image, Varnel's reader takes it
// as the photo's current image, and the user's editor setting never changed.
TEST_P(VarnEditIPhoto8OverTheBus, editedThroughTheRealVarnEdit)
{
    startStandIn();
    const Reply reply = sendEdit(QStringLiteral("beach"), m_files[0]);
    ASSERT_EQ(reply.errorNumber, 0) << reply.errorText.toStdString();
    const QString edited = reply.resultText();
    EXPECT_TRUE(edited.startsWith(QDir(m_libraryPath).filePath(QStringLiteral("Modified/")))) << edited.toStdString();
    EXPECT_EQ(processRead(edited), processRead(m_files[0]));
    EXPECT_TRUE(processWaitUntil(varnEditRuns, 15000)) << "iPhoto started VarnEdit";
    EXPECT_TRUE(processWaitUntil([] { return !varnEditRuns(); }, 30000)) << "VarnEdit ended by itself";
    EXPECT_EQ(persistentEditor(), UserEditor);

    const standintest::ReadBack read = closeAndReadBack();
    ASSERT_FALSE(read.error) << read.error->localizedDescription().toStdString();
    EXPECT_TRUE(read.text().contains(QRegularExpression(QStringLiteral("photo beach: .* current=Modified editState=2")))) << read.text().toStdString();
    EXPECT_EQ(shownFile(QStringLiteral("beach")), edited);
    EXPECT_EQ(processRead(edited), processRead(m_files[0]));
    EXPECT_EQ(persistentEditor(), UserEditor);
}

class VarnEditKills : public VarnEditOverTheBus
{
};

INSTANTIATE_TEST_SUITE_P(Program, VarnEditKills,
                         ::testing::Values(ScriptingSetup{processIPhoto812, false}, ScriptingSetup{processIPhoto943, false}), setupName);

// The stand-in killed at each step of the command: before the file is
// copied, between the version's changes, after the preview is named but
// before the command's changes are saved, and right after they are. Each
// time the photo shows its old image or the new one, from a file that is
// there; the reader reads the library; the user's editor setting stands.
TEST_P(VarnEditKills, killedAtEachStepLeavesOldOrNew)
{
    const bool iPhoto8 = GetParam().version.format == standin::LibraryFormat::IPhoto8;
    // Killed before the command's changes are saved, the photo shows its old
    // image; right after, the new one.
    const std::vector<std::pair<QString, bool>> points =
        iPhoto8 ? std::vector<std::pair<QString, bool>>{{QStringLiteral("edit.editImageInExternalEditor: 1"), false},
                                                        {QStringLiteral("edit.imagePath 1"), false},
                                                        {QStringLiteral("edit.updateExternallyEditedImages 1"), false},
                                                        {QStringLiteral("transaction.end 1"), true}}
                : std::vector<std::pair<QString, bool>>{{QStringLiteral("edit.setEditState: 1"), false},
                                                        {QStringLiteral("edit.setIsExternallyEditable: 1"), false},
                                                        {QStringLiteral("edit.setFullSizePreviewPath: 1"), false},
                                                        {QStringLiteral("edit.fullSizePreviewPath 2"), false},
                                                        {QStringLiteral("transaction.end 1"), true}};
    for (const auto& [point, showsNew] : points) {
        SCOPED_TRACE(point.toStdString());
        // iPhoto 9 gets a PNG, which goes beside the current preview under a
        // name of its own (a file replacing the current preview in place
        // shows at once, before anything is saved); iPhoto 8 replaces its
        // edited file in place.
        const QString file = iPhoto8 ? m_files[0] : m_files[1];
        const QString before = shownFile(QStringLiteral("dunes"));
        const QByteArray beforeBytes = processRead(before);
        ASSERT_NE(beforeBytes, "<missing>");

        startStandIn(QStringLiteral("point %1 kill").arg(point));
        const Reply reply = sendEdit(QStringLiteral("dunes"), file);
        EXPECT_NE(reply.errorNumber, 0) << "the stand-in was killed at " << point.toStdString();
        EXPECT_TRUE(m_process->waitForExit(10000));
        m_process.reset();

        const QString after = shownFile(QStringLiteral("dunes"));
        const QByteArray afterBytes = processRead(after);
        EXPECT_TRUE(afterBytes == beforeBytes || afterBytes == processRead(file))
            << "shows " << after.toStdString() << ": neither the old image nor the new";
        if (after != before) {
            EXPECT_EQ(afterBytes, processRead(file));
        }
        EXPECT_EQ(afterBytes, showsNew ? processRead(file) : beforeBytes) << (showsNew ? "the new image" : "the old image");
        EXPECT_EQ(persistentEditor(), UserEditor);
        const standintest::ReadBack read = readBack(m_libraryPath);
        ASSERT_FALSE(read.error) << read.error->localizedDescription().toStdString();
        EXPECT_FALSE(read.text().contains(QStringLiteral("(missing)"))) << read.text().toStdString();
    }
}
