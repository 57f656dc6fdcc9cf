// The iPhoto stand-in: owns "com.apple.iPhoto" on the session bus, opens the
// library named by "RootDirectory" of its defaults ("~" expanded; else the
// pictures folder's "iPhoto Library", "iPhoto Library.photolibrary" from
// 9.3 on), making an empty library of its own version when nothing is there,
// and answers iPhoto's scripting from the suite in its bundle's resources.
// Its version (Info.plist) chooses the library format: 8.x iPhoto 8, else
// iPhoto 9. Quit waits for a running import, writes the album data and
// releases the library's lock. Test controls only with
// VARNEL_STANDIN_TEST_CONTROLS (StandInApplication.h).

#include "StandIns/Common/StandInApplication.h"
#include "StandIns/Host/HostInterface.h"
#include "StandIns/Host/ImageLoadHooks.h"
#include "StandIns/Library/RedRockSchema.h"
#include "StandIns/iPhoto/IPhotoScripting.h"
#include "StandIns/iPhoto/LibraryObject.h"
#include "StandIns/iPhoto/PhotoApplication.h"
#include "StandIns/iPhoto/PhotoLibraryDatabase.h"
#include "StandIns/iPhoto/ScriptEngine.h"

#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/PathStrings.h"
#include "Platform/Foundation/StandardPaths.h"
#include "Platform/Foundation/UserDefaults.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QProcess>
#include <QtCore/QVariant>

#include <cstdio>

namespace {

standin::LibraryVersion iPhotoLibraryVersion(const QString& bundleVersion)
{
    const QString version = bundleVersion.isEmpty() ? QStringLiteral("9.4.3") : bundleVersion;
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

} // namespace

int main(int argc, char** argv)
{
    // Plug-ins' loaders run before anything of the program's own.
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
    const QString suite = platform::Bundle::main() ? platform::Bundle::main()->resourcePath() + QStringLiteral("/iPhoto.scriptSuite")
                                                   : QString();
    auto scripting = iphotostandin::IPhotoScripting::create(database, version.version, suite, &error);
    if (!scripting) {
        std::fprintf(stderr, "iPhoto: cannot read the suite %s: %s\n", qPrintable(suite),
                     error ? qPrintable(error->localizedDescription()) : "");
        return 3;
    }
    scripting->setDefaultsLookup([&standIn](const QString& key) { return standIn.defaults().objectForKey(key); });
    scripting->setCheckpoint([&standIn](const QString& point) { standIn.checkpoint(point); });
    scripting->setImportRefusal([&standIn](const QString& path) { return standIn.refusesImportOf(path); });
    scripting->engine().installHandlers();

    iphotostandin::PhotoApplication& application = scripting->application();
    standIn.setTestState(QStringLiteral("libraryPath"),
                         [&database] { return QVariant(database->isOpen() ? database->libraryPath() : QString()); });
    standIn.setTestState(QStringLiteral("selection"), [&application] { return iPhotoSelection(application); });
    standIn.setTestState(QStringLiteral("importing"), [&application] { return QVariant(application.importing()); });
    standIn.setTestState(QStringLiteral("childEnvironment"), [] { return iPhotoChildEnvironment(); });
    standIn.setQuitHook([&application, &database](std::function<void()> proceed) {
        application.whenNotImporting([&database, proceed] {
            database->close();
            proceed();
        });
    });
    standIn.setReady();
    standinhost::hostDidFinishLaunching();
    const int status = app.exec();
    scripting.reset();
    return status;
}
