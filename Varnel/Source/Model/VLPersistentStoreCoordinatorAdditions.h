#pragma once

// The back reference from a store coordinator to the snapshot (VLArchive) it
// was made for, so that any object of the graph finds its snapshot through
// its context's coordinator. Set by whoever makes the coordinator for a
// snapshot (the snapshot itself, its readers, the virtual library).
//
// The reference does not own the snapshot: the snapshot owns its
// coordinator, and a snapshot that has gone reads as none. Any thread.

#include <memory>

namespace platform {
class PersistentStoreCoordinator;
} // namespace platform

class VLArchive;

// The snapshot; null when none was set or it has gone.
std::shared_ptr<VLArchive> archive(const platform::PersistentStoreCoordinator& coordinator);
// An empty reference removes it.
void setArchive(platform::PersistentStoreCoordinator& coordinator, std::weak_ptr<VLArchive> archive);
