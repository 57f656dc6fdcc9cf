#pragma once

// The host application's delegate: answers finishedLaunching, which a
// plug-in asks before it reports itself installed. With test controls on,
// VARNEL_STANDIN_FINISHED_LAUNCHING_NO=<n> makes the first n answers NO.

#include "Platform/Foundation/Class.h"

#include <atomic>

namespace iphotostandin {

class PhotoAppDelegate : public platform::Object
{
    PLATFORM_OBJECT(PhotoAppDelegate, platform::Object)
public:
    PhotoAppDelegate();

    bool finishedLaunching();
    // How many times finishedLaunching was asked.
    int finishedLaunchingAsked() const { return m_asked; }

private:
    int m_answersNo = 0;
    std::atomic<int> m_asked{0};
};

} // namespace iphotostandin
