#pragma once

// What the welcome window asks of its delegate: to look for libraries (the
// window's "Find Libraries" task). Main thread.

class VLSplashWindowController;

class VLSplashWindowDelegate
{
public:
    virtual ~VLSplashWindowDelegate();
    virtual void startFindLibrariesForSplashController(VLSplashWindowController& controller) = 0;
};
