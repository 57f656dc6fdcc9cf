#pragma once

// The interface library's start-up, run once by the application (and by
// interface tests) after the application object exists and before any window,
// form or photo key table is loaded: the value transformers, the model's
// among them, for the forms' bindings (ZRAppKitStartUp), and the factory that
// makes formatters from the info dictionaries of the entity and photo key
// tables, so that dates and sizes show as text, and the content panes by
// list-item class (VLContentViewController's registry) and the info pane's
// inspectors by item class (VLInspector's registry). A static initialiser
// would not do, since the linker drops registrations nothing references
// (Platform/Foundation/Class.h). Calling it again changes nothing. Main thread.

void VLInterfaceStartUp();
