#pragma once

// The start-up of the support panes, run once by the application (and by
// their tests) after VLInterfaceStartUp(): registers the populate-library
// pane for its task row, and lets the populating task ask for placeholder
// files through open panels. Calling it again changes nothing. Main thread.

void VLSupportStartUp();
