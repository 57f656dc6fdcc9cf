// Carrying the previous major version's settings over
// (VLAppController::migrateVARN3Preferences()), each case in a preferences
// folder and an application domain of its own, the old domain
// "com.mac.kpellam.Varnel" written as the previous version writes it:
//  - a setting and the catalogue for each of: old value present or absent,
//    this version's own value present or absent; what this version already
//    has is never replaced;
//  - the old catalogue's entries (one without "Alias", one that is no
//    dictionary), an old domain that is no property list, and a second run
//    after the old domain changed;
//  - the old "preserve<Attribute>" choices read back by the commit;
//  - the update framework's two settings, one of them renamed.
//
// Everything is in this file's namespace: the suite is built in batches.

#include "Varnel/Source/Application/VLAppController.h"
#include "Varnel/Source/Commit/VLCommitChangesOperation.h"
#include "Varnel/Source/Commit/VLCommitChangesVersion9Operation.h"
#include "Varnel/Source/Model/VLArchive.h"

#include "ZRAppKit/Update/ZRAppcastUpdater.h"

#include "Platform/Foundation/StandardPaths.h"
#include "Platform/Foundation/UserDefaults.h"
#include "support/TestSupport.h"
#include "tests/fixtures/PreferencesWriter.h"

#include <gtest/gtest.h>

#include <optional>

namespace vlappcontrollermigrationtest {

using platform::Value;
using platform::ValueArray;
using platform::ValueDictionary;

const QString OldDomain = QStringLiteral("com.mac.kpellam.Varnel");

// Each case gets fresh user folders and its own application domain, so that
// nothing one case wrote is seen by the next.
class Migration
{
public:
    explicit Migration(const QString& name)
        : m_user(m_folder.filePath(QStringLiteral("user")))
    {
        platform::UserDefaults::setStandardUserDefaultsDomain(QStringLiteral("com.quillfen.VarnelMigrationTest.") + name);
    }
    ~Migration() { platform::UserDefaults::setStandardUserDefaultsDomain(QString()); }

    void writeOldDomain(const ValueDictionary& values, fixtures::PlistForm form = fixtures::PlistForm::Binary)
    {
        fixtures::writePlistFile(platform::StandardPaths::preferencesFile(OldDomain), form, values);
    }
    // What this version already has in its own domain.
    static void setOwn(const QString& key, const Value& value)
    {
        platform::UserDefaults::standardUserDefaults()->setObject(value, key);
    }
    static std::optional<Value> own(const QString& key)
    {
        const auto defaults = platform::UserDefaults::standardUserDefaults();
        const ValueDictionary domain = defaults->persistentDomainForName(defaults->applicationDomain());
        const auto found = domain.find(key);
        if (found == domain.end())
            return std::nullopt;
        return found->second;
    }
    static bool migrated()
    {
        return platform::UserDefaults::standardUserDefaults()->boolForKey(QStringLiteral("ZRUserDefaultsMigrated.") +
                                                                          OldDomain);
    }

private:
    testsupport::TemporaryFolder m_folder;
    fixtures::ScopedUserFolders m_user;
};

Value library(const QString& path, const QString& name)
{
    return Value(ValueDictionary{{QStringLiteral("path"), Value(path)}, {QStringLiteral("name"), Value(name)}});
}

Value oldLibrary(const QString& path, const QString& name, const QString& uuid, const std::optional<QByteArray>& alias)
{
    ValueDictionary entry{{QStringLiteral("Path"), Value(path)},
                          {QStringLiteral("Name"), Value(name)},
                          {QStringLiteral("UUIDString"), Value(uuid)}};
    if (alias)
        entry[QStringLiteral("Alias")] = Value(*alias);
    return Value(entry);
}

// Old value present or absent, own value present or absent, for a plain
// setting and for the catalogue.
TEST(VLAppControllerMigration, ownValuesAreNeverReplaced)
{
    const Value oldCatalogue(ValueArray{oldLibrary(QStringLiteral("/photos/Old.photolibrary"), QStringLiteral("Old"),
                                                   QStringLiteral("AAAA-1"), std::nullopt)});
    const Value migratedCatalogue(ValueArray{Value(ValueDictionary{
        {QStringLiteral("path"), Value(QStringLiteral("/photos/Old.photolibrary"))},
        {QStringLiteral("name"), Value(QStringLiteral("Old"))},
        {QStringLiteral("GUID"), Value(QStringLiteral("AAAA-1"))}})});
    const Value ownCatalogue(ValueArray{library(QStringLiteral("/photos/Mine.photolibrary"), QStringLiteral("Mine"))});
    struct Row {
        const char* what;
        bool oldPresent;
        bool ownPresent;
        std::optional<Value> quitAfter;       // "quitOnMainWindowClose"
        std::optional<Value> librariesAfter;  // "libraries"
    };
    const std::vector<Row> rows = {
        {"neither: nothing written, not even an empty catalogue", false, false, std::nullopt, std::nullopt},
        {"old only: carried over", true, false, Value(true), migratedCatalogue},
        {"own only: kept", false, true, Value(false), ownCatalogue},
        {"both: the own value kept, the catalogue not replaced", true, true, Value(false), ownCatalogue},
    };
    int n = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        Migration migration(QString::number(++n));
        if (row.oldPresent)
            migration.writeOldDomain({{QStringLiteral("QuitOnMainWindowClose"), Value(true)},
                                      {QStringLiteral("Libraries"), oldCatalogue}});
        else
            migration.writeOldDomain({{QStringLiteral("SomethingElse"), Value(1)}});
        if (row.ownPresent) {
            Migration::setOwn(QStringLiteral("quitOnMainWindowClose"), Value(false));
            Migration::setOwn(QStringLiteral("libraries"), ownCatalogue);
        }
        VLAppController::migrateVARN3Preferences();
        EXPECT_TRUE(Migration::migrated());
        EXPECT_EQ(Migration::own(QStringLiteral("quitOnMainWindowClose")), row.quitAfter);
        EXPECT_EQ(Migration::own(QStringLiteral("libraries")), row.librariesAfter);
    }
}

// What the old domain holds, and what this version ends up with.
TEST(VLAppControllerMigration, oldDomainsAsTheyCome)
{
    const QByteArray alias = QByteArrayLiteral("\x00\x00\x01\x02alias");
    struct Row {
        const char* what;
        std::function<void(Migration&)> write;
        std::vector<std::pair<QString, std::optional<Value>>> after;
    };
    const std::vector<Row> rows = {
        {"no old domain: only the flag",
         [](Migration&) {},
         {{QStringLiteral("libraries"), std::nullopt}, {QStringLiteral("newLibraryDefaultDirectory"), std::nullopt}}},
        {"an old domain that is no property list: only the flag",
         [](Migration& m) {
             m.writeOldDomain({{QStringLiteral("QuitOnMainWindowClose"), Value(true)}}, fixtures::PlistForm::NotAPlist);
         },
         {{QStringLiteral("libraries"), std::nullopt}, {QStringLiteral("quitOnMainWindowClose"), std::nullopt}}},
        {"renamed keys land under this version's names",
         [](Migration& m) {
             m.writeOldDomain({{QStringLiteral("dontCopyDuplicates"), Value(true)},
                               {QStringLiteral("warnRemove"), Value(false)},
                               {QStringLiteral("newLibraryDefaultDirectory"), Value(QStringLiteral("/photos"))}});
         },
         {{QStringLiteral("photoTransferEliminateDuplicates"), Value(true)},
          {QStringLiteral("removeLibraryWarning"), Value(false)},
          {QStringLiteral("newLibraryDefaultDirectory"), Value(QStringLiteral("/photos"))},
          {QStringLiteral("dontCopyDuplicates"), std::nullopt}}},
        {"catalogue entries in order, without \"Alias\" left without \"alias\", a non-dictionary skipped",
         [alias](Migration& m) {
             m.writeOldDomain(
                 {{QStringLiteral("Libraries"),
                   Value(ValueArray{oldLibrary(QStringLiteral("/p/A.photolibrary"), QStringLiteral("A"), QStringLiteral("U-A"), alias),
                                    Value(QStringLiteral("not an entry")),
                                    oldLibrary(QStringLiteral("/gone/B.photolibrary"), QStringLiteral("B"),
                                               QStringLiteral("U-B"), std::nullopt)})}},
                 fixtures::PlistForm::Xml);
         },
         {{QStringLiteral("libraries"),
           Value(ValueArray{Value(ValueDictionary{{QStringLiteral("path"), Value(QStringLiteral("/p/A.photolibrary"))},
                                                  {QStringLiteral("name"), Value(QStringLiteral("A"))},
                                                  {QStringLiteral("GUID"), Value(QStringLiteral("U-A"))},
                                                  {QStringLiteral("alias"), Value(alias)}}),
                            Value(ValueDictionary{{QStringLiteral("path"), Value(QStringLiteral("/gone/B.photolibrary"))},
                                                  {QStringLiteral("name"), Value(QStringLiteral("B"))},
                                                  {QStringLiteral("GUID"), Value(QStringLiteral("U-B"))}})})}}},
        {"the update settings: automatic checks under the same key, the profile choice from the old key",
         [](Migration& m) {
             m.writeOldDomain({{ZRAppcastUpdater::automaticChecksKey(), Value(false)},
                               {ZRAppcastUpdater::legacyIncludeSystemProfileKey(), Value(true)}});
         },
         {{ZRAppcastUpdater::automaticChecksKey(), Value(false)},
          {ZRAppcastUpdater::sendsSystemProfileKey(), Value(true)},
          {ZRAppcastUpdater::legacyIncludeSystemProfileKey(), std::nullopt}}},
        {"update settings this version already has are kept",
         [](Migration& m) {
             m.writeOldDomain({{ZRAppcastUpdater::automaticChecksKey(), Value(false)},
                               {ZRAppcastUpdater::legacyIncludeSystemProfileKey(), Value(true)}});
             Migration::setOwn(ZRAppcastUpdater::automaticChecksKey(), Value(true));
             Migration::setOwn(ZRAppcastUpdater::sendsSystemProfileKey(), Value(false));
         },
         {{ZRAppcastUpdater::automaticChecksKey(), Value(true)}, {ZRAppcastUpdater::sendsSystemProfileKey(), Value(false)}}},
        {"an empty old catalogue writes none",
         [](Migration& m) { m.writeOldDomain({{QStringLiteral("Libraries"), Value(ValueArray{})}}); },
         {{QStringLiteral("libraries"), std::nullopt}}},
    };
    int n = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        Migration migration(QStringLiteral("domains") + QString::number(++n));
        row.write(migration);
        VLAppController::migrateVARN3Preferences();
        EXPECT_TRUE(Migration::migrated());
        for (const auto& [key, value] : row.after)
            EXPECT_EQ(Migration::own(key), value) << key.toStdString();
    }
}

TEST(VLAppControllerMigration, runsOnceEvenWhenTheOldDomainChanges)
{
    Migration migration(QStringLiteral("once"));
    migration.writeOldDomain({{QStringLiteral("copyHiddenPhotos"), Value(true)}});
    VLAppController::migrateVARN3Preferences();
    EXPECT_EQ(Migration::own(QStringLiteral("copyHiddenPhotos")), Value(true));

    platform::UserDefaults::standardUserDefaults()->removeObjectForKey(QStringLiteral("copyHiddenPhotos"));
    migration.writeOldDomain({{QStringLiteral("copyHiddenPhotos"), Value(false)},
                              {QStringLiteral("Libraries"),
                               Value(ValueArray{oldLibrary(QStringLiteral("/p/C.photolibrary"), QStringLiteral("C"),
                                                           QStringLiteral("U-C"), std::nullopt)})}});
    VLAppController::migrateVARN3Preferences();
    EXPECT_EQ(Migration::own(QStringLiteral("copyHiddenPhotos")), std::nullopt);
    EXPECT_EQ(Migration::own(QStringLiteral("libraries")), std::nullopt);
}

// The old choices of what a commit preserves reach the keys the commit reads.
TEST(VLAppControllerMigration, preserveChoicesReachTheCommit)
{
    Migration migration(QStringLiteral("preserve"));
    migration.writeOldDomain({{QStringLiteral("preserveName"), Value(true)},
                              {QStringLiteral("preserveRating"), Value(false)},
                              {QStringLiteral("preserveKeywords"), Value(true)},
                              {QStringLiteral("preserveComment"), Value(true)},
                              {QStringLiteral("preserveFaces"), Value(true)}});
    VLAppController::migrateVARN3Preferences();
    const auto commit = std::make_shared<VLCommitChangesVersion9Operation>(std::make_shared<VLArchive>());
    const struct {
        const char* key;
        bool written;
    } rows[] = {{"name", true}, {"rating", false}, {"keywords", true}, {"comment", true}, {"date", false}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.key);
        EXPECT_EQ(commit->shouldCopyPhotoAttribute(QString::fromLatin1(row.key)), row.written);
    }
    EXPECT_EQ(Migration::own(QStringLiteral("preservePhotoFaces")), Value(true));
    EXPECT_EQ(Migration::own(QStringLiteral("preserveName")), std::nullopt);
}

} // namespace vlappcontrollermigrationtest
