// VarnEdit: the external photo editor that does nothing (see
// VarnEditController.h). Headless; it serves its bundle identifier on the
// session bus, so one running VarnEdit takes every open request of the
// user: paths given as arguments at launch, and 'aevt'/'odoc' events after.
// A second start hands its paths to the running one and ends.

#include "editor/VarnEdit/VarnEditController.h"

#include "Platform/AppleEvents/AEEventServer.h"
#include "Platform/AppleEvents/AESend.h"
#include "Platform/AppleEvents/AEStatus.h"
#include "Platform/AppleEvents/AETypes.h"
#include "Platform/Foundation/Bundle.h"
#include "Platform/Processes/RunningApplications.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QStringList>
#include <QtCore/QUrl>

#include <cstdio>

namespace {

using platform::AEDescriptor;
using platform::fourCC;

// The path an open request's item names, as far as it names one; the file
// itself is never looked at.
QString varnEditPath(const AEDescriptor& item)
{
    const QByteArray bytes = item.data();
    if (item.type() == fourCC("furl"))
        return QUrl::fromEncoded(bytes).toLocalFile();
    return QString::fromUtf8(bytes);
}

std::vector<QString> varnEditPaths(const AEDescriptor& direct)
{
    std::vector<QString> paths;
    if (!direct.isList()) {
        if (direct.type() != platform::aetype::Null)
            paths.push_back(varnEditPath(direct));
        return paths;
    }
    std::int32_t count = 0;
    direct.count(count);
    for (std::int32_t i = 1; i <= count; ++i) {
        if (const AEDescriptor* item = direct.itemAt(i))
            paths.push_back(varnEditPath(*item));
    }
    return paths;
}

AEDescriptor varnEditOpenEvent(const QString& bundleIdentifier, const QStringList& paths)
{
    AEDescriptor event = AEDescriptor::createAppleEvent(fourCC("aevt"), fourCC("odoc"),
                                                        AEDescriptor::create(platform::aetype::BundleID, bundleIdentifier.toUtf8()), 1, 0);
    AEDescriptor list = AEDescriptor::createList();
    for (const QString& path : paths)
        list.putItem(0, AEDescriptor::create(fourCC("furl"), QUrl::fromLocalFile(path).toEncoded()));
    event.putKeyedItem(platform::aetype::KeyDirectObject, list);
    return event;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    const QStringList paths = QCoreApplication::arguments().mid(1);
    const auto bundle = platform::Bundle::main();
    const QString identifier = bundle ? bundle->bundleIdentifier() : QString();

    VarnEditController controller(std::make_shared<QtTimerClock>(), [] { QCoreApplication::quit(); });
    platform::AEEventServer::installEventHandler(fourCC("aevt"), fourCC("odoc"), [&controller](const AEDescriptor& event, AEDescriptor&) {
        const AEDescriptor* direct = event.itemForKey(platform::aetype::KeyDirectObject);
        for (const QString& path : varnEditPaths(direct ? *direct : AEDescriptor()))
            controller.applicationOpenFile(path);
        return platform::aestatus::NoError;
    });
    platform::AEEventServer::installEventHandler(fourCC("aevt"), fourCC("quit"), [](const AEDescriptor&, AEDescriptor&) {
        QCoreApplication::quit();
        return platform::aestatus::NoError;
    });
    if (!platform::AEEventServer::startForMainBundle()) {
        // Another VarnEdit serves the user's requests: it takes these too.
        if (!identifier.isEmpty() && platform::RunningApplications::applicationWithBundleIdentifier(identifier)) {
            if (paths.isEmpty())
                return 0;
            AEDescriptor reply;
            const platform::AEStatus status = platform::AESendMessage(varnEditOpenEvent(identifier, paths), &reply, platform::kAEWaitReply, 10 * 60);
            if (status == platform::aestatus::NoError)
                return 0;
            std::fprintf(stderr, "VarnEdit: the running VarnEdit did not take the files (%d)\n", static_cast<int>(status));
        } else {
            std::fprintf(stderr, "VarnEdit: no session bus; open requests are taken from the arguments only\n");
        }
    }
    controller.applicationDidFinishLaunching();
    for (const QString& path : paths)
        controller.applicationOpenFile(path);
    return application.exec();
}
