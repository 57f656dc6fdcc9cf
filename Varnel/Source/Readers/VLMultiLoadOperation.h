#pragma once

// A reader that reads nothing itself: it runs its members, other readers, one
// after another for the same snapshot, each as a sub-operation with 1/n of
// the progress, after passing them its settings (load mode, only-if-modified,
// snapshot, original-library flag, detected-face, smart-album-filter and
// image-adjustment options, trashed-photo visibility, and every restriction;
// each member keeps its own place-attribute, unedited-preview and flushing
// settings).
//
// Load mode 0, fallback (the registry's chains): the first member that
// succeeds ends the chain with its results; a failure is logged ("Trying to
// load library “%@” using %@ failed, falling back… (error = %@)") and
// recorded, except the cached-store reader's refusals 1302-1304, which pass
// silently. When every member failed the chain answers the one recorded
// failure, or error 1301 listing all of them.
//
// Load mode 2, accumulation (made directly; the mode a new chain starts in):
// every member runs on the store the members before it filled; failures go
// to the task log as error lines and do not stop the chain, which answers no
// error.
//
// A user cancellation stops the chain at once, unrecorded. Load mode 1 is an
// internal inconsistency. Held as std::shared_ptr (make_shared).

#include "Varnel/Source/Readers/VLArchiveLoadOperation.h"

#include <optional>
#include <vector>

class VLMultiLoadOperation : public VLArchiveLoadOperation
{
    PLATFORM_OBJECT_WITH_CLASS(VLMultiLoadOperation, VLArchiveLoadOperation, VLArchiveLoadOperationClass)

public:
    // Empty, in load mode 2.
    VLMultiLoadOperation();
    ~VLMultiLoadOperation() override;

    void addLoadOperation(const std::shared_ptr<VLArchiveLoadOperation>& loadOperation);
    // A copy of the member list.
    std::vector<std::shared_ptr<VLArchiveLoadOperation>> loadOperations() const { return m_loadOperations; }

    // The base copy plus the stored date and a copy of each member, in order,
    // each keeping its unedited-preview setting.
    std::shared_ptr<VLArchiveLoadOperation> copyWithZone() const override;
    // Sets the unedited-preview choice on the reader and, when it is a chain
    // (the registry's fallback chain among them), on every member, nested
    // chains included: the members read, and each keeps its own choice.
    static void setLoadUneditedPreviewsThroughout(VLArchiveLoadOperation& reader, bool load);
    // The base entries plus "loadOperations".
    platform::ValueDictionary debugDictionary() const override;

    // The first member's answer, given the chain's only-if-modified flag and
    // snapshot; false for an empty chain.
    bool shouldLoad() override;
    // The latest date of a member that loaded new data.
    std::optional<platform::Date> archiveModificationDate() const override;
    void setArchiveModificationDate(std::optional<platform::Date> date) { m_archiveModificationDate = date; }

    // Takes over a member's save notification, stack, new-data flag, and
    // its version and date when greater.
    void updatePropertiesFromLoadOperation(VLArchiveLoadOperation& loadOperation);

    // Runs the members (see the class comment).
    platform::ErrorPtr loadArchive() override;

private:
    void passSettingsToLoadOperation(VLArchiveLoadOperation& loadOperation);

    std::vector<std::shared_ptr<VLArchiveLoadOperation>> m_loadOperations;
    std::optional<platform::Date> m_archiveModificationDate;
};
