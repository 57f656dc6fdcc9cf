#pragma once

// The library path of a photo's snapshot (empty for a snapshot of no
// catalogued library), looked up once per run of photos of one context while
// walking a list. With the photo's id it keys a photo across the libraries a
// view shows (the grid item's uid), so photos of two libraries that share an
// id stay apart. One walk, one thread.

#include "Varnel/Source/Catalogue/VLLibrary.h"
#include "Varnel/Source/Model/VLArchive.h"
#include "Varnel/Source/VLManagedObject/VLPhoto.h"

#include "Platform/ObjectStore/ManagedObjectContext.h"

#include <QtCore/QString>

#include <memory>

class VLPhotoLibraryPath
{
public:
    const QString& operator()(const VLPhoto* photo)
    {
        const platform::ManagedObjectContext* context = photo->managedObjectContext();
        if (!m_known || context != m_context) {
            m_known = true;
            m_context = context;
            m_path.clear();
            if (const std::shared_ptr<VLArchive> archive = photo->archive()) {
                if (const std::shared_ptr<VLLibrary> library = archive->library())
                    m_path = library->path();
            }
        }
        return m_path;
    }

private:
    bool m_known = false;
    const platform::ManagedObjectContext* m_context = nullptr;
    QString m_path;
};
