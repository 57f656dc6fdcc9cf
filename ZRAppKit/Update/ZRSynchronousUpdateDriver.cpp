#include "ZRAppKit/Update/ZRSynchronousUpdateDriver.h"

#include <QtCore/QEventLoop>
#include <QtCore/QTimer>

namespace {

constexpr int SliceMilliseconds = 100;

} // namespace

void ZRSynchronousUpdateDriver::checkForUpdatesAtURL(const QUrl& url, const std::shared_ptr<platform::Bundle>& host)
{
    ZRUpdateDriver::checkForUpdatesAtURL(url, host);
    while (!isFinished()) {
        QEventLoop slice;
        QTimer::singleShot(SliceMilliseconds, &slice, &QEventLoop::quit);
        m_slice = &slice;
        slice.exec();
        m_slice = nullptr;
    }
}

void ZRSynchronousUpdateDriver::abortUpdate()
{
    ZRUpdateDriver::abortUpdate();
    if (m_slice)
        m_slice->quit();
}

void ZRSynchronousUpdateDriver::appcastDidFinishLoading(const std::shared_ptr<ZRAppcast>& appcast)
{
    m_appcast = appcast;
    ZRUpdateDriver::appcastDidFinishLoading(appcast);
}

void ZRSynchronousUpdateDriver::didFindValidUpdate()
{
    abortUpdate();
}
