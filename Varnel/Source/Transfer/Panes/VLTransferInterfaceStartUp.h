#pragma once

// The transfer panes' start-up, run once by the application (and by their
// tests) after VLInterfaceStartUp(): registers the content panes of the
// transfer, merge and rebuild task items (VLPhotoTransferController,
// VLMergeViewController, VLRebuildViewController). Not at class load: the
// linker drops registrations nothing references. Calling it again changes
// nothing. Main thread.

void VLTransferInterfaceStartUp();
