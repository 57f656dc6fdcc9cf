#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/Exception.h"
#include "Platform/Foundation/KeyValueObserving.h"
#include "Platform/Foundation/PropertyList.h"
#include "Platform/Foundation/StandardPaths.h"
#include "Platform/Foundation/UserDefaults.h"
#include "ScopedEnvironment.h"
#include "support/TestSupport.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QDirIterator>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>

#include <gtest/gtest.h>

#include <mutex>
#include <thread>
#include <utility>

using platform::Date;
using platform::ErrorPtr;
using platform::PropertyListFormat;
using platform::StandardPaths;
using platform::UserDefaults;
using platform::Value;
using platform::ValueArray;
using platform::ValueDictionary;

namespace {

// A private HOME with the default XDG folders below it.
class UserDefaultsTest : public ::testing::Test
{
protected:
    void SetUp() override { m_env.useHome(m_home.path()); }

    QString preferencesFile(const QString& domain) const
    {
        return m_home.path() + "/.config/Varnel/Preferences/" + domain + ".plist";
    }

    static PropertyListFormat formatOf(const QString& path)
    {
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
        return file.read(6) == "bplist" ? PropertyListFormat::Binary : PropertyListFormat::Xml;
    }

    static void writePlist(const QString& path, const ValueDictionary& plist, PropertyListFormat format)
    {
        ASSERT_TRUE(QDir().mkpath(QFileInfo(path).path()));
        ASSERT_TRUE(platform::writePropertyListFile(Value(plist), path, format, nullptr));
    }

    static Value readPlist(const QString& path)
    {
        return platform::readPropertyListFile(path, nullptr, nullptr);
    }

    testsupport::TemporaryFolder m_home;
    ScopedEnvironment m_env;
};

// "key: old -> new" for each change heard.
class KeyRecorder
{
public:
    platform::ObservationToken observe(UserDefaults& defaults, const QString& key)
    {
        return platform::observe(defaults, key, platform::ObservingOption::Old | platform::ObservingOption::New,
                                 [this, key](platform::Object&, const platform::KeyValueChange& change) {
                                     std::lock_guard lock(m_mutex);
                                     m_lines += QStringLiteral("%1: %2 -> %3")
                                                    .arg(key, change.oldValue.description(), change.newValue.description())
                                                    .simplified();
                                 });
    }
    QStringList take()
    {
        std::lock_guard lock(m_mutex);
        return std::exchange(m_lines, {});
    }

private:
    std::mutex m_mutex;
    QStringList m_lines;
};

} // namespace

TEST_F(UserDefaultsTest, PersistentValuesWinOverRegisteredOnes)
{
    UserDefaults defaults("com.example.Test");
    defaults.registerDefaults({{"timeout", 120}, {"name", "registered"}});
    EXPECT_EQ(defaults.objectForKey("timeout"), Value(120));
    EXPECT_TRUE(defaults.objectForKey("missing").isNone());

    defaults.setInteger(30, "timeout");
    EXPECT_EQ(defaults.integerForKey("timeout"), 30);
    defaults.registerDefaults({{"timeout", 60}});  // registration never hides a stored value
    EXPECT_EQ(defaults.integerForKey("timeout"), 30);

    defaults.removeObjectForKey("timeout");
    EXPECT_EQ(defaults.integerForKey("timeout"), 60);
    defaults.setObject(Value("stored"), "name");
    defaults.setObject(Value(), "name");  // None removes
    EXPECT_EQ(defaults.stringForKey("name"), "registered");

    defaults.setBool(true, "flag");
    EXPECT_EQ(Value(defaults.dictionaryRepresentation()),
              Value(ValueDictionary{{"timeout", 60}, {"name", "registered"}, {"flag", true}}));

    // Registered values are never written.
    ASSERT_TRUE(defaults.synchronize());
    EXPECT_EQ(readPlist(preferencesFile("com.example.Test")), Value(ValueDictionary{{"flag", true}}));
}

TEST_F(UserDefaultsTest, TypedGettersConvertOrGiveEmptyValues)
{
    UserDefaults defaults("com.example.Test");
    struct Row {
        const char* name;
        Value value;
        QString string;
        bool boolean;
        std::int64_t integer;
        double real;
    } rows[] = {
        {"string YES", Value("YES"), "YES", true, 0, 0.0},
        {"string 1", Value("1"), "1", true, 1, 1.0},
        {"string 2.5", Value("2.5"), "2.5", true, 2, 2.5},
        {"string NO", Value("NO"), "NO", false, 0, 0.0},
        {"integer", Value(42), "42", true, 42, 42.0},
        {"real", Value(2.5), "2.5", true, 2, 2.5},
        {"boolean", Value(true), "1", true, 1, 1.0},
        {"array", Value(ValueArray{1, 2}), QString(), false, 0, 0.0},
        {"data", Value(QByteArray("\x01\x02", 2)), QString(), false, 0, 0.0},
        {"date", Value(Date(1000.0)), QString(), false, 0, 0.0},
    };
    for (const Row& row : rows) {
        ASSERT_TRUE(defaults.setObject(row.value, row.name));
        EXPECT_EQ(defaults.stringForKey(row.name), row.string) << row.name;
        EXPECT_EQ(defaults.stringForKey(row.name).isNull(), row.string.isNull()) << row.name;
        EXPECT_EQ(defaults.boolForKey(row.name), row.boolean) << row.name;
        EXPECT_EQ(defaults.integerForKey(row.name), row.integer) << row.name;
        EXPECT_EQ(defaults.doubleForKey(row.name), row.real) << row.name;
        EXPECT_EQ(defaults.floatForKey(row.name), static_cast<float>(row.real)) << row.name;
    }
    EXPECT_EQ(defaults.arrayForKey("array").size(), 2u);
    EXPECT_TRUE(defaults.arrayForKey("string YES").empty());
    EXPECT_TRUE(defaults.dictionaryForKey("array").empty());
    EXPECT_EQ(defaults.dataForKey("data"), QByteArray("\x01\x02", 2));
    EXPECT_TRUE(defaults.dataForKey("string YES").isEmpty());
    EXPECT_FALSE(defaults.boolForKey("absent"));
    EXPECT_TRUE(defaults.stringForKey("absent").isNull());
}

TEST_F(UserDefaultsTest, RefusesValuesWithoutPropertyListForm)
{
    UserDefaults defaults("com.example.Test");
    defaults.setString("kept", "key");
    for (const Value& value : {Value::null(), Value(platform::ValueSet{1, 2}), Value(ValueArray{1, Value::null()}),
                               Value(ValueDictionary{{"inner", platform::ValueSet{}}})}) {
        EXPECT_FALSE(defaults.setObject(value, "key")) << value.kindName();
        EXPECT_EQ(defaults.stringForKey("key"), "kept");
    }
}

TEST_F(UserDefaultsTest, SynchronizeWritesWhatAFreshInstanceReadsBack)
{
    const Date date(123456.789);
    const ValueDictionary nested{{"list", ValueArray{1, "two", ValueDictionary{{"three", 3.0}}}}, {"empty", ValueArray{}}};
    {
        UserDefaults defaults("com.example.Test");
        defaults.setInteger(7, "integer");
        defaults.setDouble(7.0, "real");
        defaults.setBool(false, "boolean");
        defaults.setString("text \u00e9", "string");
        defaults.setObject(Value(date), "date");
        defaults.setObject(Value(QByteArray("\0\xff", 2)), "data");
        defaults.setObject(Value(nested), "nested");
        ErrorPtr error;
        ASSERT_TRUE(defaults.synchronize(&error)) << (error ? error->description().toStdString() : "");
    }
    const QString file = preferencesFile("com.example.Test");
    ASSERT_TRUE(QFileInfo::exists(file));
    EXPECT_EQ(formatOf(file), PropertyListFormat::Binary);

    UserDefaults fresh("com.example.Test");
    EXPECT_EQ(fresh.objectForKey("integer").kind(), Value::Kind::Integer);
    EXPECT_EQ(fresh.integerForKey("integer"), 7);
    EXPECT_TRUE(fresh.objectForKey("real").isReal());
    EXPECT_EQ(fresh.doubleForKey("real"), 7.0);
    EXPECT_EQ(fresh.objectForKey("boolean").kind(), Value::Kind::Boolean);
    EXPECT_EQ(fresh.stringForKey("string"), "text \u00e9");
    EXPECT_EQ(fresh.objectForKey("date").toDate(), date);
    EXPECT_EQ(fresh.dataForKey("data"), QByteArray("\0\xff", 2));
    EXPECT_EQ(fresh.objectForKey("nested"), Value(nested));
    EXPECT_TRUE(fresh.objectForKey("nested").dictionary().at("list").at(2).value("three").isReal());
}

TEST_F(UserDefaultsTest, SynchronizeRereadsAndKeepsTheFileFormat)
{
    const QString file = preferencesFile("com.example.Test");
    writePlist(file, {{"a", 1}}, PropertyListFormat::Xml);

    UserDefaults defaults("com.example.Test");
    EXPECT_EQ(defaults.integerForKey("a"), 1);

    // Another process replaces the file; an unchanged domain reads it again.
    writePlist(file, {{"a", 2}, {"b", "new"}}, PropertyListFormat::Xml);
    EXPECT_EQ(defaults.integerForKey("a"), 1);
    ASSERT_TRUE(defaults.synchronize());
    EXPECT_EQ(defaults.integerForKey("a"), 2);
    EXPECT_EQ(defaults.stringForKey("b"), "new");

    defaults.setInteger(3, "a");
    ASSERT_TRUE(defaults.synchronize());
    EXPECT_EQ(formatOf(file), PropertyListFormat::Xml);
    EXPECT_EQ(readPlist(file), Value(ValueDictionary{{"a", 3}, {"b", "new"}}));
}

TEST_F(UserDefaultsTest, UnreadableFileKeepsValuesInMemory)
{
    const QString file = preferencesFile("com.example.Test");
    UserDefaults defaults("com.example.Test");
    defaults.setInteger(5, "a");
    ASSERT_TRUE(defaults.synchronize());

    ASSERT_TRUE(QFile::remove(file));
    QFile damaged(file);
    ASSERT_TRUE(damaged.open(QIODevice::WriteOnly));
    damaged.write("bplist00 truncated");
    damaged.close();

    ErrorPtr error;
    EXPECT_FALSE(defaults.synchronize(&error));
    EXPECT_TRUE(error);
    EXPECT_EQ(defaults.integerForKey("a"), 5);

    // A change written over the damaged file keeps the damaged file aside.
    defaults.setInteger(6, "a");
    ASSERT_TRUE(defaults.synchronize());
    EXPECT_EQ(readPlist(file), Value(ValueDictionary{{"a", 6}}));
    QFile aside(file + ".unreadable");
    ASSERT_TRUE(aside.open(QIODevice::ReadOnly));
    EXPECT_EQ(aside.readAll(), QByteArray("bplist00 truncated"));
}

TEST_F(UserDefaultsTest, ForeignDomainsAreReadAndReplacedWhole)
{
    UserDefaults defaults("com.example.Test");
    EXPECT_TRUE(defaults.persistentDomainForName("com.apple.iPhoto").empty());

    const QString iPhoto = preferencesFile("com.apple.iPhoto");
    writePlist(iPhoto, {{"RootDirectory", "/Users/x/Pictures/iPhoto Library"}, {"Old", 1}}, PropertyListFormat::Xml);
    EXPECT_EQ(Value(defaults.persistentDomainForName("com.apple.iPhoto")),
              Value(ValueDictionary{{"RootDirectory", "/Users/x/Pictures/iPhoto Library"}, {"Old", 1}}));

    const ValueDictionary replacement{{"RootDirectory", "/srv/Library"}, {"Count", Value::integer(4)}};
    ErrorPtr error;
    ASSERT_TRUE(defaults.setPersistentDomain(replacement, "com.apple.iPhoto", &error));
    EXPECT_EQ(readPlist(iPhoto), Value(replacement));
    EXPECT_EQ(formatOf(iPhoto), PropertyListFormat::Xml);

    // A new domain is written in binary form.
    ASSERT_TRUE(defaults.setPersistentDomain({{"iPhotoRecentDatabases", ValueArray{"a"}}}, "com.apple.iApps", &error));
    EXPECT_EQ(formatOf(preferencesFile("com.apple.iApps")), PropertyListFormat::Binary);

    ASSERT_TRUE(defaults.removePersistentDomainForName("com.apple.iPhoto", &error));
    EXPECT_FALSE(QFileInfo::exists(iPhoto));
    EXPECT_TRUE(defaults.persistentDomainForName("com.apple.iPhoto").empty());
    EXPECT_TRUE(defaults.removePersistentDomainForName("com.apple.Aperture", &error));  // never there
}

TEST_F(UserDefaultsTest, OwnDomainThroughThePersistentDomainCalls)
{
    UserDefaults defaults("com.example.Test");
    defaults.setInteger(1, "unsaved");
    EXPECT_EQ(Value(defaults.persistentDomainForName("com.example.Test")), Value(ValueDictionary{{"unsaved", 1}}));

    ASSERT_TRUE(defaults.setPersistentDomain({{"replaced", true}}, "com.example.Test"));
    EXPECT_TRUE(defaults.objectForKey("unsaved").isNone());
    EXPECT_TRUE(defaults.boolForKey("replaced"));
    EXPECT_EQ(readPlist(preferencesFile("com.example.Test")), Value(ValueDictionary{{"replaced", true}}));

    ASSERT_TRUE(defaults.removePersistentDomainForName("com.example.Test"));
    EXPECT_TRUE(defaults.objectForKey("replaced").isNone());
    EXPECT_FALSE(QFileInfo::exists(preferencesFile("com.example.Test")));
}

TEST_F(UserDefaultsTest, RefusesDomainNamesThatAreNotFileNames)
{
    const QString bad[] = {"", "..", "../escape", "a/b", "/abs/path", "com..x", QString("a") + QChar(0) + "b"};
    UserDefaults defaults("com.example.Test");
    for (const QString& name : bad) {
        ErrorPtr error;
        EXPECT_TRUE(defaults.persistentDomainForName(name).empty());
        EXPECT_FALSE(defaults.setPersistentDomain({{"a", 1}}, name, &error)) << name.toStdString();
        EXPECT_TRUE(error);
        error.reset();
        EXPECT_FALSE(defaults.removePersistentDomainForName(name, &error)) << name.toStdString();
        EXPECT_TRUE(error);

        UserDefaults volatileOnly(name);
        volatileOnly.setInteger(1, "a");
        EXPECT_EQ(volatileOnly.integerForKey("a"), 1);
        error.reset();
        EXPECT_FALSE(volatileOnly.synchronize(&error)) << name.toStdString();
        EXPECT_TRUE(error);
    }
    // Nothing was written anywhere.
    QDirIterator files(m_home.path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    EXPECT_FALSE(files.hasNext()) << files.next().toStdString();
}

TEST_F(UserDefaultsTest, RegistersDefaultsFromABundle)
{
    testsupport::TemporaryFolder folder;
    writePlist(folder.filePath("App.app/Contents/Info.plist"), {{"CFBundleIdentifier", "com.example.App"}},
               PropertyListFormat::Xml);
    writePlist(folder.filePath("App.app/Contents/Resources/Defaults.plist"),
               {{"iPhotoTimeout", 120}, {"libraries", ValueArray{}}}, PropertyListFormat::Binary);
    QDir().mkpath(folder.filePath("Empty.app/Contents/Resources"));
    QFile notDictionary(folder.filePath("Odd.app/Contents/Resources/Defaults.plist"));
    QDir().mkpath(folder.filePath("Odd.app/Contents/Resources"));
    ASSERT_TRUE(platform::writePropertyListFile(Value(ValueArray{1}), notDictionary.fileName(),
                                                PropertyListFormat::Xml, nullptr));

    UserDefaults defaults("com.example.Test");
    ErrorPtr error;
    ASSERT_TRUE(defaults.registerDefaultsFromBundle(*platform::Bundle::bundleWithPath(folder.filePath("App.app")), &error));
    EXPECT_EQ(defaults.integerForKey("iPhotoTimeout"), 120);
    EXPECT_TRUE(defaults.objectForKey("libraries").isArray());

    EXPECT_FALSE(defaults.registerDefaultsFromBundle(*platform::Bundle::bundleWithPath(folder.filePath("Empty.app")), &error));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code(), platform::CocoaError::FileReadNoSuchFile);
    error.reset();
    EXPECT_FALSE(defaults.registerDefaultsFromBundle(*platform::Bundle::bundleWithPath(folder.filePath("Odd.app")), &error));
    EXPECT_TRUE(error);
}

TEST_F(UserDefaultsTest, StandardUserDefaultsFollowsTheMainBundle)
{
    testsupport::TemporaryFolder folder;
    writePlist(folder.filePath("Main.app/Contents/Info.plist"), {{"CFBundleIdentifier", "com.example.Main"}},
               PropertyListFormat::Xml);
    m_env.unset("VARNEL_MAIN_BUNDLE");
    platform::Bundle::setMainBundlePath(folder.filePath("Main.app"));

    UserDefaults::setStandardUserDefaultsDomain("com.example.Standard");
    const auto standard = UserDefaults::standardUserDefaults();
    EXPECT_EQ(standard->applicationDomain(), "com.example.Standard");
    EXPECT_EQ(UserDefaults::standardUserDefaults(), standard);

    UserDefaults::setStandardUserDefaultsDomain(QString());
    EXPECT_EQ(UserDefaults::standardUserDefaults()->applicationDomain(), "com.example.Main");

    // Without a bundle identifier, the application's name.
    platform::Bundle::setMainBundlePath(QString());
    UserDefaults::setStandardUserDefaultsDomain(QString());
    EXPECT_EQ(UserDefaults::standardUserDefaults()->applicationDomain(), QCoreApplication::applicationName());
    UserDefaults::setStandardUserDefaultsDomain(QString());
}

TEST_F(UserDefaultsTest, ConcurrentWritersLoseNothing)
{
    UserDefaults defaults("com.example.Test");
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&defaults, t] {
            for (int i = 0; i < 50; ++i) {
                defaults.setInteger(i, QString("k%1.%2").arg(t).arg(i));
                defaults.registerDefaults({{QString("r%1").arg(t), t}});
                (void)defaults.integerForKey(QString("k%1.%2").arg((t + 1) % 8).arg(i));
                if (i % 10 == 0)
                    defaults.synchronize();
            }
        });
    }
    for (auto& thread : threads)
        thread.join();
    ASSERT_TRUE(defaults.synchronize());
    UserDefaults fresh("com.example.Test");
    EXPECT_EQ(fresh.persistentDomainForName("com.example.Test").size(), 8u * 50u);
    EXPECT_EQ(fresh.integerForKey("k7.49"), 49);
}

TEST_F(UserDefaultsTest, ObserversHearChangesOfTheEffectiveValueOfTheirKey)
{
    UserDefaults defaults("com.example.Test");
    KeyRecorder recorder;
    auto timeout = recorder.observe(defaults, "timeout");
    auto width = recorder.observe(defaults, "window.width");

    defaults.registerDefaults({{"timeout", 60}, {"other", 1}});
    defaults.setInteger(30, "timeout");
    defaults.setInteger(30, "timeout");               // the same value: nobody is told
    defaults.registerDefaults({{"timeout", 90}});     // hidden by the stored value
    defaults.removeObjectForKey("timeout");           // the registered value shows again
    defaults.removeObjectForKey("timeout");
    defaults.setValue(Value(5), "timeout");           // key-value coding
    defaults.setDouble(5.0, "timeout");               // another kind of number counts
    defaults.setObject(Value(ValueDictionary{{"width", 640}}), "window");
    defaults.setInteger(1, "other");
    EXPECT_EQ(recorder.take(), (QStringList{"timeout: (null) -> 60", "timeout: 60 -> 30", "timeout: 30 -> 90",
                                            "timeout: 90 -> 5", "timeout: 5 -> 5", "window.width: (null) -> 640"}));
    EXPECT_EQ(defaults.valueForKeyPath("window.width"), Value(640));
    EXPECT_THROW(defaults.setValue(Value(platform::ValueSet{1}), "timeout"), platform::Exception);

    // Replacing or removing the whole domain.
    ASSERT_TRUE(defaults.setPersistentDomain({{"timeout", 7}}, "com.example.Test"));
    ASSERT_TRUE(defaults.removePersistentDomainForName("com.example.Test"));
    EXPECT_EQ(recorder.take(), (QStringList{"timeout: 5 -> 7", "window.width: 640 -> (null)", "timeout: 7 -> 90"}));

    timeout.reset();
    defaults.setInteger(1, "timeout");
    EXPECT_TRUE(recorder.take().isEmpty());
}

TEST_F(UserDefaultsTest, SynchronizeTellsObserversWhatAnotherProcessChanged)
{
    const QString file = preferencesFile("com.example.Test");
    writePlist(file, {{"a", 1}, {"b", "x"}}, PropertyListFormat::Xml);
    UserDefaults defaults("com.example.Test");
    EXPECT_EQ(defaults.integerForKey("a"), 1);
    KeyRecorder recorder;
    std::vector<platform::ObservationToken> tokens;
    for (const char* key : {"a", "b", "c", "d"})
        tokens.push_back(recorder.observe(defaults, key));

    // Another process rewrites the file behind the instance's back.
    writePlist(file, {{"a", 2}, {"c", true}}, PropertyListFormat::Xml);
    EXPECT_TRUE(recorder.take().isEmpty());
    ASSERT_TRUE(defaults.synchronize());
    EXPECT_EQ(recorder.take(), (QStringList{"a: 1 -> 2", "b: x -> (null)", "c: (null) -> 1"}));
    ASSERT_TRUE(defaults.synchronize());  // nothing new
    EXPECT_TRUE(recorder.take().isEmpty());

    // Unsaved changes here win over the file, and the other process's keys survive the write.
    defaults.setInteger(10, "d");
    defaults.setInteger(7, "a");
    defaults.removeObjectForKey("c");
    writePlist(file, {{"a", 8}, {"c", true}, {"e", "theirs"}}, PropertyListFormat::Xml);
    recorder.take();
    ASSERT_TRUE(defaults.synchronize());
    EXPECT_TRUE(recorder.take().isEmpty());
    EXPECT_EQ(readPlist(file), Value(ValueDictionary{{"a", 7}, {"d", 10}, {"e", "theirs"}}));
    EXPECT_EQ(defaults.stringForKey("e"), "theirs");
    EXPECT_EQ(formatOf(file), PropertyListFormat::Xml);

    // Observers are told on the thread that synchronizes.
    writePlist(file, {{"a", 9}}, PropertyListFormat::Binary);
    std::thread worker([&] { ASSERT_TRUE(defaults.synchronize()); });
    worker.join();
    EXPECT_EQ(recorder.take(), (QStringList{"a: 7 -> 9", "d: 10 -> (null)"}));
}

TEST_F(UserDefaultsTest, ArgumentAndVolatileDomainsAreSearchedFirstInOrder)
{
    UserDefaults defaults("com.example.Test");
    defaults.registerDefaults({{"a", "registered"}, {"b", "registered"}, {"c", "registered"}, {"d", "registered"},
                               {"e", "registered"}});
    defaults.setObject(Value("persistent"), "a");
    defaults.setObject(Value("persistent"), "b");
    defaults.setObject(Value("persistent"), "c");
    defaults.setObject(Value("persistent"), "d");
    defaults.setVolatileDomain({{"a", "first volatile"}, {"b", "first volatile"}}, "first");
    defaults.setVolatileDomain({{"a", "second volatile"}, {"b", "second volatile"}, {"c", "second volatile"}}, "second");
    defaults.setArgumentDomain({{"a", "argument"}});
    const struct Row {
        const char* key;
        const char* expected;
        const char* why;
    } rows[] = {
        {"a", "argument", "the argument domain comes first"},
        {"b", "first volatile", "volatile domains in the order they were first set"},
        {"c", "second volatile", "a volatile domain before the persistent one"},
        {"d", "persistent", "the persistent domain before the registration"},
        {"e", "registered", "the registration last"},
    };
    const ValueDictionary merged = defaults.dictionaryRepresentation();
    for (const Row& row : rows) {
        EXPECT_EQ(defaults.stringForKey(row.key), row.expected) << row.why;
        EXPECT_EQ(merged.at(row.key), Value(row.expected)) << "dictionaryRepresentation: " << row.why;
    }
    // Replacing a volatile domain keeps its place in the order.
    defaults.setVolatileDomain({{"b", "first again"}}, "first");
    EXPECT_EQ(defaults.stringForKey("b"), "first again");
    EXPECT_EQ(defaults.volatileDomainNames(), QStringList({"first", "second"}));
}

TEST_F(UserDefaultsTest, ArgumentDomainIsNeverWrittenAndLeavesTheFileAsItWas)
{
    const QString file = preferencesFile("com.example.Test");
    writePlist(file, {{"RootDirectory", "/from/file"}, {"Other", 1}}, PropertyListFormat::Xml);
    QFile original(file);
    ASSERT_TRUE(original.open(QIODevice::ReadOnly));
    const QByteArray before = original.readAll();
    original.close();

    UserDefaults defaults("com.example.Test");
    defaults.setArgumentDomain(
        UserDefaults::argumentDomainFromLaunchArguments({"/path/iPhoto", "-RootDirectory", "/from/arguments"}));
    defaults.setVolatileDomain({{"Other", 2}}, "run");
    EXPECT_EQ(defaults.stringForKey("RootDirectory"), "/from/arguments");
    EXPECT_EQ(defaults.integerForKey("Other"), 2);
    ASSERT_TRUE(defaults.synchronize());
    ASSERT_TRUE(original.open(QIODevice::ReadOnly));
    EXPECT_EQ(original.readAll(), before) << "reads and a synchronize without changes leave the file as it was";
    original.close();

    // Writing the same key stores the persistent value only; the argument still wins for this run.
    defaults.setObject(Value("/written"), "RootDirectory");
    defaults.setBool(true, "New");
    ASSERT_TRUE(defaults.synchronize());
    EXPECT_EQ(defaults.stringForKey("RootDirectory"), "/from/arguments");
    EXPECT_EQ(readPlist(file), Value(ValueDictionary{{"RootDirectory", "/written"}, {"Other", 1}, {"New", true}}));
    EXPECT_EQ(UserDefaults("com.example.Test").stringForKey("RootDirectory"), "/written");
}

TEST_F(UserDefaultsTest, ArgumentDomainComesFromKeyValuePairsOfTheLaunchArguments)
{
    const struct Row {
        QStringList arguments;
        ValueDictionary expected;
        const char* why;
    } rows[] = {
        {{"/bin/prog", "-Key", "value", "-Other", "2"}, {{"Key", "value"}, {"Other", "2"}}, "pairs, values as text"},
        {{"-NotAKey", "x"}, {}, "the program's own path is not an argument"},
        {{"/bin/prog", "--hang-quit", "-Key", "v"}, {{"Key", "v"}}, "a switch with two dashes is passed over"},
        {{"/bin/prog", "file.jpg", "-Key", "v"}, {{"Key", "v"}}, "a word without a dash is passed over"},
        {{"/bin/prog", "-Key"}, {}, "a key without a value"},
        {{"/bin/prog", "-Key", "a", "-Key", "b"}, {{"Key", "b"}}, "a later pair wins"},
        {{"/bin/prog", "-Key", "-1"}, {{"Key", "-1"}}, "a value may start with a dash"},
        {{"/bin/prog", "-", "x"}, {}, "a lone dash is no key"},
    };
    for (const Row& row : rows)
        EXPECT_EQ(Value(UserDefaults::argumentDomainFromLaunchArguments(row.arguments)), Value(row.expected)) << row.why;
}

TEST_F(UserDefaultsTest, RemovingAVolatileDomainUncoversTheNextOne)
{
    UserDefaults defaults("com.example.Test");
    defaults.setInteger(0, "level");
    defaults.setVolatileDomain({{"level", 1}}, "one");
    defaults.setVolatileDomain({{"level", 2}}, "two");
    EXPECT_EQ(defaults.integerForKey("level"), 1);
    EXPECT_EQ(Value(defaults.volatileDomainForName("two")), Value(ValueDictionary{{"level", 2}}));
    defaults.removeVolatileDomainForName("one");
    EXPECT_EQ(defaults.integerForKey("level"), 2);
    EXPECT_TRUE(defaults.volatileDomainForName("one").empty());
    defaults.removeVolatileDomainForName("two");
    defaults.removeVolatileDomainForName("never there");
    EXPECT_EQ(defaults.integerForKey("level"), 0);
    EXPECT_TRUE(defaults.volatileDomainNames().isEmpty());
    ASSERT_TRUE(defaults.synchronize());
    EXPECT_EQ(readPlist(preferencesFile("com.example.Test")), Value(ValueDictionary{{"level", 0}}));
}

TEST_F(UserDefaultsTest, ObserversHearRunTimeDomainsChangeTheEffectiveValue)
{
    UserDefaults defaults("com.example.Test");
    defaults.setObject(Value("stored"), "key");
    KeyRecorder recorder;
    const auto token = recorder.observe(defaults, "key");
    defaults.setArgumentDomain({{"key", "argument"}});
    defaults.setVolatileDomain({{"key", "volatile"}}, "run");  // hidden by the argument: nothing heard
    defaults.setArgumentDomain({});
    defaults.removeVolatileDomainForName("run");
    defaults.setVolatileDomain({{"unrelated", 1}}, "run");
    EXPECT_EQ(recorder.take(), QStringList({"key: stored -> argument", "key: argument -> volatile",
                                            "key: volatile -> stored"}));

    // Changes hidden by the argument domain change no effective value: nothing is heard.
    defaults.setArgumentDomain({{"key", "argument"}});
    recorder.take();
    defaults.setObject(Value("stored again"), "key");
    defaults.registerDefaults({{"key", "registered"}});
    defaults.removeObjectForKey("key");
    EXPECT_EQ(recorder.take(), QStringList());
    EXPECT_EQ(defaults.stringForKey("key"), "argument");
}
