// The Aperture stand-in: owns "com.apple.Aperture" on the session bus, opens
// the library named by "LibraryPath" of its defaults ("~" expanded) and holds
// that library's lock until it quits. It answers quit and the shared process
// events; nothing more. Test controls only with VARNEL_STANDIN_TEST_CONTROLS.

#include "StandIns/Common/StandInApplication.h"
#include "StandIns/Library/LibraryLock.h"

#include "Platform/Foundation/PathStrings.h"
#include "Platform/Foundation/UserDefaults.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QFileInfo>

#include <cstdio>
#include <cstring>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    standin::StandInApplication standIn(argc, argv, {});
    platform::ErrorPtr error;
    if (!standIn.start(&error))
        return 2;

    standin::LibraryLock lock;
    const QString libraryPath =
        platform::stringByExpandingTildeInPath(standIn.defaults().stringForKey(QStringLiteral("LibraryPath")));
    if (libraryPath.isEmpty()) {
        std::fprintf(stderr, "Aperture: no \"LibraryPath\" in the defaults; no library is open\n");
    } else if (!QFileInfo(libraryPath).isDir()) {
        std::fprintf(stderr, "Aperture: the library %s does not exist\n", qPrintable(libraryPath));
    } else if (const int failure = lock.lock(libraryPath); failure != 0) {
        std::fprintf(stderr, "Aperture: cannot lock the library %s: %s\n", qPrintable(libraryPath),
                     std::strerror(failure));
    }
    standIn.setTestState(QStringLiteral("libraryPath"), [&lock, libraryPath] {
        return lock.isHeld() ? QVariant(libraryPath) : QVariant(QString());
    });
    standIn.setQuitHook([&lock](std::function<void()> proceed) {
        lock.unlock();
        proceed();
    });
    standIn.setReady();
    return app.exec();
}
