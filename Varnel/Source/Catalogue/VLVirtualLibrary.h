#pragma once

// A catalogue entry that is a single snapshot store file (extension
// "varndb", such as the library browsing pane saves) instead of a library
// folder: the user browses the saved snapshot without the library itself.
// The file is the store (sqlStoreURL() is its path) and is read only by the
// cached-store reader; it is never opened in iPhoto, never becomes iPhoto's
// current library, and has no preferences, lock file or folder of its own.
//
// The catalogue makes one for every path whose extension is exactly
// "varndb". Held as std::shared_ptr; threads as VLLibrary.

#include "Varnel/Source/Catalogue/VLLibrary.h"

class VLVirtualLibrary : public VLLibrary
{
    PLATFORM_OBJECT(VLVirtualLibrary, VLLibrary)

public:
    VLVirtualLibrary();
    ~VLVirtualLibrary() override;

    // As VLLibrary::create(), for the store file; status "Virtual library".
    static std::shared_ptr<VLVirtualLibrary> create(const QString& path);
    static std::shared_ptr<VLVirtualLibrary> create(const platform::ValueDictionary& infoDictionary);

    // A snapshot of the kind a new snapshot has, loaded by a copy of the
    // cached-store reader, its context made on the main thread.
    void createDisplayArchive() override;
    bool isVirtual() const override { return true; }
    bool isOpen() const override { return false; }
    bool isInUse() const override { return false; }
    // Sets the store file's allocated size at once, on the calling thread,
    // when no size is known.
    void calculateSizeIfNecessary() override;
    QUrl sqlStoreURL() const override { return URL(); }
    // Always false: "Virtual libraries cannot be opened in iPhoto".
    bool canOpenWithError(platform::ErrorPtr* error) const override;
    platform::ErrorPtr createDefaultPrefsIfNecessary() override { return nullptr; }
    platform::ErrorPtr saveData() override { return nullptr; }
    // Refused with the error of canOpenWithError(): nothing of iPhoto changes.
    platform::ErrorPtr makeActive() override;

    // Always "Virtual library".
    QString statusMessage() const override;
    // A virtual library takes no drops; the out-parameters stay untouched.
    platform::DragOperation validateDrop(const platform::DraggingInfo& info) const override;
    bool acceptDrop(const platform::DraggingInfo& info, std::shared_ptr<VLListItem>* newListItem,
                    platform::ErrorPtr* error) override;

    static QString virtualStatusMessage();
};
