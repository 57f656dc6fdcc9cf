#pragma once

// One library of the catalogue: a folder that holds an iPhoto or Aperture
// library. It knows where the library is and what kind it is, owns the
// library's display snapshot (displayArchive(), made by
// createDisplayArchive()), and records where that snapshot's store file lies
// (sqlStoreURL()), so that the cached-store reader finds it at the next start.
//
// Snapshot store files live in the application's caches folder:
// "Library Data" for display snapshots, "Preview Cache" for transfer
// snapshots. Neither folder need exist.
//
// Held as std::shared_ptr (make_shared): the snapshot refers back to it.
// Observable keys: those of VLListItem plus "path" and "sqlStoreURL".
// Main thread.

#include "Varnel/Source/Catalogue/VLListItem.h"
#include "Varnel/Source/Catalogue/VLUtilities.h"

#include <QtCore/QString>
#include <QtCore/QUrl>

#include <cstdint>
#include <memory>

class VLLibraryManager;

class VLLibrary : public VLListItem
{
    PLATFORM_OBJECT(VLLibrary, VLListItem)

public:
    VLLibrary();
    ~VLLibrary() override;

    // The base entries plus "path" and "GUID".
    platform::ValueDictionary debugDictionary() const override;

    // "<caches>/<bundle id>/Library Data" and ".../Preview Cache".
    static QString sqlStoreCacheDirectory();
    static QString previewSqlStoreCacheDirectory();

    // Makes the display snapshot: of kind 0, its context made on the main
    // thread, an SQLite store when the default "archiveUseSQLiteStore" says so.
    virtual void createDisplayArchive();

    // Absolute path of the library folder.
    QString path() const { return m_path; }
    void setPath(const QString& path);

    // The catalogue that holds the library; not owned.
    std::shared_ptr<VLLibraryManager> libraryManager() const { return m_libraryManager.lock(); }
    void setLibraryManager(const std::shared_ptr<VLLibraryManager>& libraryManager);

    // Identifies the catalogued library (its key in the catalogue's snapshot cache).
    QString GUID() const { return m_GUID; }
    void setGUID(const QString& GUID);

    VLLibraryType libraryType() const { return m_libraryType; }
    void setLibraryType(VLLibraryType libraryType);

    // File URL of the display snapshot's store file; empty when there is none.
    virtual QUrl sqlStoreURL() const { return m_sqlStoreURL; }
    void setSqlStoreURL(const QUrl& url);

private:
    QString m_path;
    std::weak_ptr<VLLibraryManager> m_libraryManager;
    QString m_GUID;
    VLLibraryType m_libraryType = VLLibraryTypeIPhoto;
    QUrl m_sqlStoreURL;
};
