// The plug-in's 'EDIT' command with the real plug-in loaded into this
// process as into iPhoto 8.1.2, 9.2 and 9.4.3: iPhoto 9's previews named
// after the master, counted on when taken and replaced in place when they
// are the current one, the edit state and list, the refresh without a file,
// the old preview removed only once nothing names it; iPhoto 8's edited file
// made through the external editor and replaced, with the user's editor
// setting untouched; and the errors of both.

#include "tests/StandIns/IPhoto/VarnPluginTestSupport.h"

#include "StandIns/Host/HostInterface.h"
#include "StandIns/iPhoto/IPhotoEditSurface.h"

#include "Platform/Foundation/UserDefaults.h"
#include "tests/support/BuildPaths.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDateTime>
#include <QtCore/QDir>
#include <QtCore/QFileInfo>

#include <unistd.h>

using namespace iphototest;
using namespace std::chrono_literals;

namespace {

const standin::LibraryVersion editIPhoto812{standin::LibraryFormat::IPhoto8, QStringLiteral("8.1.2")};
const standin::LibraryVersion editIPhoto92{standin::LibraryFormat::IPhoto9, QStringLiteral("9.2")};
const standin::LibraryVersion editIPhoto943{standin::LibraryFormat::IPhoto9, QStringLiteral("9.4.3")};

QByteArray editRead(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

AEDescriptor editData(const QByteArray& bytes)
{
    return AEDescriptor::create(fourCC("rdat"), bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

// Lets what the command left for the main loop run (the old preview's removal).
void editSettle()
{
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
}

} // namespace

class VarnEditCommand : public VarnPluginTest
{
protected:
    void SetUp() override
    {
        VarnPluginTest::SetUp();
        if (HasFatalFailure())
            return;
        // Edited images: real JPEGs of the drop, under names of Varnel's copies.
        for (const auto& [name, source] : {std::pair{"edited.JPG", 2}, {"edited.PNG", 0}, {"again.PNG", 1}, {"edited.TIF", 2},
                                            {"again.TIF", 0}, {"edited.jpg", 1}, {"again.jpg", 2}}) {
            const QString path = m_edits.filePath(QString::fromLatin1(name));
            ASSERT_TRUE(QFile::copy(m_dropped[source], path));
            m_editFiles[QString::fromLatin1(name)] = path;
        }
    }

    Reply edit(const QString& photo, const QString& file, std::vector<std::pair<FourCharCode, AEDescriptor>> more = {})
    {
        std::vector<std::pair<FourCharCode, AEDescriptor>> parameters = std::move(more);
        if (!file.isNull())
            parameters.emplace_back(fourCC("PATH"), text(m_editFiles.count(file) ? m_editFiles[file] : file));
        return sendVarn(fourCC("EDIT"), list({photoNamed(photo)}), parameters);
    }

    standin::VersionEdit version(const QString& photo) { return m_database->versionEdit(photoKey(photo)); }
    // Varnel's reader finds its model in this program's resources, not in iPhoto's bundle.
    standintest::ReadBack readBackAsVarnel()
    {
        platform::Bundle::setMainBundlePath(QString());
        return closeAndReadBack();
    }
    QString previews() const { return QDir(m_libraryPath).filePath(QStringLiteral("Previews")); }
    QString preview(const QString& relative) const { return previews() + u'/' + relative; }

    testsupport::TemporaryFolder m_edits;
    std::map<QString, QString> m_editFiles;
};

class VarnEditIPhoto9 : public VarnEditCommand
{
};

INSTANTIATE_TEST_SUITE_P(InProcess, VarnEditIPhoto9,
                         ::testing::Values(ScriptingSetup{editIPhoto92, false}, ScriptingSetup{editIPhoto943, false}), setupName);

// One photo after another, each row starting from what the rows before left:
// the preview is named after the master with the file's extension in
// lower case; a name taken by another file counts on from _2, always from
// the master's name; the current preview is overwritten in place. The old
// preview goes once the version names the new one; nothing else goes.
TEST_P(VarnEditIPhoto9, previewsNamedAfterTheMaster)
{
    QString stray;
    const struct
    {
        const char* what;
        const char* photo;
        const char* file;
        std::optional<std::int32_t> state; // 'ESTA', with 'ELST' "edits <state>"; without it an 'ELST' of its own
        const char* expectedName;          // after the master's folder and stem: "" + ".jpg", "_2.tif" ...
        bool replacesCurrent;              // the preview before is the target
        int expectedState;
        const char* expectedList;          // null: as before
    } cases[] = {
        {"a JPEG is the current preview, overwritten in place", "beach", "edited.JPG", std::nullopt, ".jpg", true, 2, nullptr},
        {"a PNG goes beside it with its state and list", "dunes", "edited.PNG", 5, ".png", false, 5, "edits 5"},
        {"re-sending overwrites in place; no state gives 2, the list stays", "dunes", "again.PNG", std::nullopt, ".png", true, 2, "edits 5"},
        {"a name taken by another file counts on", "harbour", "edited.TIF", 0, "_2.tif", false, 0, "edits 0"},
        {"again from the master's name: _3", "harbour", "again.TIF", 7, "_3.tif", false, 7, "edits 7"},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.what);
        const QString photo = QString::fromLatin1(row.photo);
        const standin::VersionEdit before = version(photo);
        const QFileInfo master(before.masterImagePath);
        const QString stem = (master.path() == QLatin1String(".") ? QString() : master.path() + u'/') + master.completeBaseName();
        if (photo == QLatin1String("harbour") && stray.isEmpty()) {
            stray = preview(stem + QStringLiteral(".tif"));
            testsupport::writeFile(stray, "another file of that name");
        }
        std::vector<std::pair<FourCharCode, AEDescriptor>> more;
        if (row.state) {
            more.emplace_back(fourCC("ESTA"), integer(*row.state));
            more.emplace_back(fourCC("ELST"), editData(QByteArray("edits ") + QByteArray::number(*row.state)));
        } else {
            // An edit list without an edit state is passed over.
            more.emplace_back(fourCC("ELST"), editData("a list without a state"));
        }
        const Reply reply = edit(photo, QString::fromLatin1(row.file), more);
        ASSERT_EQ(reply.errorNumber, 0) << reply.errorText.toStdString();
        EXPECT_EQ(reply.result.type(), platform::aetype::Null);

        const standin::VersionEdit after = version(photo);
        EXPECT_EQ(after.fullSizePreviewPath, stem + QString::fromLatin1(row.expectedName));
        EXPECT_EQ(after.fullSizePreviewPath == before.fullSizePreviewPath, row.replacesCurrent);
        EXPECT_EQ(editRead(preview(after.fullSizePreviewPath)), editRead(m_editFiles[QString::fromLatin1(row.file)]));
        EXPECT_EQ(after.editState, row.expectedState);
        EXPECT_EQ(after.editList, row.expectedList ? QByteArray(row.expectedList) : before.editList);
        EXPECT_TRUE(after.externallyEditable);
        EXPECT_EQ(after.masterImagePath, before.masterImagePath);
        // The old preview stays until the command's changes are saved, then goes.
        if (!row.replacesCurrent) {
            EXPECT_TRUE(platform::runMainLoopUntil([&] { return !QFileInfo::exists(preview(before.fullSizePreviewPath)); }, 5s))
                << "the old preview " << before.fullSizePreviewPath.toStdString() << " is removed";
        }
        editSettle();
        EXPECT_TRUE(QFileInfo::exists(preview(after.fullSizePreviewPath)));
        if (!stray.isEmpty()) {
            EXPECT_EQ(editRead(stray), "another file of that name");
        }
    }
    // Varnel's reader takes each photo's new preview with its edit state.
    const standintest::ReadBack read = readBackAsVarnel();
    ASSERT_FALSE(read.error) << read.error->localizedDescription().toStdString();
    const QString text = read.text();
    for (const auto& [photo, state] : {std::pair{"beach", 2}, {"dunes", 2}, {"harbour", 7}}) {
        EXPECT_TRUE(text.contains(QRegularExpression(QStringLiteral("photo %1: .* current=Previews editState=%2\\b").arg(QLatin1String(photo)).arg(state))))
            << photo << "\n" << text.toStdString();
    }
}

// Without a file the preview counts as edited outside now: its date becomes
// now, iPhoto rebuilds the thumbnail, and the edit state is as before.
TEST_P(VarnEditIPhoto9, refreshKeepsTheEditState)
{
    ASSERT_EQ(edit(QStringLiteral("beach"), QStringLiteral("edited.PNG"), {{fourCC("ESTA"), integer(5)}, {fourCC("ELST"), editData("list")}})
                  .errorNumber,
              0);
    const QString file = preview(version(QStringLiteral("beach")).fullSizePreviewPath);
    const QDateTime long_ago = QDateTime::fromSecsSinceEpoch(1000000000, Qt::UTC);
    {
        QFile touched(file);
        ASSERT_TRUE(touched.open(QIODevice::ReadWrite));
        ASSERT_TRUE(touched.setFileTime(long_ago, QFileDevice::FileModificationTime));
    }
    const std::size_t requests = m_database->regenerationRequests().size();
    const Reply reply = edit(QStringLiteral("beach"), QString());
    ASSERT_EQ(reply.errorNumber, 0) << reply.errorText.toStdString();
    EXPECT_GT(QFileInfo(file).lastModified(), long_ago.addYears(10));
    EXPECT_EQ(version(QStringLiteral("beach")).editState, 5);
    EXPECT_EQ(version(QStringLiteral("beach")).editList, "list");
    ASSERT_GT(m_database->regenerationRequests().size(), requests) << "the thumbnail was rebuilt from the preview";
    EXPECT_EQ(m_database->regenerationRequests().back().photos, std::vector<standin::Id>{photoKey(QStringLiteral("beach"))});
}

// A link given as the file brings the image itself into Previews, never a
// link (this one is relative and would point at nothing there); a link to
// nothing is refused.
TEST_P(VarnEditIPhoto9, aLinkBringsItsFile)
{
    const QString link = m_edits.filePath(QStringLiteral("link.png"));
    ASSERT_EQ(::symlink("edited.PNG", QFile::encodeName(link).constData()), 0);
    const Reply linked = edit(QStringLiteral("dunes"), link);
    ASSERT_EQ(linked.errorNumber, 0) << linked.errorText.toStdString();
    const QString made = preview(version(QStringLiteral("dunes")).fullSizePreviewPath);
    EXPECT_FALSE(QFileInfo(made).isSymLink());
    EXPECT_EQ(editRead(made), editRead(m_editFiles["edited.PNG"]));

    const QString dangling = m_edits.filePath(QStringLiteral("dangling.png"));
    ASSERT_EQ(::symlink("nothing.png", QFile::encodeName(dangling).constData()), 0);
    const standin::VersionEdit unchanged = version(QStringLiteral("dunes"));
    const Reply refused = edit(QStringLiteral("dunes"), dangling);
    EXPECT_EQ(refused.errorNumber, 2);
    EXPECT_TRUE(refused.errorText.startsWith(QStringLiteral("Unable to copy from %1 to ").arg(dangling))) << refused.errorText.toStdString();
    EXPECT_EQ(version(QStringLiteral("dunes")).fullSizePreviewPath, unchanged.fullSizePreviewPath);
}

// A folder under the old preview's name is not the old preview: it stays
// with what it holds.
TEST_P(VarnEditIPhoto9, aFolderUnderTheOldPreviewsNameStays)
{
    const QString folder = preview(version(QStringLiteral("harbour")).fullSizePreviewPath);
    ASSERT_TRUE(QFile::remove(folder));
    ASSERT_TRUE(QDir().mkpath(folder));
    testsupport::writeFile(folder + QStringLiteral("/kept.jpg"), "kept");
    const Reply overFolder = edit(QStringLiteral("harbour"), QStringLiteral("edited.PNG"));
    ASSERT_EQ(overFolder.errorNumber, 0) << overFolder.errorText.toStdString();
    // A later edit's old preview goes after the folder's turn came.
    const QString beachBefore = preview(version(QStringLiteral("beach")).fullSizePreviewPath);
    const Reply later = edit(QStringLiteral("beach"), QStringLiteral("edited.PNG"));
    ASSERT_EQ(later.errorNumber, 0) << later.errorText.toStdString();
    ASSERT_NE(preview(version(QStringLiteral("beach")).fullSizePreviewPath), beachBefore);
    EXPECT_TRUE(platform::runMainLoopUntil([&] { return !QFileInfo::exists(beachBefore); }, 5s));
    editSettle();
    EXPECT_EQ(editRead(folder + QStringLiteral("/kept.jpg")), "kept");
}

// What the command refuses leaves the photo's preview, its file and the
// previews folder as they were; a preview the command made for a change
// the host then refused is removed again.
TEST_P(VarnEditIPhoto9, refusalsLeaveThePhotoAsItWas)
{
    const QString locked = m_edits.filePath(QStringLiteral("locked.jpg"));
    testsupport::writeFile(locked, "locked");
    QFile::setPermissions(locked, QFileDevice::WriteOwner);
    const QString missing = m_edits.filePath(QStringLiteral("missing.jpg"));
    const AEDescriptor gone = element(code::Photo, code::UniqueID, integer(IPhotoUniqueIDOffset + 999999));
    const struct
    {
        const char* what;
        AEDescriptor photo;
        QString file;
        QStringList withdrawn;
        int code;
        QString text; // the start of the error's text
    } cases[] = {
        {"a photo the library lacks", gone, m_editFiles["edited.PNG"], {}, -1,
         QStringLiteral("Could not find photo info for ID %1").arg(IPhotoUniqueIDOffset + 999999)},
        {"a file that is not there", photoNamed(QStringLiteral("beach")), missing, {}, 2, QStringLiteral("Unable to copy from %1 to ").arg(missing)},
        {"a folder", photoNamed(QStringLiteral("beach")), m_edits.path(), {}, 21, QStringLiteral("Unable to copy from %1 to ").arg(m_edits.path())},
        {"an unreadable file", photoNamed(QStringLiteral("beach")), locked, {}, 13, QStringLiteral("Unable to copy from %1 to ").arg(locked)},
        {"the proxy state refusing the new preview", photoNamed(QStringLiteral("beach")), m_editFiles["edited.PNG"],
         {QStringLiteral("RKImageProxyState setFullSizePreviewPath:")}, -1, QStringLiteral("Could not set the edited image of photo ID ")},
    };
    const standin::VersionEdit before = version(QStringLiteral("beach"));
    const QByteArray bytes = editRead(preview(before.fullSizePreviewPath));
    const QString folder = QFileInfo(preview(before.fullSizePreviewPath)).absolutePath();
    const QStringList files = QDir(folder).entryList(QDir::Files | QDir::Hidden);
    for (const auto& row : cases) {
        SCOPED_TRACE(row.what);
        if (row.code == 13 && ::geteuid() == 0) {
            continue; // root reads any file
        }
        declareHost(row.withdrawn);
        const Reply reply = sendVarn(fourCC("EDIT"), list({row.photo}), {{fourCC("PATH"), text(row.file)}});
        EXPECT_EQ(reply.errorNumber, row.code);
        EXPECT_TRUE(reply.errorText.startsWith(row.text)) << reply.errorText.toStdString();
        editSettle();
        const standin::VersionEdit after = version(QStringLiteral("beach"));
        EXPECT_EQ(after.fullSizePreviewPath, before.fullSizePreviewPath);
        EXPECT_EQ(after.editState, before.editState);
        EXPECT_EQ(editRead(preview(before.fullSizePreviewPath)), bytes);
        EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden), files);
    }
    declareHost({});
}

class VarnEditIPhoto8 : public VarnEditCommand
{
protected:
    void SetUp() override
    {
        VarnEditCommand::SetUp();
        if (HasFatalFailure())
            return;
        platform::UserDefaults::standardUserDefaults()->setObject(platform::Value(m_userEditor), QStringLiteral("ExternalEditorPath"));
        iphotostandin::IPhotoEditSurface::setEditorOpenerForTesting([this](const QString& editor, const QString& file) {
            m_opened.push_back({editor, file});
        });
    }
    void TearDown() override
    {
        iphotostandin::IPhotoEditSurface::setEditorOpenerForTesting(nullptr);
        platform::UserDefaults::standardUserDefaults()->removeObjectForKey(QStringLiteral("ExternalEditorPath"));
        VarnEditCommand::TearDown();
    }

    // The editor setting as iPhoto reads it, and what the volatile domain holds.
    void expectUserEditorSetting()
    {
        EXPECT_EQ(standinhost::defaultsObject(QStringLiteral("ExternalEditorPath")).toString(), m_userEditor);
        const platform::ValueDictionary volatileDomain = platform::UserDefaults::standardUserDefaults()->volatileDomainForName(
            QString::fromLatin1(standinhost::HostVolatileDomainName));
        EXPECT_EQ(volatileDomain.count(QStringLiteral("ExternalEditorPath")), 0u);
    }

    const QString m_userEditor = QStringLiteral("/Applications/Other Editor.app");
    std::vector<std::pair<QString, QString>> m_opened;
};

INSTANTIATE_TEST_SUITE_P(InProcess, VarnEditIPhoto8, ::testing::Values(ScriptingSetup{editIPhoto812, false}), setupName);

// iPhoto makes the edited file under Modified and opens it with VarnEdit,
// set only for the command; the file is then replaced by the one given and
// is the photo's current image. Sent again, the same file is replaced. The
// user's own editor setting is what iPhoto reads before and after.
TEST_P(VarnEditIPhoto8, editedFileMadeByTheEditorAndReplaced)
{
    const QString varnEdit = buildpaths::string("VARNEL_VARN_BUNDLE") + QStringLiteral("/Contents/Resources/VarnEdit.app");
    const QString modified = QDir(m_libraryPath).filePath(QStringLiteral("Modified/"));
    QString first;
    for (const char* file : {"edited.jpg", "again.jpg"}) {
        SCOPED_TRACE(file);
        const Reply reply = edit(QStringLiteral("beach"), QString::fromLatin1(file));
        ASSERT_EQ(reply.errorNumber, 0) << reply.errorText.toStdString();
        const QString edited = reply.resultText();
        EXPECT_TRUE(edited.startsWith(modified)) << edited.toStdString();
        if (first.isEmpty())
            first = edited;
        EXPECT_EQ(edited, first) << "an edited photo keeps its edited file";
        EXPECT_EQ(editRead(edited), editRead(m_editFiles[QString::fromLatin1(file)]));
        EXPECT_EQ(m_database->photoRecord(photoKey(QStringLiteral("beach")))->imagePath, edited);
        ASSERT_FALSE(m_opened.empty());
        EXPECT_EQ(m_opened.back(), (std::pair{varnEdit, edited})) << "opened with VarnEdit";
        expectUserEditorSetting();
    }
    EXPECT_EQ(m_opened.size(), 2u);
    // Without a file the edited version is made and left as iPhoto made it.
    const Reply plain = edit(QStringLiteral("dunes"), QString());
    ASSERT_EQ(plain.errorNumber, 0) << plain.errorText.toStdString();
    EXPECT_TRUE(plain.resultText().startsWith(modified));
    EXPECT_EQ(editRead(plain.resultText()), editRead(m_dropped[1]));
    expectUserEditorSetting();

    const standintest::ReadBack read = readBackAsVarnel();
    ASSERT_FALSE(read.error) << read.error->localizedDescription().toStdString();
    EXPECT_TRUE(read.text().contains(QRegularExpression(QStringLiteral("photo beach: .* current=Modified editState=")))) << read.text().toStdString();
}

// A file that is not there, a folder, a photo that cannot be selected, a host
// with no way to take the file: each its error, and the editor setting put
// back each time.
TEST_P(VarnEditIPhoto8, refusalsPutTheEditorSettingBack)
{
    const QString missing = m_edits.filePath(QStringLiteral("missing.jpg"));
    const AEDescriptor gone = element(code::Photo, code::UniqueID, integer(IPhotoUniqueIDOffset + 999999));
    const struct
    {
        const char* what;
        AEDescriptor photo;
        QString file;
        int code;
        QString text;
        QStringList withdrawn = {};
    } cases[] = {
        {"a file that is not there", photoNamed(QStringLiteral("harbour")), missing, 2,
         QStringLiteral("Could not restore edited photo from %1 because the file could not be found.").arg(missing)},
        {"a folder", photoNamed(QStringLiteral("harbour")), m_edits.path(), 21, QStringLiteral("Unable to copy from %1 to ").arg(m_edits.path())},
        {"a photo that cannot be selected", gone, m_editFiles["edited.jpg"], -1728, QStringLiteral("Could not select photo (null)")},
        // Nothing would take the file: an error, not a silent success.
        {"no way to take an edited file", photoNamed(QStringLiteral("harbour")), m_editFiles["edited.jpg"], -1,
         QStringLiteral("This version of iPhoto offers no external editor"), {QStringLiteral("IPWindowController updateExternallyEditedImages")}},
        {"no external editor", photoNamed(QStringLiteral("harbour")), m_editFiles["edited.jpg"], -1,
         QStringLiteral("This version of iPhoto offers no external editor"), {QStringLiteral("IPWindowController editImageInExternalEditor:")}},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.what);
        declareHost(row.withdrawn);
        const Reply reply = sendVarn(fourCC("EDIT"), list({row.photo}), {{fourCC("PATH"), text(row.file)}});
        EXPECT_EQ(reply.errorNumber, row.code);
        EXPECT_TRUE(reply.errorText.startsWith(row.text)) << reply.errorText.toStdString();
        expectUserEditorSetting();
    }
    declareHost({});
}
