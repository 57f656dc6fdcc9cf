#include "Platform/UI/Beep.h"

#include <QtWidgets/QApplication>

#include <atomic>

namespace platform {

namespace {
std::atomic<std::size_t> beeps{0};
std::atomic<bool> muted{false};
} // namespace

void beep()
{
    ++beeps;
    if (!muted)
        QApplication::beep();
}

std::size_t beepCount()
{
    return beeps;
}

void setBeepMuted(bool mute)
{
    muted = mute;
}

} // namespace platform
