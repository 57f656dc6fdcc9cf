// The iPhoto stand-in: owns "com.apple.iPhoto" on the session bus, opens the
// library named by "RootDirectory" of its defaults ("~" expanded; else the
// pictures folder's "iPhoto Library", "iPhoto Library.photolibrary" from
// 9.3 on), making an empty library of its own version when nothing is there,
// and answers iPhoto's scripting from the suite in its bundle's resources
// (from iPhoto 9 on with the keyword class named as iPhoto 9's suite names
// it, so that keywords need the plug-in's renaming). The methods a plug-in
// patches are declared before the plug-ins' loaders run.
// Its version (Info.plist) chooses the library format: 8.x iPhoto 8, else
// iPhoto 9. Quit waits for a running import, writes the album data and
// releases the library's lock. Test controls only with
// VARNEL_STANDIN_TEST_CONTROLS (StandInApplication.h).

#include "StandIns/Common/StandInApplication.h"
#include "StandIns/Host/HostInterface.h"
#include "StandIns/Host/HostRuntime.h"
#include "StandIns/Host/ImageLoadHooks.h"
#include "StandIns/Library/RedRockSchema.h"
#include "StandIns/iPhoto/ArchiveWinController.h"
#include "StandIns/iPhoto/IPhotoHostScripting.h"
#include "StandIns/iPhoto/IPhotoHostSurface.h"
#include "StandIns/iPhoto/IPhotoScripting.h"
#include "StandIns/iPhoto/ImportSession2.h"
#include "StandIns/iPhoto/LibraryObject.h"
#include "StandIns/iPhoto/PhotoAppDelegate.h"
#include "StandIns/iPhoto/PhotoApplication.h"
#include "StandIns/iPhoto/PhotoDocument.h"
#include "StandIns/iPhoto/PhotoLibraryDatabase.h"
#include "StandIns/iPhoto/ScriptEngine.h"
#include "StandIns/iPhoto/ScriptSuite.h"

#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/PathStrings.h"
#include "Platform/Foundation/PropertyList.h"
#include "Platform/Foundation/StandardPaths.h"
#include "Platform/Foundation/UserDefaults.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QProcess>
#include <QtCore/QVariant>

#include <cstdio>

namespace {

standin::LibraryVersion iPhotoLibraryVersion(const QString& bundleVersion)
{
    const QString version = bundleVersion.isEmpty() ? QStringLiteral("9.4.3") : bundleVersion;
    // An older iPhoto (which a plug-in refuses) opens the layout iPhoto 8 kept.
    if (version.section(QLatin1Char('.'), 0, 0).toInt() < 8)
        return {standin::LibraryFormat::IPhoto8, QStringLiteral("8.0")};
    if (version.section(QLatin1Char('.'), 0, 0) == QLatin1String("8"))
        return {standin::LibraryFormat::IPhoto8, version};
    return {standin::LibraryFormat::IPhoto9, version};
}

QString iPhotoLibraryPath(standin::StandInApplication& standIn, const standin::LibraryVersion& version)
{
    const QString configured = standIn.defaults().stringForKey(QStringLiteral("RootDirectory"));
    if (!configured.isEmpty())
        return platform::stringByExpandingTildeInPath(configured);
    const bool packaged = version.format != standin::LibraryFormat::IPhoto8 && standin::versionAtLeast(version.version, {9, 3});
    return QDir(platform::StandardPaths::picturesFolder())
        .filePath(packaged ? QStringLiteral("iPhoto Library.photolibrary") : QStringLiteral("iPhoto Library"));
}

QVariant iPhotoSelection(const iphotostandin::PhotoApplication& application)
{
    QStringList names;
    for (const platform::Value& item : application.selection()) {
        const auto object = item.objectAs<iphotostandin::LibraryObject>();
        if (object)
            names << QStringLiteral("%1 %2").arg(object->className()).arg(object->key());
    }
    return QVariant(names);
}

// The environment a child of this process gets: what a plug-in's loader
// left in it.
QVariant iPhotoChildEnvironment()
{
    QProcess child;
    child.start(QStringLiteral("/usr/bin/env"), {});
    if (!child.waitForFinished(10000))
        return QVariant();
    return QVariant(QString::fromLocal8Bit(child.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts));
}

// The version the bundle declares, before the program has started.
QString iPhotoBundleVersion()
{
    const auto bundle = platform::Bundle::main();
    return bundle ? bundle->objectForInfoDictionaryKey(QStringLiteral("CFBundleShortVersionString")).toString() : QString();
}

// The suite files the registry reads: the bundle's non-localized suite, then
// each localization's, unless a plug-in asked for the non-localized one alone.
QStringList iPhotoSuiteFiles()
{
    const auto bundle = platform::Bundle::main();
    if (!bundle)
        return {};
    const QString resources = bundle->resourcePath();
    QStringList files{resources + QStringLiteral("/iPhoto.scriptSuite")};
    if (standinhost::HostRuntime::usesOnlyNonLocalizedScriptSuites())
        return files;
    const QDir folder(resources);
    for (const QString& localization : folder.entryList({QStringLiteral("*.lproj")}, QDir::Dirs, QDir::Name)) {
        const QString file = folder.filePath(localization + QStringLiteral("/iPhoto.scriptSuite"));
        if (QFileInfo::exists(file))
            files << file;
    }
    return files;
}

// iPhoto 9's suite calls its keyword class "Keyword" while the class is
// IPKeyword: keywords are not scriptable until a plug-in renames it.
platform::Value iPhoto9SuiteNames(const platform::Value& value)
{
    const QString own = QStringLiteral("IPKeyword"), shipped = QStringLiteral("Keyword");
    if (value.isString())
        return value.toString() == own ? platform::Value(shipped) : value;
    if (value.isArray()) {
        platform::ValueArray items;
        for (const platform::Value& item : value.array())
            items.push_back(iPhoto9SuiteNames(item));
        return platform::Value(std::move(items));
    }
    if (!value.isDictionary())
        return value;
    platform::ValueDictionary entries;
    for (const auto& [key, item] : value.dictionary())
        entries[key == own ? shipped : key] = iPhoto9SuiteNames(item);
    return platform::Value(std::move(entries));
}

QVariant iPhotoWindowTitles(const iphotostandin::PhotoApplication& application)
{
    QStringList titles;
    const auto document = application.document().objectAs<iphotostandin::PhotoDocument>();
    if (document) {
        for (const platform::Value& item : document->windowControllers()) {
            if (const auto controller = item.objectAs<iphotostandin::ArchiveWinController>())
                titles << controller->windowTitle();
        }
    }
    return QVariant(titles);
}

// What the host answers to the questions plug-ins change: the duplicate
// check, the root class's log switch, the photo's location accessors and
// the scripting classes' names and texts.
QVariant iPhotoHostAnswers(iphotostandin::IPhotoScripting& scripting)
{
    using standinhost::HostMethodSide;
    using standinhost::HostRuntime;
    QStringList answers;
    const platform::Value candidate(platform::ValueDictionary{{QStringLiteral("name"), platform::Value(QStringLiteral("probe.jpg"))}});
    const auto yesNo = [](bool value) { return value ? QStringLiteral("true") : QStringLiteral("false"); };
    answers << QStringLiteral("importsDuplicates=%1")
                   .arg(yesNo(iphotostandin::ImportSession2::importsDuplicate(QStringLiteral("ImportSession2"), candidate, platform::Value())));
    try {
        answers << QStringLiteral("isLogEnabled=%1").arg(yesNo(HostRuntime::sendToClass(QStringLiteral("NSObject"), QStringLiteral("isLogEnabled")).toBool()));
    } catch (const std::exception& exception) {
        answers << QStringLiteral("isLogEnabled failed: %1").arg(QString::fromUtf8(exception.what()));
    }
    for (const char* selector : {"gpsLatitude", "gpsLongitude", "setGpsLatitude:longitude:", "setGpsLatitude:", "setGpsLongitude:"}) {
        if (HostRuntime::respondsToSelector(QStringLiteral("IPPhotoObjCProxy"), HostMethodSide::Instance, QString::fromLatin1(selector)))
            answers << QStringLiteral("photo answers %1").arg(QString::fromLatin1(selector));
    }
    answers << QStringLiteral("suites=%1").arg(scripting.suites().suiteNames().join(QLatin1Char(',')));
    for (const QString& name : {QStringLiteral("Keyword"), QStringLiteral("IPKeyword")}) {
        if (const iphotostandin::SuiteClass* cls = scripting.suites().classNamed(name)) {
            answers << QStringLiteral("class %1").arg(name);
            for (const auto& [keyPath, text] : cls->presentableTexts)
                answers << QStringLiteral("%1 %2=%3").arg(name, keyPath, text);
        }
    }
    return QVariant(answers);
}

} // namespace

int main(int argc, char** argv)
{
    // The methods a plug-in may patch exist before it loads; plug-ins'
    // loaders run before anything else of the program's own.
    iphotostandin::IPhotoHostSurface::declare(iPhotoBundleVersion());
    standinhost::runImageLoadHooks();
    QCoreApplication app(argc, argv);
    standinhost::hostMainLoopStarted();
    standin::StandInApplication standIn(argc, argv, {});
    platform::ErrorPtr error;
    if (!standIn.start(&error)) {
        std::fprintf(stderr, "iPhoto: %s\n", error ? qPrintable(error->localizedDescription()) : "cannot start");
        return 2;
    }

    const standin::LibraryVersion version = iPhotoLibraryVersion(standIn.bundleVersion());
    const QString libraryPath = iPhotoLibraryPath(standIn, version);
    auto database = iphotostandin::PhotoLibraryDatabase::open(libraryPath, version, &error);
    if (!database) {
        std::fprintf(stderr, "iPhoto: cannot open the library %s: %s\n", qPrintable(libraryPath),
                     error ? qPrintable(error->localizedDescription()) : "");
        return 3;
    }
    const QStringList suites = iPhotoSuiteFiles();
    const QString suite = suites.value(0);
    platform::Value suiteDictionary = platform::readPropertyListFile(suite, nullptr, &error);
    if (!error && standIn.bundleVersion().section(QLatin1Char('.'), 0, 0).toInt() >= 9)
        suiteDictionary = iPhoto9SuiteNames(suiteDictionary);
    auto scripting = error ? nullptr : iphotostandin::IPhotoScripting::createWithSuite(database, version.version, suiteDictionary, &error);
    if (!scripting) {
        std::fprintf(stderr, "iPhoto: cannot read the suite %s: %s\n", qPrintable(suite),
                     error ? qPrintable(error->localizedDescription()) : "");
        return 3;
    }
    for (const QString& localized : suites.mid(1)) {
        platform::ErrorPtr refused;
        if (!scripting->suites().loadSuiteFile(localized, &refused))
            std::fprintf(stderr, "iPhoto: the suite %s is not used: %s\n", qPrintable(localized),
                         refused ? qPrintable(refused->localizedDescription()) : "");
    }
    scripting->setDefaultsLookup([&standIn](const QString& key) { return standIn.defaults().objectForKey(key); });
    scripting->setCheckpoint([&standIn](const QString& point) { standIn.checkpoint(point); });
    scripting->setImportRefusal([&standIn](const QString& path) { return standIn.refusesImportOf(path); });
    scripting->engine().installHandlers();

    iphotostandin::PhotoApplication& application = scripting->application();
    const auto delegate = std::make_shared<iphotostandin::PhotoAppDelegate>();
    application.setDelegate(platform::Value(std::static_pointer_cast<platform::Object>(delegate)));
    iphotostandin::IPhotoHostSurface::setSharedApplication(scripting->applicationObject());
    standinhost::HostScripting::setShared(std::make_shared<iphotostandin::IPhotoHostScripting>(scripting->engine()));
    application.openWindow();
    standIn.setTestState(QStringLiteral("libraryPath"),
                         [&database] { return QVariant(database->isOpen() ? database->libraryPath() : QString()); });
    standIn.setTestState(QStringLiteral("selection"), [&application] { return iPhotoSelection(application); });
    standIn.setTestState(QStringLiteral("importing"), [&application] { return QVariant(application.importing()); });
    standIn.setTestState(QStringLiteral("childEnvironment"), [] { return iPhotoChildEnvironment(); });
    standIn.setTestState(QStringLiteral("scriptSuiteFiles"), [suites] { return QVariant(suites); });
    standIn.setTestState(QStringLiteral("windowTitles"), [&application] { return iPhotoWindowTitles(application); });
    // The library is shown under another name in a second window.
    standIn.setTestState(QStringLiteral("openSecondWindow"), [&application] {
        if (const auto document = application.document().objectAs<iphotostandin::PhotoDocument>())
            document->setDisplayName(QStringLiteral("Other Library"));
        application.openWindow();
        return iPhotoWindowTitles(application);
    });
    standIn.setTestState(QStringLiteral("finishedLaunchingAsked"), [delegate] { return QVariant(delegate->finishedLaunchingAsked()); });
    standIn.setTestState(QStringLiteral("hostAnswers"), [&scripting] { return iPhotoHostAnswers(*scripting); });
    // The keys of the photos whose place a reverse geocode asked for, in the order asked.
    standIn.setTestState(QStringLiteral("placeLookups"), [&database] {
        QStringList photos;
        if (database->isOpen())
            for (const standin::Id photo : database->library().placeLookupRequests())
                photos << QString::number(photo);
        return QVariant(photos);
    });
    standIn.setQuitHook([&application, &database](std::function<void()> proceed) {
        application.whenNotImporting([&database, proceed] {
            database->close();
            proceed();
        });
    });
    standIn.setReady();
    // Plug-ins finish loading once the host has finished launching; a test
    // may put that off ("point launch.finish 1 delay <ms>") to be a slow one.
    standIn.checkpointThen(QStringLiteral("launch.finish"), [] { standinhost::hostDidFinishLaunching(); });
    const int status = app.exec();
    standinhost::HostScripting::setShared(nullptr);
    scripting.reset();
    return status;
}
