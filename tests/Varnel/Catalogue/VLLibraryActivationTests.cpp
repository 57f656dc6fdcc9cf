// Making a library iPhoto's current library: the refusal while iPhoto runs,
// iPhoto's domain and the saved copies, the iApps recent-databases file in
// its forms, the repair of an interrupted upgrade (never losing a real
// database) and the removal of stub face databases.

#include "Varnel/Catalogue/CatalogueStandIn.h"
#include "Varnel/Source/Catalogue/VLLibrary.h"
#include "Varnel/Source/Catalogue/VLLibraryManager.h"
#include "Varnel/Source/Catalogue/VLPreferences.h"
#include "Varnel/Source/Catalogue/VLUtilities.h"

#include "ZRFoundation/ZRErrorAdditions.h"

#include "Platform/Foundation/MainQueue.h"
#include "Platform/Foundation/PropertyList.h"
#include "Platform/Foundation/StandardPaths.h"
#include "support/TestSupport.h"
#include "tests/fixtures/LibraryBuilder.h"
#include "tests/fixtures/PreferencesWriter.h"

#include <QtCore/QCryptographicHash>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QUrl>

#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <map>

namespace vllibraryactivationtests {

using namespace std::chrono_literals;
using platform::Value;
using platform::ValueDictionary;

// Every message logged while it lives.
class LogCapture
{
public:
    LogCapture()
    {
        instance() = this;
        m_previous = qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString& message) {
            if (instance())
                instance()->m_lines << message;
        });
    }
    ~LogCapture()
    {
        qInstallMessageHandler(m_previous);
        instance() = nullptr;
    }
    bool contains(const QString& text) const { return !m_lines.filter(text).isEmpty(); }
    QString all() const { return m_lines.join(u'\n'); }

private:
    static LogCapture*& instance()
    {
        static LogCapture* capture = nullptr;
        return capture;
    }
    QStringList m_lines;
    QtMessageHandler m_previous = nullptr;
};

ValueDictionary readDictionary(const QString& path, platform::PropertyListFormat* format = nullptr)
{
    platform::ErrorPtr error;
    const Value plist = platform::readPropertyListFile(path, format, &error);
    return plist.isDictionary() ? plist.dictionary() : ValueDictionary();
}

QString recentDatabaseURL(const VLLibrary& library)
{
    return QUrl::fromLocalFile(library.albumXMLPath()).toString(QUrl::FullyEncoded);
}

class ActivationTest : public ::testing::Test
{
protected:
    testsupport::TemporaryFolder folder;
    fixtures::ScopedUserFolders userFolders{folder.path()};

    // An iPhoto library below home with a saved preference copy (none when
    // `saved` is empty) and the extra sized files.
    QString makeLibraryFolder(const QString& name, const ValueDictionary& saved,
                              const std::vector<fixtures::SizedFile>& files = {},
                              const QString& version = QStringLiteral("9.4.3"))
    {
        fixtures::LibraryDescription description;
        description.kind = fixtures::LibraryKind::AlbumData;
        description.name = name;
        description.extension = QStringLiteral("photolibrary");
        description.version = version;
        description.markers.sizedFiles = files;
        if (!saved.empty()) {
            description.markers.savedPreferences = fixtures::PlistForm::Xml;
            description.markers.savedPreferencesValues = saved;
        }
        const QString where = platform::StandardPaths::homeFolder() + QStringLiteral("/Pictures");
        QDir().mkpath(where);
        return fixtures::LibraryBuilder::build(description, where).path;
    }

    static void writeGlobalPrefs(const ValueDictionary& values)
    {
        fixtures::writePlistFile(VLGlobalIPhotoPrefsPath(), fixtures::PlistForm::Xml, values);
    }

    static ValueDictionary savedValues(const QString& root)
    {
        return {{"RootDirectory", Value(root)}, {"ShowUserHidden", Value(true)}, {"LibraryOnlyKey", Value("kept")}};
    }
};

// RAII: test digests for the stub face databases.
class StubDigestScope
{
public:
    explicit StubDigestScope(const VLLibrary::StubFacesDigests& digests) : m_saved(VLLibrary::stubFacesDatabaseDigests())
    {
        VLLibrary::setStubFacesDatabaseDigests(digests);
    }
    ~StubDigestScope() { VLLibrary::setStubFacesDatabaseDigests(m_saved); }

private:
    VLLibrary::StubFacesDigests m_saved;
};

QString md5Hex(const QByteArray& bytes)
{
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex());
}

} // namespace vllibraryactivationtests

using namespace vllibraryactivationtests;

// While iPhoto runs it would write its domain back when it quits: the switch
// is refused and nothing at all is written.
TEST_F(ActivationTest, whileIPhotoRunsNothingIsWritten)
{
    cataloguestandin::InstalledIPhoto iPhoto(QStringLiteral("9.4.3"));
    const QString path = makeLibraryFolder(QStringLiteral("Trip"), savedValues(QStringLiteral("/elsewhere")),
                                           {{QStringLiteral("iPhotoMain.db.bak"), 20000},
                                            {QStringLiteral("iPhotoAux.db.bak"), 20000}});
    writeGlobalPrefs({{"RootDirectory", Value(QStringLiteral("/old/library"))}});
    const QByteArray globalBefore = testsupport::readFile(VLGlobalIPhotoPrefsPath());
    const QByteArray savedBefore = testsupport::readFile(path + QStringLiteral("/com.apple.iPhoto.plist"));

    auto manager = std::make_shared<VLLibraryManager>();
    manager->setAutosave(false);
    const auto library = VLLibrary::create(path);
    manager->addLibrary(library);

    const pid_t pid = iPhoto.launch();
    ASSERT_GT(pid, 0);
    ASSERT_TRUE(platform::runMainLoopUntil([] { return VLIPhotoIsRunning(); }, 20s));

    for (const platform::ErrorPtr& error : {library->makeActive(), manager->makeLibraryActive(library)}) {
        ASSERT_TRUE(error);
        EXPECT_EQ(error->domain(), platform::POSIXErrorDomain);
        EXPECT_EQ(error->code(), 16);
        EXPECT_EQ(error->localizedDescription(),
                  QStringLiteral("Cannot make library \u201cTrip\u201d active while iPhoto is still running."));
    }
    EXPECT_EQ(testsupport::readFile(VLGlobalIPhotoPrefsPath()), globalBefore);
    EXPECT_EQ(testsupport::readFile(path + QStringLiteral("/com.apple.iPhoto.plist")), savedBefore);
    EXPECT_FALSE(QFileInfo::exists(VLIAppsPrefsPath()));
    EXPECT_TRUE(QFileInfo::exists(path + QStringLiteral("/iPhotoMain.db.bak"))) << "no repair either";
    EXPECT_FALSE(QFileInfo::exists(path + QStringLiteral("/iPhotoMain.db")));

    ASSERT_EQ(::kill(pid, SIGTERM), 0);
    ASSERT_TRUE(platform::runMainLoopUntil([] { return !VLIPhotoIsRunning(); }, 20s));
}

// The saved copy, with the library's path in it, becomes iPhoto's whole
// domain; the library that was current keeps iPhoto's settings made meanwhile.
TEST_F(ActivationTest, switchingKeepsTheOldLibrarysSettingsAndInstallsTheNewOnes)
{
    const QString first = makeLibraryFolder(QStringLiteral("First"), savedValues(QStringLiteral("/stale")));
    const QString second = makeLibraryFolder(QStringLiteral("Second"), savedValues(QStringLiteral("/stale")));
    // iPhoto has the first library open and the user hid nothing there.
    writeGlobalPrefs({{"RootDirectory", Value(first)}, {"ShowUserHidden", Value(false)}, {"GlobalOnly", Value(1)}});

    auto manager = std::make_shared<VLLibraryManager>();
    manager->setAutosave(false);
    const auto firstLibrary = VLLibrary::create(first);
    const auto secondLibrary = VLLibrary::create(second);
    manager->addLibrary(firstLibrary);
    manager->addLibrary(secondLibrary);
    ASSERT_EQ(manager->activeLibrary(), firstLibrary);

    EXPECT_EQ(manager->makeLibraryActive(secondLibrary), nullptr);
    EXPECT_EQ(manager->activeLibrary(), secondLibrary);
    // iPhoto's whole domain is the second library's saved copy, pointing at it.
    const ValueDictionary installed = readDictionary(VLGlobalIPhotoPrefsPath());
    EXPECT_EQ(installed.at("RootDirectory"), Value(second));
    EXPECT_EQ(installed.at("ShowUserHidden"), Value(true));
    EXPECT_EQ(installed.at("LibraryOnlyKey"), Value("kept"));
    EXPECT_FALSE(installed.contains("GlobalOnly"));
    EXPECT_EQ(readDictionary(second + QStringLiteral("/com.apple.iPhoto.plist")).at("RootDirectory"), Value(second));
    // The first library took iPhoto's settings with it.
    const ValueDictionary kept = readDictionary(first + QStringLiteral("/com.apple.iPhoto.plist"));
    EXPECT_EQ(kept.at("RootDirectory"), Value(first));
    EXPECT_EQ(kept.at("ShowUserHidden"), Value(false));
    EXPECT_EQ(kept.at("GlobalOnly"), Value(1));
    EXPECT_FALSE(kept.contains("LibraryOnlyKey"));
    EXPECT_EQ(readDictionary(VLIAppsPrefsPath()).at("iPhotoRecentDatabases"),
              Value(platform::ValueArray{Value(recentDatabaseURL(*secondLibrary))}));

    // Back again: the setting the user made while the first was current stays.
    EXPECT_EQ(manager->makeLibraryActive(firstLibrary), nullptr);
    const ValueDictionary domain = readDictionary(VLGlobalIPhotoPrefsPath());
    EXPECT_EQ(domain.at("RootDirectory"), Value(first));
    EXPECT_EQ(domain.at("ShowUserHidden"), Value(false));
    EXPECT_EQ(domain.at("GlobalOnly"), Value(1));
}

// The global file is copied only when it has something in it.
TEST_F(ActivationTest, savingDataCopiesOnlyANonEmptyGlobalFile)
{
    const struct
    {
        const char* name;
        std::optional<QByteArray> global;  // none: no file
        bool copied;
    } cases[] = {
        {"no global file", std::nullopt, false},
        {"an empty global file", QByteArray(), false},
        {"a global file", QByteArray(), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(VLGlobalIPhotoPrefsPath());
        const QString path = makeLibraryFolder(QString::fromLatin1(c.name), savedValues(QStringLiteral("/saved")));
        const QString savedPath = path + QStringLiteral("/com.apple.iPhoto.plist");
        const QByteArray before = testsupport::readFile(savedPath);
        if (c.copied)
            writeGlobalPrefs({{"RootDirectory", Value(path)}, {"ShowUserHidden", Value(false)}});
        else if (c.global && QDir().mkpath(platform::StandardPaths::preferencesFolder()))
            testsupport::writeFile(VLGlobalIPhotoPrefsPath(), *c.global);
        const auto library = VLLibrary::create(path);
        EXPECT_EQ(library->saveData(), nullptr);
        if (c.copied) {
            EXPECT_EQ(testsupport::readFile(savedPath), testsupport::readFile(VLGlobalIPhotoPrefsPath()));
            EXPECT_FALSE(library->savedPrefs()->showHiddenPhotos()) << "the saved set follows its file";
        } else {
            EXPECT_EQ(testsupport::readFile(savedPath), before);
        }
    }
}

// iApps' file: created as XML, its form and other keys kept, and left alone
// (with the error returned and logged) when it is no dictionary.
TEST_F(ActivationTest, theRecentDatabasesFileKeepsItsFormAndOtherKeys)
{
    const QString path = makeLibraryFolder(QStringLiteral("With Space"), savedValues(QStringLiteral("/x")));
    const auto library = VLLibrary::create(path);
    const Value recent(platform::ValueArray{Value(recentDatabaseURL(*library))});
    ASSERT_TRUE(recentDatabaseURL(*library).startsWith(QStringLiteral("file:///")));
    ASSERT_TRUE(recentDatabaseURL(*library).contains(QStringLiteral("With%20Space.photolibrary/AlbumData.xml")));

    const QByteArray arrayPlist = platform::dataFromPropertyList(
        Value(platform::ValueArray{Value("not a dictionary")}), platform::PropertyListFormat::Xml, nullptr);
    const struct
    {
        const char* name;
        fixtures::PlistForm form;  // None: no file; NotAPlist: `bytes` when given
        QByteArray bytes;
        bool malformed;
        platform::PropertyListFormat writtenForm;
        ValueDictionary expected;
    } cases[] = {
        {"no file", fixtures::PlistForm::None, {}, false, platform::PropertyListFormat::Xml,
         {{"iPhotoRecentDatabases", recent}}},
        {"XML with other keys", fixtures::PlistForm::Xml, {}, false, platform::PropertyListFormat::Xml,
         {{"iPhotoRecentDatabases", recent}, {"iTunesRecentDatabases", Value(platform::ValueArray{Value("t")})}}},
        {"binary with other keys", fixtures::PlistForm::Binary, {}, false, platform::PropertyListFormat::Binary,
         {{"iPhotoRecentDatabases", recent}, {"iTunesRecentDatabases", Value(platform::ValueArray{Value("t")})}}},
        {"no property list", fixtures::PlistForm::NotAPlist, {}, true, {}, {}},
        {"an array at the top", fixtures::PlistForm::NotAPlist, arrayPlist, true, {}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(VLIAppsPrefsPath());
        if (c.form == fixtures::PlistForm::NotAPlist && !c.bytes.isEmpty()) {
            testsupport::writeFile(VLIAppsPrefsPath(), c.bytes);
        } else if (c.form != fixtures::PlistForm::None) {
            fixtures::writeUserPreferences(
                {{"com.apple.iApps", c.form,
                  {{"iPhotoRecentDatabases", Value(platform::ValueArray{Value("file:///old/AlbumData.xml")})},
                   {"iTunesRecentDatabases", Value(platform::ValueArray{Value("t")})}}}},
                folder.path());
        }
        const QByteArray before = testsupport::readFile(VLIAppsPrefsPath());

        LogCapture log;
        const platform::ErrorPtr error = library->updateiAppsPrefsFile();
        if (c.malformed) {
            ASSERT_TRUE(error);
            EXPECT_EQ(error->domain(), QStringLiteral("com.quillfen.Varnel"));
            EXPECT_EQ(error->code(), 22);
            EXPECT_TRUE(error->localizedDescription().startsWith(QStringLiteral("The iApps preference file is malformed.\n")));
            EXPECT_TRUE(log.contains(QStringLiteral("error writing com.apple.iApps.plist file: "))) << log.all().toStdString();
            EXPECT_EQ(testsupport::readFile(VLIAppsPrefsPath()), before);
            continue;
        }
        EXPECT_EQ(error, nullptr);
        platform::PropertyListFormat format{};
        EXPECT_EQ(readDictionary(VLIAppsPrefsPath(), &format), c.expected);
        EXPECT_EQ(format, c.writtenForm);
    }

    // A malformed file does not stop the switch.
    testsupport::writeFile(VLIAppsPrefsPath(), fixtures::notAPlistBytes());
    EXPECT_EQ(library->makeActive(), nullptr);
    EXPECT_EQ(readDictionary(VLGlobalIPhotoPrefsPath()).at("RootDirectory"), Value(path));
    EXPECT_EQ(testsupport::readFile(VLIAppsPrefsPath()), fixtures::notAPlistBytes());
}

// The repair of an interrupted iPhoto 9 upgrade, run by every switch. Files
// are named by where their bytes started: after the switch each expected
// name must hold the bytes of its source, every other file be gone.
TEST_F(ActivationTest, anInterruptedUpgradeIsRepairedWithoutLosingARealDatabase)
{
    const int MB = 1024 * 1024;
    const struct
    {
        const char* name;
        std::vector<fixtures::SizedFile> files;
        std::map<QString, QString> expected;  // name after -> name whose bytes it holds
        std::vector<const char*> logged;
    } cases[] = {
        {"1 MB backups, a 4096-byte stub and no aux database",
         {{"iPhotoMain.db.bak", MB}, {"iPhotoAux.db.bak", MB}, {"iPhotoMain.db", 4096}},
         {{"iPhotoMain.db", "iPhotoMain.db.bak"}, {"iPhotoAux.db", "iPhotoAux.db.bak"}},
         {"Replaced the stub", "Moved"}},
        {"backups of 8193 bytes",
         {{"iPhotoMain.db.bak", 8193}, {"iPhotoAux.db.bak", 8193}},
         {{"iPhotoMain.db", "iPhotoMain.db.bak"}, {"iPhotoAux.db", "iPhotoAux.db.bak"}},
         {"Moved"}},
        {"a backup of exactly 8192 bytes stops the repair",
         {{"iPhotoMain.db.bak", 8192}, {"iPhotoAux.db.bak", MB}, {"iPhotoMain.db", 4096}},
         {{"iPhotoMain.db.bak", "iPhotoMain.db.bak"}, {"iPhotoAux.db.bak", "iPhotoAux.db.bak"},
          {"iPhotoMain.db", "iPhotoMain.db"}},
         {}},
        {"a real database is never overwritten",
         {{"iPhotoMain.db.bak", MB}, {"iPhotoAux.db.bak", MB}, {"iPhotoMain.db", 20000}},
         {{"iPhotoMain.db", "iPhotoMain.db"}, {"iPhotoMain.db.bak", "iPhotoMain.db.bak"},
          {"iPhotoAux.db", "iPhotoAux.db.bak"}},
         {"Could not move"}},
        {"a database of exactly 8192 bytes is real",
         {{"iPhotoMain.db.bak", MB}, {"iPhotoAux.db.bak", MB}, {"iPhotoAux.db", 8192}},
         {{"iPhotoMain.db", "iPhotoMain.db.bak"}, {"iPhotoAux.db", "iPhotoAux.db"},
          {"iPhotoAux.db.bak", "iPhotoAux.db.bak"}},
         {"Could not move"}},
        {"finished upgrades keep their backups in Backup; the older table then runs",
         {{"Backup/face.db", 10}, {"Backup/face_blob.db", 10}, {"Backup/iPhotoMain.db.bak", 10},
          {"Backup/iPhotoAux.db.bak", 10}, {"iPhotoMain.db.bak", MB}, {"iPhotoAux.db.bak", MB},
          {"Library6.iPhoto.bak", MB}, {"iPhotoMain.db", 4096}, {"iPhotoAux.db", MB}},
         {{"Backup/face.db", "Backup/face.db"}, {"Backup/face_blob.db", "Backup/face_blob.db"},
          {"Backup/iPhotoMain.db.bak", "Backup/iPhotoMain.db.bak"}, {"Backup/iPhotoAux.db.bak", "Backup/iPhotoAux.db.bak"},
          {"iPhotoMain.db.bak", "iPhotoMain.db.bak"}, {"iPhotoAux.db.bak", "iPhotoAux.db.bak"},
          {"Library6.iPhoto", "Library6.iPhoto.bak"}, {"iPhotoAux.db", "iPhotoAux.db"}},
         {"Deleted the stub", "Moved"}},
        {"the older table's backup in Backup",
         {{"Backup/Library6.iPhoto.bak", 10}, {"Library6.iPhoto.bak", MB}, {"iPhotoMain.db", 4096},
          {"iPhotoAux.db", MB}},
         {{"Backup/Library6.iPhoto.bak", "Backup/Library6.iPhoto.bak"}, {"Library6.iPhoto.bak", "Library6.iPhoto.bak"},
          {"iPhotoMain.db", "iPhotoMain.db"}, {"iPhotoAux.db", "iPhotoAux.db"}},
         {}},
    };
    int number = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = makeLibraryFolder(QStringLiteral("Repair %1").arg(++number),
                                               savedValues(QStringLiteral("/x")), c.files);
        std::map<QString, QByteArray> before;
        for (const auto& file : c.files)
            before[file.relativePath] = testsupport::readFile(path + u'/' + file.relativePath);
        const auto library = VLLibrary::create(path);

        LogCapture log;
        ASSERT_EQ(library->makeActive(), nullptr);
        for (const auto& [name, source] : c.expected)
            EXPECT_EQ(testsupport::readFile(path + u'/' + name), before.at(source)) << name.toStdString();
        for (const auto& file : c.files) {
            if (!c.expected.count(file.relativePath)) {
                EXPECT_FALSE(QFileInfo::exists(path + u'/' + file.relativePath)) << file.relativePath.toStdString();
            }
        }
        for (const char* line : c.logged)
            EXPECT_TRUE(log.contains(QString::fromLatin1(line))) << line << "\n" << log.all().toStdString();
        if (c.logged.empty()) {
            EXPECT_FALSE(log.contains(QStringLiteral("Repairing"))) << log.all().toStdString();
        }
    }
}

// A stub target that cannot be replaced leaves both files: the backup is
// never lost to a deletion made ahead of the move.
TEST_F(ActivationTest, aStubTargetThatCannotBeReplacedLeavesBothFiles)
{
    const QString path = makeLibraryFolder(QStringLiteral("Blocked"), savedValues(QStringLiteral("/x")),
                                           {{QStringLiteral("iPhotoMain.db.bak"), 1 << 20},
                                            {QStringLiteral("iPhotoAux.db.bak"), 1 << 20},
                                            {QStringLiteral("iPhotoMain.db/keep"), 100}});
    const QByteArray backup = testsupport::readFile(path + QStringLiteral("/iPhotoMain.db.bak"));
    const auto library = VLLibrary::create(path);
    LogCapture log;
    EXPECT_TRUE(library->resetInterruptedIPhoto9UpgradeWithBackupFilenames(
        {QStringLiteral("x")}, {QStringLiteral("iPhotoMain.db.bak"), QStringLiteral("iPhotoAux.db.bak")},
        {QStringLiteral("iPhotoMain.db"), QStringLiteral("iPhotoAux.db")}));
    EXPECT_EQ(testsupport::readFile(path + QStringLiteral("/iPhotoMain.db.bak")), backup);
    EXPECT_TRUE(QFileInfo::exists(path + QStringLiteral("/iPhotoMain.db/keep")));
    EXPECT_TRUE(log.contains(QStringLiteral("Could not replace the stub"))) << log.all().toStdString();
    EXPECT_TRUE(QFileInfo::exists(path + QStringLiteral("/iPhotoAux.db")));
}

// Stub face databases go only from a library iPhoto 8 would upgrade, and
// only when every one present is the stub.
TEST_F(ActivationTest, stubFaceDatabasesAreDeletedOnlyWhenEachPresentIsTheStub)
{
    const QByteArray faceStub = QByteArrayLiteral("face stub bytes");
    const QByteArray blobStub = QByteArrayLiteral("blob stub bytes");
    const StubDigestScope digests({md5Hex(faceStub), md5Hex(blobStub)});
    const QByteArray other = QByteArrayLiteral("a real face database");
    const struct
    {
        const char* name;
        const char* version;
        std::optional<QByteArray> face, blob;
        bool deleted;
    } cases[] = {
        {"the face stub alone", "7.1.5", faceStub, std::nullopt, true},
        {"both stubs", "7.1.5", faceStub, blobStub, true},
        {"a blob database that is no stub", "7.1.5", faceStub, other, false},
        {"a face database that is no stub", "7.1.5", other, std::nullopt, false},
        {"a library iPhoto 8 does not upgrade", "8.1.2", faceStub, blobStub, false},
    };
    int number = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = makeLibraryFolder(QStringLiteral("Faces %1").arg(++number), {}, {},
                                               QString::fromLatin1(c.version));
        const auto library = VLLibrary::create(path);
        if (c.face)
            testsupport::writeFile(library->iPhoto8FacesDatabasePath(), *c.face);
        if (c.blob)
            testsupport::writeFile(library->iPhoto8FaceBlobDatabasePath(), *c.blob);
        library->removeStubFacesDatabaseIfAppropriate();
        EXPECT_EQ(QFileInfo::exists(library->iPhoto8FacesDatabasePath()), c.face && !c.deleted);
        EXPECT_EQ(QFileInfo::exists(library->iPhoto8FaceBlobDatabasePath()), c.blob && !c.deleted);
    }
}
