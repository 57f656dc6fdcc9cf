#pragma once

// The start-up of the duplicate panes, run once by the application (and by
// their tests) after VLInterfaceStartUp(): registers the find-duplicates
// content pane for its task row. Not done at class load: the linker drops
// registrations nothing references (see VLInterfaceStartUp.h). Calling it
// again changes nothing. Main thread.

void VLDuplicatesInterfaceStartUp();
