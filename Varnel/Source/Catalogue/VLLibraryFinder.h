#pragma once

// Finds the photo libraries on the user's disks that are not catalogued yet,
// for the find-libraries sheet (VLFindLibrariesHelper).
//
// startSearching() lists at once the paths the previous search left in the
// user default "findLibrariesCache", then runs a VLLibraryFinderQuery. After
// every batch of finds the list takes each find that passes
// shouldIncludeLibraryAtPath() and drops the records whose folders have gone;
// each new record's version is read on a background queue ("Loading…" until
// then). stopSearching() writes the listed paths to the cache and stops the
// query, so a search the user cancels is remembered and one that ends by
// adding libraries is not.
//
// Observable keys: "foundLibraries" (indexed changes), "isSearching" (from
// "libraryQuery" and "libraryQuery.isGathering"), "libraryQuery"; each
// record's "versionString". Main thread only, except where a member says
// otherwise. Held as std::shared_ptr.

#include "Platform/Foundation/Object.h"
#include "Platform/Foundation/Value.h"

#include <QtCore/QString>
#include <QtCore/QStringList>

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

class VLLibraryFinderQuery;
class VLLibraryManager;

// One found library, as the sheet's table shows it. Every value but
// "versionString" is fixed when the record is made.
class VLFoundLibrary : public platform::Object
{
    PLATFORM_OBJECT(VLFoundLibrary, platform::Object)

public:
    QString path() const { return m_path; }
    // The file URL of the path, as text.
    QString URL() const { return m_url; }
    // The folder's display name; without the extension "photolibrary" or "aplibrary".
    QString name() const { return m_name; }
    // "iPhoto" or "Aperture", localized.
    QString libraryType() const { return m_libraryType; }
    std::int32_t libraryTypeCode() const { return m_libraryTypeCode; }
    QString versionString() const { return m_versionString; }
    void setVersionString(const QString& versionString);
    // Dates of the folder; null values where the file system keeps none.
    platform::Value creationDate() const { return m_creationDate; }
    platform::Value modificationDate() const { return m_modificationDate; }

private:
    friend class VLLibraryFinder;

    QString m_path;
    QString m_url;
    QString m_name;
    QString m_libraryType;
    std::int32_t m_libraryTypeCode = 0;
    QString m_versionString;
    platform::Value m_creationDate;
    platform::Value m_modificationDate;
};

class VLLibraryFinder : public platform::Object
{
    PLATFORM_OBJECT(VLLibraryFinder, platform::Object)

public:
    VLLibraryFinder();
    ~VLLibraryFinder() override;

    // The catalogue the finds are tested against. Any thread.
    std::shared_ptr<VLLibraryManager> libraryManager() const;
    void setLibraryManager(const std::shared_ptr<VLLibraryManager>& libraryManager);

    // ---- the list

    std::vector<std::shared_ptr<VLFoundLibrary>> foundLibraries() const { return m_foundLibraries; }
    void setFoundLibraries(const std::vector<std::shared_ptr<VLFoundLibrary>>& foundLibraries);
    std::size_t countOfFoundLibraries() const { return m_foundLibraries.size(); }
    std::shared_ptr<VLFoundLibrary> objectInFoundLibrariesAtIndex(std::size_t index) const;
    void insertObjectInFoundLibrariesAtIndex(const std::shared_ptr<VLFoundLibrary>& record, std::size_t index);
    void removeObjectFromFoundLibrariesAtIndex(std::size_t index);
    void replaceObjectInFoundLibrariesAtIndex(std::size_t index, const std::shared_ptr<VLFoundLibrary>& record);

    // ---- searching

    // A query exists and is still walking.
    bool isSearching() const;
    std::shared_ptr<VLLibraryFinderQuery> libraryQuery() const { return m_libraryQuery; }
    void setLibraryQuery(const std::shared_ptr<VLLibraryFinderQuery>& query);

    // Lists the cached paths that pass the filter, in order.
    void restoreLibrariesFromCache();
    // Writes the listed paths to "findLibrariesCache".
    void saveLibrariesToCache();
    // Nothing when a query exists already.
    void startSearching();
    void stopSearching();

    // The path exists, is a library, is not catalogued and lies in no backup.
    bool shouldIncludeLibraryAtPath(const QString& path) const;
    // The record of the path: the listed one, else a new one appended to the
    // list. Null for an Aperture library while the installed iPhoto is older
    // than 9.3, and for a regular file. No catalogue or library test.
    std::shared_ptr<VLFoundLibrary> addFoundLibraryAtPath(const QString& path);
    // Drops the records whose folders have gone, last first.
    void pruneMissingLibraries();
    // After each batch of the query: lists its new finds, then prunes.
    void refreshSearchResults();

    // True when Aperture libraries are listed: the installed iPhoto is 9.3 or
    // later (or unknown). Any thread.
    static bool installedIPhotoOpensApertureLibraries();

    static const QString CacheDefaultsKey;  // "findLibrariesCache"

private:
    mutable std::mutex m_libraryManagerMutex;
    std::shared_ptr<VLLibraryManager> m_libraryManager;
    std::vector<std::shared_ptr<VLFoundLibrary>> m_foundLibraries;
    std::shared_ptr<VLLibraryFinderQuery> m_libraryQuery;
};
