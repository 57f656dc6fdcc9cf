// Libraries entering and leaving the catalogue: adding by path with the trash
// and permission refusals, new library folders from each empty-library
// archive and from the AlbumData.xml template, the saved preferences of a
// library folder, and removing or deleting a library with its refusals.

#include "Varnel/Archive/ArchiveTestSupport.h"
#include "Varnel/Catalogue/CatalogueStandIn.h"
#include "Varnel/Catalogue/VLOperationTestSupport.h"

#include "Varnel/Source/Catalogue/VLLibrary.h"
#include "Varnel/Source/Catalogue/VLLibraryManager.h"
#include "Varnel/Source/Catalogue/VLListItem.h"
#include "Varnel/Source/Catalogue/VLOperation.h"
#include "Varnel/Source/Catalogue/VLUtilities.h"
#include "Varnel/Source/Catalogue/VLVersionHelper.h"

#include "EventGlue/CUFileManagerAdditions.h"
#include "ZRFoundation/ZRError.h"
#include "ZRFoundation/ZRErrorAdditions.h"
#include "ZRFoundation/ZRVersionNumber.h"

#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/Class.h"
#include "Platform/Foundation/MainQueue.h"
#include "Platform/Foundation/PropertyList.h"
#include "Platform/Foundation/SqliteDatabase.h"
#include "Platform/Foundation/SqliteResultSet.h"
#include "Platform/Foundation/StandardPaths.h"
#include "Platform/Foundation/UserDefaults.h"
#include "support/TestSupport.h"
#include "tests/fixtures/LibraryBuilder.h"
#include "tests/fixtures/PreferencesWriter.h"
#include "tests/support/BuildPaths.h"

#include <QtCore/QRegularExpression>
#include <QtCore/QDir>
#include <QtCore/QDirIterator>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QProcess>
#include <QtDBus/QDBusConnection>
#include <QtDBus/QDBusMessage>
#include <QtDBus/QDBusVirtualObject>

#include <gtest/gtest.h>

#include <linux/fs.h>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <map>

using namespace std::chrono_literals;
using platform::ErrorPtr;
using platform::Value;
using platform::ValueDictionary;

namespace vllibrarymanageraddingtests {

const QString Domain = QStringLiteral("com.quillfen.Varnel");

// A library record whose switches the test sees: makeActive() records the
// path and answers the error the test set.
class RecordingLibrary : public VLLibrary
{
public:
    struct Log
    {
        QStringList activated;
        std::map<QString, ErrorPtr> failures;
    };

    explicit RecordingLibrary(std::shared_ptr<Log> log) : m_log(std::move(log)) {}

    platform::ErrorPtr makeActive() override
    {
        m_log->activated << path();
        const auto failure = m_log->failures.find(path());
        return failure == m_log->failures.end() ? nullptr : failure->second;
    }

private:
    std::shared_ptr<Log> m_log;
};

// A list item that uses a library.
class NamedItem : public VLListItem
{
public:
    explicit NamedItem(const QString& name) { setName(name); }
};

// A file manager on the bus: records the items it was asked to show.
class FakeFileManager : public QDBusVirtualObject
{
public:
    QStringList shown;

    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override
    {
        if (message.member() != QLatin1String("ShowItems"))
            return false;
        shown += message.arguments().value(0).toStringList();
        connection.send(message.createReply());
        return true;
    }
    QString introspect(const QString&) const override { return QString(); }
};

// Makes a folder unwritable for the test's life: its mode for an ordinary
// user, the immutable attribute for root (who writes through any mode).
// usable() is false, with the reason, when neither takes.
class UnwritableFolder
{
public:
    explicit UnwritableFolder(QString path) : m_path(std::move(path))
    {
        if (::geteuid() != 0) {
            QFile::setPermissions(m_path, QFile::ReadOwner | QFile::ExeOwner);
            m_chmodded = true;
        } else {
            m_immutable = setImmutable(true);
        }
    }
    ~UnwritableFolder()
    {
        if (m_chmodded)
            QFile::setPermissions(m_path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        if (m_immutable)
            (void)setImmutable(false);
    }
    UnwritableFolder(const UnwritableFolder&) = delete;
    UnwritableFolder& operator=(const UnwritableFolder&) = delete;

    QString reasonUnusable() const
    {
        if (::access(QFile::encodeName(m_path).constData(), W_OK) != 0)
            return QString();
        return QStringLiteral("running as root, and this file system keeps no immutable attribute: "
                              "root may write every folder, so a read-only library cannot be made");
    }

private:
    bool setImmutable(bool on) const
    {
        const int fd = ::open(QFile::encodeName(m_path).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0)
            return false;
        int flags = 0;
        bool done = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
        if (done) {
            flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
            done = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
        }
        ::close(fd);
        return done;
    }

    QString m_path;
    bool m_chmodded = false;
    bool m_immutable = false;
};

class Adding : public archivetest::ArchiveTest
{
protected:
    std::unique_ptr<fixtures::ScopedUserFolders> userFolders;
    std::shared_ptr<VLLibraryManager> manager;

    void SetUp() override
    {
        userFolders = std::make_unique<fixtures::ScopedUserFolders>(m_folder.filePath(QStringLiteral("user")));
        ArchiveTest::SetUp();
        platform::UserDefaults::setStandardUserDefaultsDomain(QStringLiteral("com.quillfen.VarnelAddingTest"));
        manager = std::make_shared<VLLibraryManager>();
        manager->setAutosave(false);
    }

    void TearDown() override
    {
        manager.reset();
        ArchiveTest::TearDown();
        platform::UserDefaults::setStandardUserDefaultsDomain(QString());
        userFolders.reset();
    }

    QString home() const { return platform::StandardPaths::homeFolder(); }

    // An iPhoto 8 library `name` in `folder` (below home when relative).
    QString library(const QString& name, const QString& folder = QStringLiteral("Libraries"))
    {
        fixtures::LibraryDescription description;
        description.name = name;
        description.extension = QStringLiteral("photolibrary");
        const QString where = folder.startsWith(u'/') ? folder : home() + u'/' + folder;
        QDir().mkpath(where);
        return fixtures::LibraryBuilder::build(description, where).path;
    }

    void setCurrentIPhotoLibrary(const QString& path, ValueDictionary more = {})
    {
        more[QStringLiteral("RootDirectory")] = Value(path);
        fixtures::writeUserPreferences({{"com.apple.iPhoto", fixtures::PlistForm::Xml, more}}, m_folder.path());
    }

    std::shared_ptr<VLLibrary> catalogue(const QString& path)
    {
        auto made = VLLibrary::create(path);
        manager->addLibrary(made);
        return made;
    }

    std::shared_ptr<RecordingLibrary> catalogueRecording(const QString& path,
                                                         const std::shared_ptr<RecordingLibrary::Log>& log)
    {
        auto made = std::make_shared<RecordingLibrary>(log);
        EXPECT_TRUE(made->initWithPath(path));
        manager->addLibrary(made);
        return made;
    }

    QStringList cataloguedPaths() const
    {
        QStringList paths;
        for (const auto& each : manager->libraries())
            paths << each->path();
        return paths;
    }

    // Whether makeLibraryActive() reaches the library's makeActive(): the
    // removal's switching tests need it.
    bool switchingReachesTheLibrary()
    {
        auto log = std::make_shared<RecordingLibrary::Log>();
        auto probe = std::make_shared<RecordingLibrary>(log);
        EXPECT_TRUE(probe->initWithPath(m_folder.filePath(QStringLiteral("probe"))));
        (void)manager->makeLibraryActive(probe);
        return !log->activated.isEmpty();
    }
};

// Runs the option, as the presented error's sheet would.
ErrorPtr choose(const ErrorPtr& error, const QString& title)
{
    return vloperationtest::chooseOption(error, title);
}

// The tables of a database with their column names.
std::map<QString, QStringList> tableLayouts(const QString& path)
{
    std::map<QString, QStringList> layouts;
    platform::SqliteDatabase database(path);
    platform::ErrorPtr error;
    if (!database.open(platform::SqliteDatabase::OpenMode::ReadOnly, &error)) {
        ADD_FAILURE() << "cannot open " << path.toStdString();
        return layouts;
    }
    auto tables = database.executeQuery(
        QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name"), {}, &error);
    QStringList names;
    while (tables && tables->next())
        names << tables->string(0);
    tables.reset();
    for (const QString& name : names) {
        auto columns = database.executeQuery(
            QStringLiteral("PRAGMA table_info(%1)").arg(platform::SqliteDatabase::quoteIdentifier(name)), {}, &error);
        QStringList columnNames;
        while (columns && columns->next())
            columnNames << columns->string(QStringLiteral("name"));
        layouts[name] = columnNames;
    }
    return layouts;
}

// The database files below a folder, relative.
QStringList databaseFiles(const QString& root)
{
    QStringList files;
    QDirIterator it(root, {QStringLiteral("*.db"), QStringLiteral("*.apdb")}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext())
        files << QDir(root).relativeFilePath(it.next());
    files.sort();
    return files;
}

// Writes a zip with members (name, contents; a contents starting "->" makes a
// symbolic link to the rest) with python3's zipfile.
void writeZip(const QString& path, const std::vector<std::pair<QString, QString>>& members)
{
    QString script = QStringLiteral("import sys, zipfile\nz = zipfile.ZipFile(sys.argv[1], 'w')\n");
    for (const auto& [name, contents] : members) {
        if (contents.startsWith(QStringLiteral("->")))
            script += QStringLiteral("i = zipfile.ZipInfo(%1); i.create_system = 3; i.external_attr = 0o120777 << 16; "
                                     "z.writestr(i, %2)\n")
                          .arg(QStringLiteral("'%1'").arg(name), QStringLiteral("'%1'").arg(contents.mid(2)));
        else
            script += QStringLiteral("z.writestr('%1', '%2')\n").arg(name, contents);
    }
    script += QStringLiteral("z.close()\n");
    QProcess python;
    python.start(buildpaths::string("VARNEL_PYTHON"), {QStringLiteral("-c"), script, path});
    ASSERT_TRUE(python.waitForFinished(30000));
    ASSERT_EQ(python.exitCode(), 0) << python.readAllStandardError().toStdString();
}

// Points the main bundle at a folder of the test's own while it lives, so
// that the version table's archive names find the test's archives. The
// version table itself is read before.
class ArchiveBundle
{
public:
    ArchiveBundle()
    {
        (void)VLVersionHelper::sharedVersionHelper();
        platform::Bundle::setMainBundlePath(m_folder.path());
    }
    ~ArchiveBundle() { platform::Bundle::setMainBundlePath(QString()); }
    QString filePath(const QString& name) const { return m_folder.filePath(name); }

private:
    testsupport::TemporaryFolder m_folder;
};

} // namespace vllibrarymanageraddingtests

using namespace vllibrarymanageraddingtests;

// ---- adding

// The first of three paths lies in a trash folder: one 1106 error, nothing
// added yet; "OK" and "Reveal Library" both add the other two, and the latter
// asks the file manager on the bus to show the library first.
TEST_F(Adding, aPathInTheTrashStopsTheRequestUntilTheUserChooses)
{
    for (const QString& option : {QStringLiteral("OK"), QStringLiteral("Reveal Library")}) {
        SCOPED_TRACE(option.toStdString());
        manager = std::make_shared<VLLibraryManager>();
        manager->setAutosave(false);
        const QString trashed = library(QStringLiteral("Old ") + option, QStringLiteral(".Trash"));
        const QStringList others{library(QStringLiteral("A ") + option), library(QStringLiteral("B ") + option)};

        FakeFileManager fileManager;
        QDBusConnection fileManagerBus =
            QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("fake-file-manager"));
        ASSERT_TRUE(fileManagerBus.registerVirtualObject(QStringLiteral("/org/freedesktop/FileManager1"), &fileManager));
        ASSERT_TRUE(fileManagerBus.registerService(QStringLiteral("org.freedesktop.FileManager1")));

        std::vector<ErrorPtr> errors;
        const auto added = manager->addLibrariesFromPaths(QStringList{trashed} + others,
                                                          [&](const ErrorPtr& error) { errors.push_back(error); });
        EXPECT_TRUE(added.empty());
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_EQ(errors[0]->domain(), Domain);
        EXPECT_EQ(errors[0]->code(), 1106);
        EXPECT_EQ(errors[0]->localizedDescription(), QStringLiteral("Library in trash"));
        EXPECT_TRUE(errors[0]->localizedRecoverySuggestion().contains(
            QStringLiteral("\u201cOld %1.photolibrary\u201d cannot currently be used").arg(option)));
        EXPECT_EQ(errors[0]->localizedRecoveryOptions(), (QStringList{QStringLiteral("OK"), QStringLiteral("Reveal Library")}));
        EXPECT_TRUE(cataloguedPaths().isEmpty());

        EXPECT_EQ(choose(errors[0], option), nullptr);
        EXPECT_EQ(cataloguedPaths(), others);
        if (option == QLatin1String("Reveal Library")) {
            EXPECT_TRUE(platform::runMainLoopUntil([&] { return !fileManager.shown.isEmpty(); }, 10s));
            EXPECT_EQ(fileManager.shown, QStringList{QUrl::fromLocalFile(trashed).toString(QUrl::FullyEncoded)});
        } else {
            platform::runMainLoopUntil([] { return false; }, 100ms);
            EXPECT_TRUE(fileManager.shown.isEmpty());
        }
        fileManagerBus.unregisterService(QStringLiteral("org.freedesktop.FileManager1"));
        fileManagerBus.unregisterObject(QStringLiteral("/org/freedesktop/FileManager1"));
        QDBusConnection::disconnectFromBus(QStringLiteral("fake-file-manager"));
    }
}

// With no file manager on the bus, revealing opens the library's folder with xdg-open.
TEST_F(Adding, revealingWithoutAFileManagerOpensTheFolder)
{
    const QString bin = m_folder.filePath(QStringLiteral("bin"));
    const QString record = m_folder.filePath(QStringLiteral("xdg-open.args"));
    QDir().mkpath(bin);
    testsupport::writeFile(bin + QStringLiteral("/xdg-open"),
                           QStringLiteral("#!/bin/sh\nprintf '%s\\n' \"$@\" > '%1.part' && mv '%1.part' '%1'\n")
                               .arg(record)
                               .toUtf8());
    QFile::setPermissions(bin + QStringLiteral("/xdg-open"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const QByteArray path = qgetenv("PATH");
    qputenv("PATH", QFile::encodeName(bin) + ':' + path);

    const QString trashed = library(QStringLiteral("Old"), QStringLiteral(".Trash"));
    std::vector<ErrorPtr> errors;
    (void)manager->addLibrariesFromPaths({trashed}, [&](const ErrorPtr& error) { errors.push_back(error); });
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(choose(errors[0], QStringLiteral("Reveal Library")), nullptr);
    qputenv("PATH", path);
    EXPECT_TRUE(platform::runMainLoopUntil([&] { return QFileInfo::exists(record); }, 10s));
    EXPECT_EQ(testsupport::readFile(record), QFile::encodeName(QFileInfo(trashed).absolutePath()) + '\n');
}

// What adding one path gives: a missing folder is unreadable (1609), a
// catalogued path answers its record, a ".varndb" path skips the check.
TEST_F(Adding, missingCataloguedAndVirtualPaths)
{
    const QString missing = home() + QStringLiteral("/Nowhere/Gone.photolibrary");
    ErrorPtr error;
    EXPECT_EQ(manager->libraryWithPath(missing, true, false, &error), nullptr);
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->code(), 1609);
    EXPECT_EQ(error->localizedDescription(), QStringLiteral("Insufficient permissions"));
    EXPECT_EQ(error->localizedRecoverySuggestion(),
              QStringLiteral("You do not have adequate permissions to read the library at %1.").arg(missing));
    EXPECT_TRUE(cataloguedPaths().isEmpty());

    const QString existing = library(QStringLiteral("Family"));
    const auto first = manager->addLibrariesFromPaths({existing}, nullptr);
    ASSERT_EQ(first.size(), 1u);
    const auto again = manager->addLibrariesFromPaths({existing}, nullptr);
    EXPECT_EQ(again, first);
    EXPECT_EQ(cataloguedPaths(), QStringList{existing});

    // No such file: a permission check would refuse it.
    const QString snapshot = home() + QStringLiteral("/Saved/Library.varndb");
    error.reset();
    const auto virtualLibrary = manager->libraryWithPath(snapshot, true, false, &error);
    EXPECT_EQ(error, nullptr);
    if (platform::Class::named(QStringLiteral("VLVirtualLibrary"))) {
        ASSERT_NE(virtualLibrary, nullptr);
        EXPECT_TRUE(virtualLibrary->isVirtual());
        EXPECT_TRUE(cataloguedPaths().contains(snapshot));
    }
}

// A read-only library gives 1610; "Continue" catalogues it, "Cancel" does
// not, and the paths after it in the request wait either way.
TEST_F(Adding, aReadOnlyLibraryAsksWhetherToContinue)
{
    for (const QString& option : {QStringLiteral("Continue"), QStringLiteral("Cancel")}) {
        SCOPED_TRACE(option.toStdString());
        manager = std::make_shared<VLLibraryManager>();
        manager->setAutosave(false);
        const QString readOnly = library(QStringLiteral("Locked ") + option);
        const QString after = library(QStringLiteral("After ") + option);
        UnwritableFolder unwritable(readOnly);
        if (const QString reason = unwritable.reasonUnusable(); !reason.isEmpty())
            GTEST_SKIP() << reason.toStdString();

        std::vector<ErrorPtr> errors;
        const auto added =
            manager->addLibrariesFromPaths({readOnly, after}, [&](const ErrorPtr& error) { errors.push_back(error); });
        EXPECT_TRUE(added.empty());
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_EQ(errors[0]->code(), 1610);
        EXPECT_EQ(errors[0]->localizedDescription(), QStringLiteral("Library is read-only"));
        EXPECT_EQ(errors[0]->localizedRecoveryOptions(), (QStringList{QStringLiteral("Continue"), QStringLiteral("Cancel")}));
        EXPECT_EQ(choose(errors[0], option), nullptr);
        EXPECT_EQ(cataloguedPaths(), option == QLatin1String("Continue") ? QStringList{readOnly} : QStringList{});
    }
}

// ---- creating

// A new folder for each installed iPhoto: iPhoto 6 and 7 get AlbumData.xml
// from the template (7 with the package marks), 8 and 9 the archive the
// version table names; every one says it was written by the installed
// iPhoto (not by the first version of its archive's format), an iPhoto 9
// library has an identity of its own (not its archive's, which 9.6 and
// 9.6.1 share), and every one gets saved preferences naming it.
TEST_F(Adding, newLibraryFoldersForEachInstalledIPhoto)
{
    const struct
    {
        const char* installed;
        const char* marker;   // a file the library's data must hold
        bool package;
        const char* albumDataVersion;  // AlbumData.xml's "Application Version"
    } rows[] = {
        {"6.0.6", "AlbumData.xml", false, "6.0.6"},
        {"7.1.5", "AlbumData.xml", true, "7.1.5"},
        {"8.1.2", "iPhotoMain.db", true, "8.1.2"},
        {"9.0.1", "Database/Library.apdb", true, "9.0.1"},
        {"9.1.5", "Database/apdb/Library.apdb", true, "9.1.5"},
        {"9.4.3", "Database/apdb/History.apdb", true, "9.4.3"},
        {"9.6", "Database/apdb/Library.apdb", true, "9.4"},
        {"9.6.1", "Database/apdb/Library.apdb", true, "9.4"},
    };
    QStringList identities;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.installed);
        cataloguestandin::InstalledIPhoto iPhoto{QString::fromLatin1(row.installed)};
        const QString path = home() + QStringLiteral("/New/Library ") + QLatin1String(row.installed);
        ErrorPtr error;
        const auto made = manager->libraryWithPath(path, true, true, &error);
        ASSERT_EQ(error, nullptr) << error->localizedDescription().toStdString();
        ASSERT_NE(made, nullptr);
        EXPECT_TRUE(cataloguedPaths().contains(path));
        EXPECT_TRUE(QFileInfo::exists(path + u'/' + QLatin1String(row.marker)));
        const auto version = VLLibraryVersionAtPath(path);
        ASSERT_NE(version, nullptr);
        EXPECT_EQ(version->compare(QLatin1String(row.installed)), platform::ComparisonResult::OrderedSame)
            << version->versionString().toStdString();
        if (QLatin1String(row.installed).startsWith(QLatin1String("9."))) {
            const Value model = platform::readPropertyListFile(
                path + QStringLiteral("/Database/DataModelVersion.plist"), nullptr, nullptr);
            EXPECT_EQ(model.value(QStringLiteral("isIPhotoLibrary")), Value(true));
            identities << model.value(QStringLiteral("databaseUuid")).toString();
            // iPhoto's own form: 22 characters, no dashes.
            EXPECT_TRUE(QRegularExpression(QStringLiteral("^[A-Za-z0-9+%]{22}$")).match(identities.last()).hasMatch())
                << identities.last().toStdString();
        }
        const Value albumData = platform::readPropertyListFile(path + QStringLiteral("/AlbumData.xml"), nullptr, nullptr);
        EXPECT_EQ(albumData.value(QStringLiteral("Application Version")), Value(QString::fromLatin1(row.albumDataVersion)));

        const Value prefs = platform::readPropertyListFile(path + QStringLiteral("/com.apple.iPhoto.plist"), nullptr, nullptr);
        EXPECT_EQ(prefs.value(QStringLiteral("RootDirectory")), Value(path));
        EXPECT_EQ(QFileInfo::exists(path + QStringLiteral("/Contents/PkgInfo")), row.package);
        if (row.package) {
            EXPECT_EQ(testsupport::readFile(path + QStringLiteral("/Contents/PkgInfo")), QByteArray("iPlbiPho"));
            EXPECT_EQ(finderInfoFlagsAtPath(path) & 0x2000, 0x2000);
        } else {
            EXPECT_EQ(finderInfoFlagsAtPath(path) & 0x2000, 0);
        }
    }
    EXPECT_EQ(identities.size(), 5);
    EXPECT_EQ(identities.removeDuplicates(), 0) << identities.join(u' ').toStdString();
    EXPECT_FALSE(identities.contains(QString()));
}

// A new library goes only where nothing is, or into an empty folder: an
// existing library (of another format), a file or a non-empty folder gives
// 1104 over EEXIST, and what was there is left as it was.
TEST_F(Adding, aNewLibraryNeverLandsOnSomethingThatIsThere)
{
    cataloguestandin::InstalledIPhoto iPhoto{QStringLiteral("9.4.3")};
    fixtures::LibraryDescription eight;
    eight.kind = fixtures::LibraryKind::IPhoto8;
    eight.version = QStringLiteral("8.1.2");
    eight.name = QStringLiteral("Eight");
    eight.extension = QStringLiteral("photolibrary");
    const QString existingLibrary = fixtures::LibraryBuilder::build(eight, home() + QStringLiteral("/Occupied")).path;
    const QString file = home() + QStringLiteral("/Occupied/notes.txt");
    testsupport::writeFile(file, "notes");
    const QString folder = home() + QStringLiteral("/Occupied/Folder");
    QDir().mkpath(folder);
    testsupport::writeFile(folder + QStringLiteral("/kept.txt"), "kept");
    const QString empty = home() + QStringLiteral("/Occupied/Empty");
    QDir().mkpath(empty);
    const QString absent = home() + QStringLiteral("/Occupied/Absent");

    const struct
    {
        const char* what;
        QString path;
        bool made;
    } rows[] = {
        {"an iPhoto 8 library", existingLibrary, false},
        {"a file", file, false},
        {"a folder with something in it", folder, false},
        {"an empty folder", empty, true},
        {"nothing", absent, true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        const QStringList before = QDir(row.path).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
        const ErrorPtr error = manager->createLibraryFolderAtPath(row.path);
        if (row.made) {
            EXPECT_EQ(error, nullptr);
            EXPECT_TRUE(QFileInfo::exists(row.path + QStringLiteral("/Database/apdb/History.apdb")));
            continue;
        }
        ASSERT_NE(error, nullptr);
        EXPECT_EQ(error->domain(), Domain);
        EXPECT_EQ(error->code(), 1104);
        ASSERT_NE(error->underlyingError(), nullptr);
        EXPECT_EQ(error->underlyingError()->domain(), platform::POSIXErrorDomain);
        EXPECT_EQ(error->underlyingError()->code(), EEXIST);
        EXPECT_EQ(QDir(row.path).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), before);
    }
    EXPECT_EQ(testsupport::readFile(file), QByteArray("notes"));
    // Through the catalogue: no record for the refused path.
    ErrorPtr error;
    EXPECT_EQ(manager->libraryWithPath(folder, true, true, &error), nullptr);
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->code(), 1104);
    EXPECT_FALSE(cataloguedPaths().contains(folder));
}

// Each empty-library archive holds the databases of its format with the
// tables and columns the fixtures lay down for that version.
TEST_F(Adding, emptyLibraryArchivesHaveTheApplicationsTableLayouts)
{
    const struct
    {
        const char* archive;
        fixtures::LibraryKind kind;
        const char* version;
    } rows[] = {
        {"iPhoto8Library", fixtures::LibraryKind::IPhoto8, "8.1.2"},
        {"iPhoto9Library", fixtures::LibraryKind::IPhoto9, "9.0"},
        {"iPhoto915Library", fixtures::LibraryKind::IPhoto9, "9.1.5"},
        {"iPhoto93Library", fixtures::LibraryKind::IPhoto9, "9.3"},
        {"iPhoto95Library", fixtures::LibraryKind::IPhoto9, "9.5"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.archive);
        const QString archive =
            platform::Bundle::main()->pathForResource(QLatin1String(row.archive), QStringLiteral("zip"));
        ASSERT_FALSE(archive.isEmpty());
        const QString unpacked = m_folder.filePath(QStringLiteral("unpacked/") + QLatin1String(row.archive));
        QDir().mkpath(unpacked);
        ASSERT_EQ(QProcess::execute(QStringLiteral("/usr/bin/unzip"), {QStringLiteral("-qq"), archive, QStringLiteral("-d"), unpacked}), 0);

        fixtures::LibraryDescription description;
        description.kind = row.kind;
        description.version = QLatin1String(row.version);
        description.name = QLatin1String(row.archive);
        const QString fixture = fixtures::LibraryBuilder::build(description, m_folder.filePath(QStringLiteral("fixtures"))).path;

        const QStringList databases = databaseFiles(fixture);
        ASSERT_FALSE(databases.isEmpty());
        EXPECT_EQ(databaseFiles(unpacked), databases);
        for (const QString& database : databases) {
            SCOPED_TRACE(database.toStdString());
            EXPECT_EQ(tableLayouts(unpacked + u'/' + database), tableLayouts(fixture + u'/' + database));
        }
        EXPECT_TRUE(VLLibrary::isValidLibraryAtPath(unpacked));
    }
}

// Archives that cannot be unpacked safely or at all give 1104 over the cause,
// and nothing lands outside the new folder.
TEST_F(Adding, aBadLibraryArchiveGivesCreateLibraryErrors)
{
    cataloguestandin::InstalledIPhoto iPhoto{QStringLiteral("8.1.2")};
    const struct
    {
        const char* name;
        std::vector<std::pair<QString, QString>> members;  // none: not a zip at all
        std::int64_t underlyingCode;
        const char* underlyingText;
    } rows[] = {
        {"not a zip", {}, 9, "An error occurred decompressing the default library archive (9)"},
        {"climbing member", {{"AlbumData.xml", "x"}, {"../escaped.txt", "x"}}, EINVAL, "../escaped.txt"},
        {"absolute member", {{"/tmp/escaped.txt", "x"}}, EINVAL, "/tmp/escaped.txt"},
        {"link member", {{"Database", "->/tmp"}, {"Database/escaped.txt", "x"}}, EINVAL, "Database"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        ArchiveBundle bundle;
        const QString zip = bundle.filePath(QStringLiteral("iPhoto8Library.zip"));
        if (row.members.empty())
            testsupport::writeFile(zip, "not a zip archive\n");
        else
            writeZip(zip, row.members);
        const QString parent = m_folder.filePath(QStringLiteral("made/") + QLatin1String(row.name));
        const QString path = parent + QStringLiteral("/Library");
        const ErrorPtr error = manager->createLibraryFolderAtPath(path);
        ASSERT_NE(error, nullptr);
        EXPECT_EQ(error->domain(), Domain);
        EXPECT_EQ(error->code(), 1104);
        const auto wrapped = std::dynamic_pointer_cast<const ZRError>(error);
        ASSERT_NE(wrapped, nullptr);
        EXPECT_EQ(wrapped->myLocalizedDescription(), QStringLiteral("Library could not be created"));
        const ErrorPtr cause = error->underlyingError();
        ASSERT_NE(cause, nullptr);
        EXPECT_EQ(cause->domain(), platform::POSIXErrorDomain);
        EXPECT_EQ(cause->code(), row.underlyingCode);
        EXPECT_TRUE(cause->localizedDescription().contains(QLatin1String(row.underlyingText)))
            << cause->localizedDescription().toStdString();
        EXPECT_FALSE(QFileInfo::exists(parent + QStringLiteral("/escaped.txt")));
        EXPECT_FALSE(QFileInfo::exists(path + QStringLiteral("/AlbumData.xml")));
        EXPECT_FALSE(QFileInfo::exists(path + QStringLiteral("/com.apple.iPhoto.plist")));
    }
    EXPECT_TRUE(cataloguedPaths().isEmpty());
}

// The saved preferences of an existing folder: made when missing, replaced
// when they read but are no dictionary (the old file kept beside), left
// alone when they are a dictionary or cannot be read at all.
TEST_F(Adding, savedPreferencesAreWrittenOnlyWhereNoneCanBeUsed)
{
    // An active library whose preference file exists: new copies start from it.
    const QString active = library(QStringLiteral("Active"));
    setCurrentIPhotoLibrary(active, {{"BrowserMarker", Value(QStringLiteral("from iPhoto"))}});
    catalogue(active);
    manager->refreshActiveLibrary();
    ASSERT_NE(manager->activeLibrary(), nullptr);
    EXPECT_EQ(manager->newLibraryPrefsPath(), VLGlobalIPhotoPrefsPath());

    const QByteArray dictionary = platform::dataFromPropertyList(
        Value(ValueDictionary{{"RootDirectory", Value(QStringLiteral("/kept"))}}), platform::PropertyListFormat::Xml,
        nullptr);
    const QByteArray array =
        platform::dataFromPropertyList(Value(platform::ValueArray{Value(1)}), platform::PropertyListFormat::Xml, nullptr);
    enum class Saved { Missing, Bytes, Folder };
    const struct
    {
        const char* name;
        Saved saved;
        QByteArray bytes;
        bool replaced;
        bool failed;
    } rows[] = {
        {"missing", Saved::Missing, {}, true, false},
        {"not a property list", Saved::Bytes, fixtures::notAPlistBytes(), true, false},
        {"an array", Saved::Bytes, array, true, false},
        {"a dictionary", Saved::Bytes, dictionary, false, false},
        {"unreadable", Saved::Folder, {}, false, true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const QString folder = m_folder.filePath(QStringLiteral("prefs/") + QLatin1String(row.name));
        const QString saved = folder + QStringLiteral("/com.apple.iPhoto.plist");
        QDir().mkpath(folder);
        if (row.saved == Saved::Bytes)
            testsupport::writeFile(saved, row.bytes);
        else if (row.saved == Saved::Folder)
            QDir().mkpath(saved);

        const ErrorPtr error = manager->createDefaultPrefsForLibraryAtPath(folder);
        EXPECT_EQ(error != nullptr, row.failed);
        if (row.replaced) {
            const Value prefs = platform::readPropertyListFile(saved, nullptr, nullptr);
            EXPECT_EQ(prefs.value(QStringLiteral("RootDirectory")), Value(folder));
            EXPECT_EQ(prefs.value(QStringLiteral("BrowserMarker")), Value(QStringLiteral("from iPhoto")));
        } else if (row.saved == Saved::Bytes) {
            EXPECT_EQ(testsupport::readFile(saved), row.bytes);
        } else {
            EXPECT_TRUE(QFileInfo(saved).isDir());
        }
        const QString damaged = saved + QStringLiteral(".damaged");
        if (row.replaced && row.saved == Saved::Bytes) {
            EXPECT_EQ(testsupport::readFile(damaged), row.bytes);
        } else {
            EXPECT_FALSE(QFileInfo::exists(damaged));
        }
    }
    // Nothing at the path: nothing to do.
    EXPECT_EQ(manager->createDefaultPrefsForLibraryAtPath(m_folder.filePath(QStringLiteral("absent"))), nullptr);
    EXPECT_FALSE(QFileInfo::exists(m_folder.filePath(QStringLiteral("absent"))));
}

// ---- removing

// The refusals that need no switch: the only library (1201), one used by a
// task (1100), and the warning (1200) whose "Cancel" reports nothing and
// whose first option removes.
TEST_F(Adding, removalRefusalsAndTheWarning)
{
    const auto only = catalogue(library(QStringLiteral("Only")));
    std::vector<ErrorPtr> errors;
    const auto record = [&](const ErrorPtr& error) { errors.push_back(error); };
    manager->removeLibrary(only, true, false, record);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0]->code(), 1201);
    EXPECT_EQ(errors[0]->localizedDescription(), QStringLiteral("Delete Library"));
    EXPECT_EQ(errors[0]->localizedRecoverySuggestion(),
              QStringLiteral("The library \u201cOnly\u201d cannot be removed because it is the only remaining library.  "
                             "You must add another library to Varnel first before you can remove this library"));

    const auto second = catalogue(library(QStringLiteral("Second")));
    const auto item = std::make_shared<NamedItem>(QStringLiteral("Merge Libraries"));
    second->startBeingUsedByListItem(item);
    errors.clear();
    manager->removeLibrary(second, false, false, record);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0]->code(), 1100);
    EXPECT_EQ(errors[0]->localizedDescription(), QStringLiteral("Library in use"));
    EXPECT_TRUE(errors[0]->localizedRecoverySuggestion().contains(QStringLiteral("operation \u201cMerge Libraries\u201d")));
    second->stopBeingUsedByListItem(item, true);

    const struct
    {
        bool deleteFolder;
        const char* description;
        const char* go;
    } warnings[] = {{false, "Remove Library", "Remove"}, {true, "Delete Library", "Delete"}};
    for (const auto& warning : warnings) {
        SCOPED_TRACE(warning.description);
        errors.clear();
        manager->removeLibrary(second, warning.deleteFolder, true, record);
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_EQ(errors[0]->code(), 1200);
        EXPECT_EQ(errors[0]->localizedDescription(), QLatin1String(warning.description));
        EXPECT_EQ(errors[0]->localizedRecoveryOptions(), (QStringList{QLatin1String(warning.go), QStringLiteral("Cancel")}));
        const ErrorPtr shown = errors[0];  // the option adds to `errors`
        EXPECT_EQ(choose(shown, QStringLiteral("Cancel")), nullptr);
        ASSERT_EQ(errors.size(), 2u);
        EXPECT_EQ(errors[1], nullptr);
        EXPECT_EQ(manager->countOfLibraries(), 2u);
    }
    errors.clear();
    manager->removeLibrary(second, false, true, record);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(choose(errors[0], QStringLiteral("Remove")), nullptr);
    EXPECT_EQ(errors.size(), 1u);
    EXPECT_EQ(cataloguedPaths(), QStringList{only->path()});
    EXPECT_TRUE(QFileInfo::exists(second->path()));
}

// iPhoto has the library open: 1102; "Quit iPhoto" quits the running iPhoto
// and then removes the library without a second warning.
TEST_F(Adding, removingTheLibraryOpenInIPhotoQuitsIPhotoFirst)
{
    if (const QString problem = standintest::sessionBusProblem(); !problem.isEmpty())
        GTEST_SKIP() << problem.toStdString();
    cataloguestandin::InstalledIPhoto iPhoto{QStringLiteral("9.4.3")};
    const auto open = catalogue(library(QStringLiteral("Open")));
    const auto other = catalogue(library(QStringLiteral("Other")));
    setCurrentIPhotoLibrary(open->path());
    ASSERT_NE(iPhoto.launch(), 0);
    ASSERT_TRUE(platform::runMainLoopUntil([] { return VLIPhotoIsRunning(); }, 20s));
    ASSERT_TRUE(open->isOpen());

    std::vector<ErrorPtr> errors;
    manager->removeLibrary(open, false, false, [&](const ErrorPtr& error) { errors.push_back(error); });
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0]->code(), 1102);
    EXPECT_EQ(errors[0]->localizedDescription(), QStringLiteral("Remove Library"));
    EXPECT_EQ(errors[0]->localizedRecoveryOptions(), (QStringList{QStringLiteral("Quit iPhoto"), QStringLiteral("Cancel")}));
    EXPECT_EQ(choose(errors[0], QStringLiteral("Quit iPhoto")), nullptr);
    EXPECT_TRUE(platform::runMainLoopUntil([&] { return manager->countOfLibraries() == 1; }, 60s));
    EXPECT_FALSE(VLIPhotoIsRunning());
    EXPECT_EQ(errors.size(), 1u);
    EXPECT_EQ(cataloguedPaths(), QStringList{other->path()});
}

// Deleting moves the folder into the freedesktop trash and then takes the
// record out; a trash that refuses the folder leaves both and reports why.
TEST_F(Adding, deletingMovesTheFolderToTheTrash)
{
    const auto kept = catalogue(library(QStringLiteral("Kept")));
    const auto doomed = catalogue(library(QStringLiteral("Doomed")));
    const QString trash = platform::StandardPaths::trashFolder();

    // A plain file where the trash keeps its items: nothing can go in.
    QDir().mkpath(trash);
    testsupport::writeFile(trash + QStringLiteral("/files"), "in the way");
    std::vector<ErrorPtr> errors;
    manager->removeLibrary(doomed, true, false, [&](const ErrorPtr& error) { errors.push_back(error); });
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0]->domain(), platform::POSIXErrorDomain);
    EXPECT_EQ(manager->countOfLibraries(), 2u);
    EXPECT_TRUE(QFileInfo::exists(doomed->path()));

    QFile::remove(trash + QStringLiteral("/files"));
    errors.clear();
    manager->removeLibrary(doomed, true, false, [&](const ErrorPtr& error) { errors.push_back(error); });
    EXPECT_TRUE(errors.empty());
    EXPECT_EQ(cataloguedPaths(), QStringList{kept->path()});
    EXPECT_FALSE(QFileInfo::exists(doomed->path()));
    EXPECT_TRUE(QFileInfo::exists(trash + QStringLiteral("/files/Doomed.photolibrary/iPhotoMain.db")));
    EXPECT_TRUE(QFileInfo::exists(trash + QStringLiteral("/info/Doomed.photolibrary.trashinfo")));
}

// The active library hands iPhoto to the first other library whose folder
// exists before it goes; a failed switch stops the removal with its error;
// a failed trash move makes the library active again and reports the move.
TEST_F(Adding, removingTheActiveLibrarySwitchesIPhotoFirst)
{
    ASSERT_TRUE(switchingReachesTheLibrary()) << "makeLibraryActive() no longer reaches the library's makeActive()";
    const QString trash = platform::StandardPaths::trashFolder();
    enum class Outcome { Removed, SwitchFailed, TrashFailed };
    const struct
    {
        const char* name;
        Outcome outcome;
    } rows[] = {{"removed", Outcome::Removed}, {"switch fails", Outcome::SwitchFailed}, {"trash fails", Outcome::TrashFailed}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        manager = std::make_shared<VLLibraryManager>();
        manager->setAutosave(false);
        auto log = std::make_shared<RecordingLibrary::Log>();
        const QString name = QString::fromLatin1(row.name);
        const auto active = catalogueRecording(library(QStringLiteral("Active ") + name), log);
        const auto missing = catalogueRecording(home() + QStringLiteral("/Gone/Missing ") + name, log);
        const auto existing = catalogueRecording(library(QStringLiteral("Existing ") + name), log);
        setCurrentIPhotoLibrary(active->path());
        ASSERT_EQ(manager->activeLibrary(), active);
        const auto switchError = errorWithDescription(QStringLiteral("cannot switch"));
        if (row.outcome == Outcome::SwitchFailed)
            log->failures[existing->path()] = switchError;
        QDir().mkpath(trash);
        if (row.outcome == Outcome::TrashFailed) {
            // A plain file where the trash keeps its items: nothing can go in.
            QDir(trash + QStringLiteral("/files")).removeRecursively();
            testsupport::writeFile(trash + QStringLiteral("/files"), "in the way");
        }

        std::vector<ErrorPtr> errors;
        manager->removeLibrary(active, true, false, [&](const ErrorPtr& error) { errors.push_back(error); });
        QFile::remove(trash + QStringLiteral("/files"));

        switch (row.outcome) {
        case Outcome::Removed:
            EXPECT_TRUE(errors.empty());
            EXPECT_EQ(log->activated, QStringList{existing->path()});
            EXPECT_EQ(cataloguedPaths(), (QStringList{missing->path(), existing->path()}));
            break;
        case Outcome::SwitchFailed:
            ASSERT_EQ(errors.size(), 1u);
            EXPECT_EQ(errors[0], switchError);
            EXPECT_EQ(log->activated, QStringList{existing->path()});
            EXPECT_EQ(manager->countOfLibraries(), 3u);
            EXPECT_TRUE(QFileInfo::exists(active->path()));
            break;
        case Outcome::TrashFailed:
            ASSERT_EQ(errors.size(), 1u);
            EXPECT_EQ(errors[0]->domain(), platform::POSIXErrorDomain);
            EXPECT_EQ(log->activated, (QStringList{existing->path(), active->path()}));
            EXPECT_EQ(manager->countOfLibraries(), 3u);
            EXPECT_TRUE(QFileInfo::exists(active->path()));
            break;
        }
    }
}

// The active library's replacement is the first library iPhoto can open: a
// virtual library or a missing folder is passed over, a failed switch tries
// the next; with none a plain removal goes on without switching, while a
// deletion stops.
TEST_F(Adding, theActiveLibrarysReplacementIsTheFirstUsableLibrary)
{
    ASSERT_TRUE(switchingReachesTheLibrary()) << "makeLibraryActive() no longer reaches the library's makeActive()";
    enum class Other { Virtual, Missing, Existing, Failing };
    const struct
    {
        const char* name;
        std::vector<Other> others;  // after the active library, in order
        bool deleteFolder;
        QStringList activated;      // names of the libraries switched to, in order
        bool removed;
    } rows[] = {
        {"a virtual library first", {Other::Virtual, Other::Existing}, false, {QStringLiteral("1")}, true},
        {"a missing folder first", {Other::Missing, Other::Existing}, false, {QStringLiteral("1")}, true},
        {"the first switch fails", {Other::Failing, Other::Existing}, true,
         {QStringLiteral("0"), QStringLiteral("1")}, true},
        {"removing with no usable replacement", {Other::Virtual, Other::Missing}, false, {}, true},
        {"deleting with no usable replacement", {Other::Virtual, Other::Missing}, true, {}, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        manager = std::make_shared<VLLibraryManager>();
        manager->setAutosave(false);
        auto log = std::make_shared<RecordingLibrary::Log>();
        const QString tag = QString::fromLatin1(row.name);
        const auto active = catalogueRecording(library(QStringLiteral("Active ") + tag), log);
        std::map<QString, QString> names;  // path -> index among the others
        for (std::size_t index = 0; index < row.others.size(); ++index) {
            const QString name = tag + u' ' + QString::number(index);
            std::shared_ptr<VLLibrary> other;
            switch (row.others[index]) {
            case Other::Virtual:
                testsupport::writeFile(home() + u'/' + name + QStringLiteral(".varndb"), "snapshot");
                other = manager->libraryWithPath(home() + u'/' + name + QStringLiteral(".varndb"), true, false, nullptr);
                break;
            case Other::Missing:
                other = catalogueRecording(home() + QStringLiteral("/Gone/") + name, log);
                break;
            case Other::Existing:
                other = catalogueRecording(library(name), log);
                break;
            case Other::Failing:
                other = catalogueRecording(library(name), log);
                log->failures[other->path()] = errorWithDescription(QStringLiteral("cannot switch"));
                break;
            }
            ASSERT_TRUE(other);
            names[other->path()] = QString::number(index);
        }
        setCurrentIPhotoLibrary(active->path());
        ASSERT_EQ(manager->activeLibrary(), active);
        QDir().mkpath(platform::StandardPaths::trashFolder());

        std::vector<ErrorPtr> errors;
        manager->removeLibrary(active, row.deleteFolder, false, [&](const ErrorPtr& error) { errors.push_back(error); });
        QStringList activated;
        for (const QString& path : log->activated)
            activated << names[path];
        EXPECT_EQ(activated, row.activated);
        EXPECT_EQ(errors.empty(), row.removed);
        EXPECT_EQ(cataloguedPaths().contains(active->path()), !row.removed);
        EXPECT_EQ(QFileInfo::exists(active->path()), !(row.removed && row.deleteFolder));
    }
}
