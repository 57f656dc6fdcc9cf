#pragma once

// The shell's start-up: registers what the interface finds by class at run
// time, such as the content panes by list-item class
// (VLContentViewController's registry).
//
// The application and the test mains of the interface call it once, on the
// main thread, before the main window exists; a static initialiser would not
// do, since the linker drops registrations nothing references
// (Platform/Foundation/Class.h). Calling it again registers the same again.

void VLShellStartUp();
