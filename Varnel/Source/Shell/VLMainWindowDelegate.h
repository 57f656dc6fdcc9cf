#pragma once

// What the main window tells its delegate (the main window controller) when
// the delegate adopts this interface.

class VLMainWindow;

class VLMainWindowDelegate
{
public:
    virtual ~VLMainWindowDelegate() = default;

    // The window's saved geometry and state have just been restored.
    virtual void windowFinishedRestoringState(VLMainWindow& window) = 0;
};
