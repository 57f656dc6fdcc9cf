#include "StandIns/iPhoto/IPhotoHostSurface.h"

#include "StandIns/iPhoto/IPPhotoObjCProxy.h"
#include "StandIns/iPhoto/IPhotoCommandSurface.h"
#include "StandIns/iPhoto/PhotoApplication.h"

#include "StandIns/Host/HostRuntime.h"

#include "Platform/Foundation/Exception.h"

#include <mutex>

namespace iphotostandin {

namespace {

std::mutex hostSurfaceMutex;
std::weak_ptr<PhotoApplication> hostSurfaceApplication;

std::shared_ptr<IPPhotoObjCProxy> hostSurfacePhoto(const platform::Value& receiver)
{
    auto photo = receiver.objectAs<IPPhotoObjCProxy>();
    if (!photo)
        throw platform::Exception(QStringLiteral("NSInvalidArgumentException"), QStringLiteral("not a photo"));
    return photo;
}

} // namespace

void IPhotoHostSurface::declare(const QString& version, const QStringList& withdrawn)
{
    IPhotoCommandSurface::declare(version, withdrawn);
    using standinhost::HostMethodSide;
    using standinhost::HostRuntime;
    const int major = version.section(QLatin1Char('.'), 0, 0).toInt();

    HostRuntime::declareClass(QStringLiteral("NSApplication"));
    HostRuntime::define(QStringLiteral("NSApplication"), HostMethodSide::Class, QStringLiteral("sharedApplication"),
                        [](const platform::Value&, const std::vector<platform::Value>&) {
                            std::lock_guard lock(hostSurfaceMutex);
                            const auto application = hostSurfaceApplication.lock();
                            return application ? platform::Value(std::static_pointer_cast<platform::Object>(application)) : platform::Value();
                        });
    // iPhoto's own logging switch: off.
    HostRuntime::define(QString::fromLatin1(HostRuntime::RootClassName), HostMethodSide::Class, QStringLiteral("isLogEnabled"),
                        [](const platform::Value&, const std::vector<platform::Value>&) { return platform::Value(false); });

    if (major >= 9) {
        const QString photo = QStringLiteral("IPPhotoObjCProxy");
        HostRuntime::define(photo, HostMethodSide::Instance, QStringLiteral("gpsLatitude"),
                            [](const platform::Value& receiver, const std::vector<platform::Value>&) {
                                return hostSurfacePhoto(receiver)->latitude();
                            });
        HostRuntime::define(photo, HostMethodSide::Instance, QStringLiteral("gpsLongitude"),
                            [](const platform::Value& receiver, const std::vector<platform::Value>&) {
                                return hostSurfacePhoto(receiver)->longitude();
                            });
        HostRuntime::define(photo, HostMethodSide::Instance, QStringLiteral("setGpsLatitude:longitude:"),
                            [](const platform::Value& receiver, const std::vector<platform::Value>& arguments) {
                                const auto target = hostSurfacePhoto(receiver);
                                target->setValuesForKeysWithDictionary(
                                    {{QStringLiteral("latitude"), arguments.at(0)}, {QStringLiteral("longitude"), arguments.at(1)}});
                                return platform::Value();
                            });
    }
}

void IPhotoHostSurface::setSharedApplication(const std::shared_ptr<PhotoApplication>& application)
{
    std::lock_guard lock(hostSurfaceMutex);
    hostSurfaceApplication = application;
}

} // namespace iphotostandin
