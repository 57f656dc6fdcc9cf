#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/PropertyList.h"
#include "ScopedEnvironment.h"
#include "support/TestSupport.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QProcess>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <thread>
#include <unistd.h>

using platform::Bundle;
using platform::PropertyListFormat;
using platform::Value;
using platform::ValueDictionary;

namespace {

void writeFile(const QString& path, const QByteArray& contents)
{
    ASSERT_TRUE(QDir().mkpath(QFileInfo(path).path()));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(file.write(contents), contents.size());
}

void writePlist(const QString& path, const ValueDictionary& plist, PropertyListFormat format)
{
    ASSERT_TRUE(QDir().mkpath(QFileInfo(path).path()));
    platform::ErrorPtr error;
    ASSERT_TRUE(platform::writePropertyListFile(Value(plist), path, format, &error))
        << (error ? error->description().toStdString() : std::string());
}

// A small application bundle:
//   Sample.app/Contents/Info.plist, MacOS/Sample
//   Resources/Image.png, Data.plist, Readme, Forms/Pane.ui, Forms/en.lproj/Dialog.ui
//   Resources/en.lproj/{Help.html, InfoPlist.strings, Localizable.strings}
//   Resources/Base.lproj/{Help.html, Only.txt, Localizable.strings}
//   Resources/Localizable.strings, Errors.strings (binary property list)
QString makeSampleBundle(const QString& folder, const QString& identifier = "com.example.Sample",
                         PropertyListFormat infoFormat = PropertyListFormat::Xml)
{
    const QString app = folder + "/Sample.app";
    const QString res = app + "/Contents/Resources";
    writePlist(app + "/Contents/Info.plist",
               {{"CFBundleIdentifier", identifier},
                {"CFBundleName", "Sample"},
                {"CFBundleExecutable", "Sample"},
                {"CFBundleVersion", "1.2"},
                {"LSMinimumSystemVersion", "10.6"}},
               infoFormat);
    writeFile(app + "/Contents/MacOS/Sample", "#!/bin/sh\n");
    writeFile(res + "/Image.png", "png");
    writeFile(res + "/Data.plist", "plist");
    writeFile(res + "/Readme", "readme");
    writeFile(res + "/Forms/Pane.ui", "<ui/>");
    writeFile(res + "/Forms/en.lproj/Dialog.ui", "<ui/>");
    writeFile(res + "/en.lproj/Help.html", "en");
    writeFile(res + "/Base.lproj/Help.html", "base");
    writeFile(res + "/Base.lproj/Only.txt", "base");
    writeFile(res + "/en.lproj/InfoPlist.strings", "/* localized */\nCFBundleName = \"Sample (en)\";\n");
    writeFile(res + "/en.lproj/Localizable.strings", "\"Cancel\" = \"Cancel (en)\";\n");
    writeFile(res + "/Base.lproj/Localizable.strings", "\"Cancel\" = \"Cancel (base)\";\n\"OK\" = \"OK (base)\";\n");
    writeFile(res + "/Localizable.strings", "\"OK\" = \"OK (plain)\"; \"Quit\" = \"Quit (plain)\";\n");
    writePlist(res + "/Errors.strings", {{"E1", "First error"}, {"E2", "Second error"}}, PropertyListFormat::Binary);
    return app;
}

} // namespace

TEST(BundleTest, ReadsInfoDictionaryInEitherFormat)
{
    for (const auto format : {PropertyListFormat::Xml, PropertyListFormat::Binary}) {
        testsupport::TemporaryFolder folder;
        const QString app = makeSampleBundle(folder.path(), "com.example.Sample", format);
        const auto bundle = Bundle::bundleWithPath(app);
        ASSERT_TRUE(bundle);
        EXPECT_EQ(bundle->bundlePath(), QFileInfo(app).canonicalFilePath());
        EXPECT_EQ(bundle->contentsPath(), bundle->bundlePath() + "/Contents");
        EXPECT_EQ(bundle->resourcePath(), bundle->bundlePath() + "/Contents/Resources");
        EXPECT_EQ(bundle->executablePath(), bundle->bundlePath() + "/Contents/MacOS/Sample");
        EXPECT_EQ(bundle->bundleIdentifier(), "com.example.Sample");
        EXPECT_EQ(bundle->infoDictionary().at("CFBundleVersion"), Value("1.2"));

        // The localized InfoPlist.strings wins for the keys it holds.
        EXPECT_EQ(bundle->objectForInfoDictionaryKey("CFBundleName"), Value("Sample (en)"));
        EXPECT_EQ(bundle->infoDictionary().at("CFBundleName"), Value("Sample"));
        EXPECT_EQ(bundle->objectForInfoDictionaryKey("LSMinimumSystemVersion"), Value("10.6"));
        EXPECT_TRUE(bundle->objectForInfoDictionaryKey("NoSuchKey").isNone());
    }
}

TEST(BundleTest, BundlesAreSharedByCanonicalPath)
{
    testsupport::TemporaryFolder folder;
    const QString app = makeSampleBundle(folder.path());
    ASSERT_TRUE(QFile::link(app, folder.filePath("Link.app")));
    const auto bundle = Bundle::bundleWithPath(app);
    EXPECT_EQ(Bundle::bundleWithPath(folder.filePath("Link.app")), bundle);
    EXPECT_EQ(Bundle::bundleWithPath(app + "/"), bundle);
    EXPECT_FALSE(Bundle::bundleWithPath(folder.filePath("Missing.app")));
    EXPECT_FALSE(Bundle::bundleWithPath(app + "/Contents/Info.plist"));  // not a folder
    EXPECT_FALSE(Bundle::bundleWithPath(QString()));
}

TEST(BundleTest, MissingOrDamagedInfoGivesEmptyValues)
{
    testsupport::TemporaryFolder folder;
    writeFile(folder.filePath("Bare.bundle/Contents/Resources/x.txt"), "x");
    writeFile(folder.filePath("Broken.bundle/Contents/Info.plist"), "<?xml version=\"1.0\"?><plist><dict><key>");
    writePlist(folder.filePath("Escape.bundle/Contents/Info.plist"), {{"CFBundleExecutable", "../../../bin/sh"}},
               PropertyListFormat::Xml);
    for (const char* name : {"Bare.bundle", "Broken.bundle", "Escape.bundle"}) {
        const auto bundle = Bundle::bundleWithPath(folder.filePath(name));
        ASSERT_TRUE(bundle) << name;
        EXPECT_TRUE(bundle->bundleIdentifier().isNull()) << name;
        EXPECT_TRUE(bundle->executablePath().isNull()) << name;
    }
    EXPECT_TRUE(Bundle::bundleWithPath(folder.filePath("Bare.bundle"))->infoDictionary().empty());
}

TEST(BundleTest, FindsResourcesByNameTypeSubdirectoryAndLanguage)
{
    testsupport::TemporaryFolder folder;
    const auto bundle = Bundle::bundleWithPath(makeSampleBundle(folder.path()));
    ASSERT_TRUE(bundle);
    const QString res = bundle->resourcePath();

    struct Row {
        const char* name;
        const char* type;
        const char* subdirectory;
        QString expected;  // null: not found
    } rows[] = {
        {"Image", "png", "", res + "/Image.png"},
        {"Image", ".png", "", res + "/Image.png"},
        {"Image.png", "", "", res + "/Image.png"},
        {"Readme", "", "", res + "/Readme"},
        {"Help", "html", "", res + "/en.lproj/Help.html"},  // en before Base
        {"Only", "txt", "", res + "/Base.lproj/Only.txt"},
        {"Pane", "ui", "Forms", res + "/Forms/Pane.ui"},
        {"Dialog", "ui", "Forms", res + "/Forms/en.lproj/Dialog.ui"},
        {"Forms/Pane", "ui", "", res + "/Forms/Pane.ui"},
        {"Forms", "", "", res + "/Forms"},
        {"Pane", "ui", "", QString()},
        {"Image", "jpg", "", QString()},
        {"Image", "png", "Forms", QString()},
        {"", "png", "", QString()},
    };
    for (const Row& row : rows)
        EXPECT_EQ(bundle->pathForResource(row.name, row.type, row.subdirectory), row.expected)
            << row.name << "." << row.type << " in " << row.subdirectory;
}

TEST(BundleTest, RefusesNamesThatLeaveTheBundle)
{
    testsupport::TemporaryFolder folder;
    const auto bundle = Bundle::bundleWithPath(makeSampleBundle(folder.path()));
    ASSERT_TRUE(bundle);
    // Files that the refused names would reach.
    writeFile(folder.filePath("secret.txt"), "secret");
    writeFile(folder.filePath("Sample.app/Contents/Info.strings"), "\"a\" = \"b\";");
    const QString nul = QString("Image") + QChar(0) + "x";

    struct Row {
        QString name, type, subdirectory;
    } rows[] = {
        {"../../../secret", "txt", ""},
        {"../../../secret.txt", "", ""},
        {"Forms/../../../../secret", "txt", ""},
        {folder.filePath("secret"), "txt", ""},
        {"secret", "txt", "../../.."},
        {"secret", "txt", "Forms/../../../.."},
        {"secret", "txt", folder.path()},
        {"Image", "/../../../../secret.txt", ""},
        {"Image", "png/..", ""},
        {nul, "png", ""},
        {"Image", "png", "Forms" + QString(QChar(0))},
    };
    for (const Row& row : rows) {
        EXPECT_TRUE(bundle->pathForResource(row.name, row.type, row.subdirectory).isNull())
            << row.name.toStdString() << " / " << row.type.toStdString() << " / " << row.subdirectory.toStdString();
    }
    EXPECT_TRUE(bundle->pathsForResourcesOfType("txt", "../../..").isEmpty());
    EXPECT_TRUE(bundle->pathsForResourcesOfType("../txt").isEmpty());
    EXPECT_TRUE(bundle->stringsTable("../Info").empty());
    EXPECT_EQ(bundle->localizedStringForKey("a", "", "../Info"), "a");
}

TEST(BundleTest, ListsResourcesOfAType)
{
    testsupport::TemporaryFolder folder;
    const auto bundle = Bundle::bundleWithPath(makeSampleBundle(folder.path()));
    ASSERT_TRUE(bundle);
    const QString res = bundle->resourcePath();
    EXPECT_EQ(bundle->pathsForResourcesOfType("html"), QStringList{res + "/en.lproj/Help.html"});
    EXPECT_EQ(bundle->pathsForResourcesOfType("strings"),
              (QStringList{res + "/Errors.strings", res + "/Localizable.strings", res + "/en.lproj/InfoPlist.strings"}));
    EXPECT_EQ(bundle->pathsForResourcesOfType("ui", "Forms"),
              (QStringList{res + "/Forms/Pane.ui", res + "/Forms/en.lproj/Dialog.ui"}));
    EXPECT_TRUE(bundle->pathsForResourcesOfType("jpg").isEmpty());
}

TEST(BundleTest, LooksUpLocalizedStrings)
{
    testsupport::TemporaryFolder folder;
    const auto bundle = Bundle::bundleWithPath(makeSampleBundle(folder.path()));
    ASSERT_TRUE(bundle);

    struct Row {
        const char* key;
        const char* value;
        const char* table;
        const char* expected;
    } rows[] = {
        {"Cancel", "", "", "Cancel (en)"},            // en.lproj before Base.lproj
        {"OK", "", "", "OK (base)"},                  // Base.lproj before Resources
        {"Quit", "", "Localizable", "Quit (plain)"},  // Resources itself last
        {"E2", "", "Errors", "Second error"},         // binary property-list form
        {"Missing", "Fallback", "", "Fallback"},
        {"Missing", "", "", "Missing"},
        {"Cancel", "Fallback", "NoSuchTable", "Fallback"},
        {"Cancel", "", "NoSuchTable", "Cancel"},
    };
    for (const Row& row : rows)
        EXPECT_EQ(bundle->localizedStringForKey(row.key, row.value, row.table), row.expected) << row.key;

    const ValueDictionary expected{{"Cancel", "Cancel (en)"}, {"OK", "OK (base)"}, {"Quit", "Quit (plain)"}};
    EXPECT_EQ(Value(bundle->stringsTable("Localizable")), Value(expected));
    EXPECT_TRUE(bundle->stringsTable("NoSuchTable").empty());
}

TEST(BundleTest, DamagedStringsTableIsIgnoredWhole)
{
    testsupport::TemporaryFolder folder;
    const auto app = makeSampleBundle(folder.path());
    writeFile(app + "/Contents/Resources/en.lproj/Localizable.strings", "\"Cancel\" = \"half\"; \"OK\" = ");
    const auto bundle = Bundle::bundleWithPath(app);
    ASSERT_TRUE(bundle);
    EXPECT_EQ(bundle->localizedStringForKey("Cancel", "", ""), "Cancel (base)");
}

TEST(BundleTest, MainBundleOverrides)
{
    testsupport::TemporaryFolder folder;
    const QString first = makeSampleBundle(folder.filePath("one"), "com.example.One");
    const QString second = makeSampleBundle(folder.filePath("two"), "com.example.Two");
    ScopedEnvironment env;
    env.unset("VARNEL_MAIN_BUNDLE");

    // Without an override, the test executable is not inside an .app: its
    // folder stands in, with no info values.
    Bundle::setMainBundlePath(QString());
    const auto standIn = Bundle::main();
    ASSERT_TRUE(standIn);
    const QString executable = QCoreApplication::applicationFilePath();
    EXPECT_EQ(standIn->bundlePath(), QFileInfo(executable).absolutePath());
    EXPECT_EQ(standIn->resourcePath(), standIn->bundlePath());
    EXPECT_EQ(standIn->executablePath(), executable);
    EXPECT_TRUE(standIn->infoDictionary().empty());
    EXPECT_TRUE(standIn->bundleIdentifier().isNull());

    env.set("VARNEL_MAIN_BUNDLE", second);
    EXPECT_EQ(Bundle::main()->bundleIdentifier(), "com.example.Two");

    Bundle::setMainBundlePath(first);  // the in-process override wins
    EXPECT_EQ(Bundle::main()->bundleIdentifier(), "com.example.One");
    EXPECT_EQ(Bundle::main(), Bundle::bundleWithPath(first));

    Bundle::setMainBundlePath(folder.filePath("Missing.app"));
    env.unset("VARNEL_MAIN_BUNDLE");
    EXPECT_EQ(Bundle::main(), standIn);

    Bundle::setMainBundlePath(QString());
    EXPECT_EQ(Bundle::main(), standIn);
}

TEST(BundleTest, MainBundleIsFoundFromAnExecutableInsideAnApp)
{
    // Runs this test executable (a hard link, else a copy) from inside an .app layout.
    testsupport::TemporaryFolder folder;
    const QString app = makeSampleBundle(folder.path(), "com.example.Copy");
    const QString copy = app + "/Contents/MacOS/Sample";
    QFile::remove(copy);
    const QString self = QCoreApplication::applicationFilePath();
    if (::link(QFile::encodeName(self).constData(), QFile::encodeName(copy).constData()) != 0) {
        ASSERT_TRUE(QFile::copy(self, copy));
    }
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove("VARNEL_MAIN_BUNDLE");
    environment.insert("VARNEL_TEST_PRINT_MAIN_BUNDLE", "1");
    process.setProcessEnvironment(environment);
    process.start(copy, {"--gtest_filter=BundleTest.PrintMainBundle"});
    ASSERT_TRUE(process.waitForFinished(60000));
    EXPECT_EQ(process.exitCode(), 0);
    const QString output = QString::fromUtf8(process.readAllStandardOutput());
    EXPECT_TRUE(output.contains("main bundle: " + QFileInfo(app).canonicalFilePath() + " com.example.Copy\n"))
        << output.toStdString();
}

// The helper the previous test runs in a copy of this executable.
TEST(BundleTest, PrintMainBundle)
{
    if (!qEnvironmentVariableIsSet("VARNEL_TEST_PRINT_MAIN_BUNDLE"))
        GTEST_SKIP() << "only run by MainBundleIsFoundFromAnExecutableInsideAnApp";
    const auto bundle = Bundle::main();
    std::printf("main bundle: %s %s\n", qPrintable(bundle->bundlePath()), qPrintable(bundle->bundleIdentifier()));
}

TEST(BundleTest, FindsBundlesByIdentifierInApplicationFolders)
{
    testsupport::TemporaryFolder first;
    testsupport::TemporaryFolder second;
    writeFile(first.filePath("NotABundle.txt"), "x");
    const QString app = makeSampleBundle(second.path(), "com.example.Findable");
    writePlist(second.filePath("Plugin.bundle/Contents/Info.plist"), {{"CFBundleIdentifier", "com.example.Plugin"}},
               PropertyListFormat::Binary);
    ScopedEnvironment env;
    env.useHome(first.path());
    env.set("VARNEL_APPLICATION_PATH", first.path() + "::relative:" + second.path());

    const auto found = Bundle::bundleWithIdentifier("com.example.Findable");
    ASSERT_TRUE(found);
    EXPECT_EQ(found->bundlePath(), QFileInfo(app).canonicalFilePath());
    ASSERT_TRUE(Bundle::bundleWithIdentifier("com.example.Plugin"));
    EXPECT_FALSE(Bundle::bundleWithIdentifier("com.example.Nobody"));
    EXPECT_FALSE(Bundle::bundleWithIdentifier(""));

    // Once loaded, found without the search path.
    env.unset("VARNEL_APPLICATION_PATH");
    EXPECT_EQ(Bundle::bundleWithIdentifier("com.example.Findable"), found);
}

TEST(BundleTest, ConcurrentReadersSeeOneLoad)
{
    testsupport::TemporaryFolder folder;
    const auto bundle = Bundle::bundleWithPath(makeSampleBundle(folder.path()));
    ASSERT_TRUE(bundle);
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 50; ++i) {
                if (bundle->localizedStringForKey("Cancel", "", "") != "Cancel (en)"
                    || bundle->localizedStringForKey("E1", "", "Errors") != "First error"
                    || bundle->objectForInfoDictionaryKey("CFBundleName") != Value("Sample (en)")
                    || bundle->bundleIdentifier() != "com.example.Sample"
                    || Bundle::bundleWithPath(bundle->bundlePath()) != bundle)
                    ++wrong;
            }
        });
    }
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(wrong.load(), 0);
}
