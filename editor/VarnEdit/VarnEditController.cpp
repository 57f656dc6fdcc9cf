#include "editor/VarnEdit/VarnEditController.h"

VarnEditController::VarnEditController(std::shared_ptr<VarnEditClock> clock, std::function<void()> terminate)
    : m_clock(std::move(clock)), m_terminate(std::move(terminate))
{
}

VarnEditController::~VarnEditController()
{
    if (m_quitTimer)
        m_clock->cancel(*m_quitTimer);
}

void VarnEditController::resetQuitTimer()
{
    if (m_quitTimer)
        m_clock->cancel(*m_quitTimer);
    m_quitTimer = m_clock->schedule(QuitDelay, [this] { quitTimerFired(); });
}

void VarnEditController::applicationDidFinishLaunching()
{
    resetQuitTimer();
}

bool VarnEditController::applicationOpenFile(const QString&)
{
    resetQuitTimer();
    ++m_openRequests;
    return true;
}

void VarnEditController::quitTimerFired()
{
    m_quitTimer.reset();
    if (m_terminate)
        m_terminate();
}
