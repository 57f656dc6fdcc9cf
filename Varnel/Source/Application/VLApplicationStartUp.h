#pragma once

// The start-up of every interface area, in the order their registrations
// build on each other: the shell's (VLInterfaceStartUp), then the browser's,
// the comparison's, duplicate finding's and support's panes, and the photo
// transfer's item factory, so that every list item finds its pane. Run once
// by the program (and by the main window's tests) after the application
// object exists; calling it again changes nothing. Main thread.

void VLApplicationStartUp();
