#pragma once

// The task item of duplicating a library (VLDuplicateLibraryOperation): made
// by the main window's duplicate command with the selected library and the
// path chosen for the copy, and started at once. It counts as a user of the
// source library while the task runs, can be cancelled (after the user's
// confirmation), and when the task succeeds posts a desktop notice and shows
// the new library as its result. Main thread.

#include "Varnel/Source/Catalogue/VLListItem.h"

#include <memory>

class VLDuplicateLibraryOperation;
class VLLibrary;

class VLDuplicateLibraryListItem : public VLListItem
{
    PLATFORM_OBJECT(VLDuplicateLibraryListItem, VLListItem)

public:
    // Both must be given (an assertion otherwise).
    static std::shared_ptr<VLDuplicateLibraryListItem> create(const std::shared_ptr<VLLibrary>& library,
                                                              const QString& path);
    VLDuplicateLibraryListItem();
    ~VLDuplicateLibraryListItem() override;

    bool canCancel() const override { return true; }
    // "The library “%@” has been sucessfully duplicated"; when the copy could
    // not be given its chosen name, also where it is.
    QString localizedCompletionMessage() const override;

    // Registers the item as a user of the library, makes the task with its
    // log and starts it on the shared task queue.
    void startDuplicatingLibrary();

    std::shared_ptr<VLLibrary> sourceLibrary() const { return m_sourceLibrary; }
    void setSourceLibrary(const std::shared_ptr<VLLibrary>& library) { m_sourceLibrary = library; }
    QString destinationPath() const { return m_destinationPath; }
    void setDestinationPath(const QString& path) { m_destinationPath = path; }
    std::shared_ptr<VLDuplicateLibraryOperation> duplicateLibraryOperation() const { return m_duplicateLibraryOperation; }
    void setDuplicateLibraryOperation(const std::shared_ptr<VLDuplicateLibraryOperation>& operation)
    {
        m_duplicateLibraryOperation = operation;
    }

private:
    void operationDidFinish(const std::shared_ptr<VLDuplicateLibraryOperation>& operation);

    std::shared_ptr<VLLibrary> m_sourceLibrary;
    QString m_destinationPath;
    std::shared_ptr<VLDuplicateLibraryOperation> m_duplicateLibraryOperation;
};
