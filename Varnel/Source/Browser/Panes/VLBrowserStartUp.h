#pragma once

// The browser's start-up: links the browser's classes made by name
// (VLRegisterBrowserClasses()) and registers the library pane for library
// rows. The application and tests call it after VLInterfaceStartUp(), whose
// registrations it completes; calling it again changes nothing. Main thread.

void VLBrowserStartUp();
