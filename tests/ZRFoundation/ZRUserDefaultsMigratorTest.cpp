#include "ZRFoundation/ZRUserDefaultsMigrator.h"

#include "Platform/Foundation/Exception.h"
#include "Platform/Foundation/PropertyList.h"
#include "Platform/Foundation/ScopedEnvironment.h"
#include "Platform/Foundation/StandardPaths.h"
#include "Platform/Foundation/UserDefaults.h"
#include "support/TestSupport.h"

#include <QtCore/QDir>
#include <QtCore/QFileInfo>

#include <gtest/gtest.h>

#include <functional>
#include <optional>

using platform::UserDefaults;
using platform::Value;
using platform::ValueArray;
using platform::ValueDictionary;

namespace zruserdefaultsmigratortest {

const QString Source = QStringLiteral("com.example.Varnel3");
const QString Application = QStringLiteral("com.example.Varnel4");

// A private HOME and an application domain of the test's own.
class ZRUserDefaultsMigratorTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_env.useHome(m_home.path());
        UserDefaults::setStandardUserDefaultsDomain(Application);
    }
    void TearDown() override { UserDefaults::setStandardUserDefaultsDomain(QString()); }

    static void writeSource(const ValueDictionary& contents)
    {
        const QString path = platform::StandardPaths::preferencesFile(Source);
        ASSERT_TRUE(QDir().mkpath(QFileInfo(path).path()));
        ASSERT_TRUE(platform::writePropertyListFile(Value(contents), path, platform::PropertyListFormat::Binary, nullptr));
    }
    static std::shared_ptr<UserDefaults> defaults() { return UserDefaults::standardUserDefaults(); }

    testsupport::TemporaryFolder m_home;
    ScopedEnvironment m_env;
};

TEST_F(ZRUserDefaultsMigratorTest, ConversionsCarryValuesOverAsRegistered)
{
    using Setup = std::function<void(ZRUserDefaultsMigrator&)>;
    const Value nsnav = Value(QStringLiteral("~/Pictures"));
    const ValueDictionary fullSource = {
        {QStringLiteral("A"), Value(1)},
        {QStringLiteral("A2"), Value(2)},
        {QStringLiteral("NSWindow Frame Main"), Value(QStringLiteral("0 0 800 600"))},
        {QStringLiteral("NSWindow FrameOdd"), Value(QStringLiteral("no blank"))},
        {QStringLiteral("NSToolbar Configuration Main"), Value(ValueDictionary{{QStringLiteral("n"), Value(3)}})},
        {QStringLiteral("NSTableView Columns Libraries"), Value(ValueArray{Value(QStringLiteral("name"))})},
        {QStringLiteral("NSNavLastRootDirectory"), nsnav},
        {QStringLiteral("Unrelated"), Value(true)},
    };
    const struct Row {
        const char* name;
        std::optional<ValueDictionary> source;   // nullopt: no source domain at all
        ValueDictionary before;                  // the application's values beforehand
        Setup setup;
        ValueDictionary expected;                // keys to check afterwards; None: absent
    } rows[] = {
        {"a renamed key takes the value; the source key is not copied", fullSource, {},
         [](ZRUserDefaultsMigrator& m) { m.setDestinationKey(QStringLiteral("B"), QStringLiteral("A")); },
         {{QStringLiteral("B"), Value(1)}, {QStringLiteral("A"), Value()}}},
        {"a migrated value replaces the new version's", fullSource, {{QStringLiteral("B"), Value(9)}},
         [](ZRUserDefaultsMigrator& m) { m.setDestinationKey(QStringLiteral("B"), QStringLiteral("A")); },
         {{QStringLiteral("B"), Value(1)}}},
        {"a source key without value leaves the destination alone", fullSource, {{QStringLiteral("B"), Value(9)}},
         [](ZRUserDefaultsMigrator& m) { m.setDestinationKey(QStringLiteral("B"), QStringLiteral("Missing")); },
         {{QStringLiteral("B"), Value(9)}}},
        {"the four prefixes copy their keys unchanged", fullSource, {},
         [](ZRUserDefaultsMigrator& m) {
             m.migrateAllAutosavedToolbars();
             m.migrateAllAutosavedWindows();
             m.migrateAllAutosavedTableViews();
             m.migrateSavePanelSettings();
         },
         {{QStringLiteral("NSWindow Frame Main"), fullSource.at(QStringLiteral("NSWindow Frame Main"))},
          {QStringLiteral("NSWindow FrameOdd"), Value()},
          {QStringLiteral("NSToolbar Configuration Main"), fullSource.at(QStringLiteral("NSToolbar Configuration Main"))},
          {QStringLiteral("NSTableView Columns Libraries"), fullSource.at(QStringLiteral("NSTableView Columns Libraries"))},
          {QStringLiteral("NSNavLastRootDirectory"), nsnav},
          {QStringLiteral("Unrelated"), Value()},
          {QStringLiteral("A"), Value()}}},
        {"two conversions to one key: the one registered last wins", fullSource, {},
         [](ZRUserDefaultsMigrator& m) {
             m.setDestinationKey(QStringLiteral("B"), QStringLiteral("A2"));
             m.setDestinationKey(QStringLiteral("B"), QStringLiteral("A"));
         },
         {{QStringLiteral("B"), Value(1)}}},
        {"a replaced conversion runs in place of the first", fullSource, {},
         [](ZRUserDefaultsMigrator& m) {
             m.setDestinationKey(QStringLiteral("B"), QStringLiteral("A"));
             m.setMigratorBlock([](const QString& key, const Value& value) {
                 return std::optional<ZRKeyValuePair>(ZRKeyValuePair::pairWithKey(key + QStringLiteral("x"), Value(value.toInt64() * 10)));
             }, QStringLiteral("A"));
         },
         {{QStringLiteral("B"), Value()}, {QStringLiteral("Ax"), Value(10)}}},
        {"without a source, conversions still run and may supply values", std::nullopt, {},
         [](ZRUserDefaultsMigrator& m) {
             m.setDestinationKey(QStringLiteral("B"), QStringLiteral("A"));
             m.setMigratorBlock([](const QString&, const Value& value) {
                 return std::optional<ZRKeyValuePair>(ZRKeyValuePair::pairWithKey(
                     QStringLiteral("Made"), Value(value.isNone() ? QStringLiteral("no source") : QStringLiteral("source"))));
             }, QStringLiteral("C"));
             m.migrateAllAutosavedWindows();
         },
         {{QStringLiteral("B"), Value()}, {QStringLiteral("Made"), Value(QStringLiteral("no source"))}}},
        {"a conversion answering nothing stores nothing", fullSource, {},
         [](ZRUserDefaultsMigrator& m) {
             m.setMigratorBlock([](const QString&, const Value&) { return std::optional<ZRKeyValuePair>(); }, QStringLiteral("A"));
         },
         {{QStringLiteral("A"), Value()}}},
    };

    for (const bool manually : {false, true}) {
        for (const Row& row : rows) {
            SCOPED_TRACE(std::string(row.name) + (manually ? " (read from the file)" : " (read through the defaults)"));
            testsupport::TemporaryFolder home;
            ScopedEnvironment env;
            env.useHome(home.path());
            UserDefaults::setStandardUserDefaultsDomain(Application);
            if (row.source)
                writeSource(*row.source);
            for (const auto& [key, value] : row.before)
                defaults()->setObject(value, key);

            ZRUserDefaultsMigrator migrator(Source);
            migrator.setReadSourceDomainManually(manually);
            row.setup(migrator);
            EXPECT_FALSE(migrator.isMigrationCompleted());
            migrator.performMigration();

            EXPECT_TRUE(migrator.isMigrationCompleted());
            EXPECT_TRUE(defaults()->boolForKey(QStringLiteral("ZRUserDefaultsMigrated.com.example.Varnel3")));
            for (const auto& [key, value] : row.expected)
                EXPECT_EQ(defaults()->objectForKey(key), value) << key.toStdString();
            // The source is read, never changed.
            if (row.source) {
                EXPECT_EQ(defaults()->persistentDomainForName(Source), *row.source);
            }
        }
    }
}

TEST_F(ZRUserDefaultsMigratorTest, ASecondRunChangesNothingEvenAfterTheSourceChanged)
{
    writeSource({{QStringLiteral("A"), Value(1)}});
    {
        ZRUserDefaultsMigrator migrator(Source);
        migrator.setDestinationKey(QStringLiteral("B"), QStringLiteral("A"));
        migrator.performMigration();
    }
    defaults()->setObject(Value(5), QStringLiteral("B"));
    writeSource({{QStringLiteral("A"), Value(2)}, {QStringLiteral("NSNavX"), Value(3)}});

    ZRUserDefaultsMigrator again(Source);
    again.setDestinationKey(QStringLiteral("B"), QStringLiteral("A"));
    again.migrateSavePanelSettings();
    EXPECT_TRUE(again.isMigrationCompleted());
    again.performMigration();
    EXPECT_EQ(defaults()->objectForKey(QStringLiteral("B")), Value(5));
    EXPECT_TRUE(defaults()->objectForKey(QStringLiteral("NSNavX")).isNone());
}

TEST_F(ZRUserDefaultsMigratorTest, TheResultIsSavedWithTheFlag)
{
    writeSource({{QStringLiteral("A"), Value(QStringLiteral("kept"))}});
    ZRUserDefaultsMigrator migrator(Source);
    migrator.setDestinationKey(QStringLiteral("B"), QStringLiteral("A"));
    migrator.performMigration();

    // What another start reads from disk.
    UserDefaults fresh(Application);
    EXPECT_EQ(fresh.objectForKey(QStringLiteral("B")), Value(QStringLiteral("kept")));
    EXPECT_TRUE(fresh.boolForKey(migrator.migrationCompletedKey()));
}

TEST_F(ZRUserDefaultsMigratorTest, AnUnreadableSourceFileReadsAsEmpty)
{
    const QString path = platform::StandardPaths::preferencesFile(Source);
    ASSERT_TRUE(QDir().mkpath(QFileInfo(path).path()));
    testsupport::writeFile(path, "not a property list");
    defaults()->setObject(Value(7), QStringLiteral("B"));

    ZRUserDefaultsMigrator migrator(Source);
    migrator.setReadSourceDomainManually(true);
    migrator.setDestinationKey(QStringLiteral("B"), QStringLiteral("A"));
    migrator.performMigration();
    EXPECT_EQ(defaults()->objectForKey(QStringLiteral("B")), Value(7));
    EXPECT_TRUE(migrator.isMigrationCompleted());
}

TEST_F(ZRUserDefaultsMigratorTest, ANamelessSourceIsAProgrammingError)
{
    try {
        ZRUserDefaultsMigrator migrator{QString()};
        ADD_FAILURE() << "no exception";
    } catch (const platform::Exception& exception) {
        EXPECT_EQ(exception.name(), platform::Exception::InternalInconsistency);
        EXPECT_EQ(exception.reason(), QStringLiteral("No source domain specified for user defaults migration"));
    }
}

} // namespace zruserdefaultsmigratortest
