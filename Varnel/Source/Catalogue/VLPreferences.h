#pragma once

// One set of iPhoto's preferences: iPhoto's own domain "com.apple.iPhoto"
// (the global set) or the saved copy "com.apple.iPhoto.plist" inside a
// library folder. The handful of values the catalogue cares about are read
// into observable properties; changed values are written back into the same
// file, every other key left as iPhoto wrote it.
//
// One set per path for the whole process (prefsForPath()); sets live until
// the process ends. The global set reads and writes the domain's file under
// platform::StandardPaths and watches it, so that iPhoto switching libraries
// reaches the catalogue at once (on the main thread).
//
// Saving lays the six values over the file as it is on disk at that moment
// and writes the result atomically, so keys another program wrote meanwhile
// survive. A file that cannot be read is never overwritten: saving returns
// the read error. A missing global file is an empty domain.
//
// Observable keys: "libraryPath", "lookForSharedLibraries", "askAboutCamera",
// "showHiddenPhotos", "autoSplitEvents", "geocodeLookupPref",
// "browserBackgroundColor". Change notices go out on the changing thread.
// Not locked: the global set is used on the main thread; a saved set on the
// thread of the task that uses it.

#include "ZRFoundation/ZRObject.h"

#include "Platform/Foundation/Error.h"
#include "Platform/Foundation/Value.h"

#include <QtCore/QString>

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>

namespace platform {
class Color;
class Notification;
class NotificationObserverToken;
} // namespace platform

class ZRFileWatcher;

class VLPreferences : public ZRObject
{
    PLATFORM_OBJECT(VLPreferences, ZRObject)

public:
    // The set for `path` (exact string), made and registered on first request. Any thread.
    static std::shared_ptr<VLPreferences> prefsForPath(const QString& path);
    // iPhoto's domain file, the global set's path (VLGlobalIPhotoPrefsPath()).
    static QString globalPrefsPath();

    // Use prefsForPath(). Reads the values at once; the global path turns on
    // readFromUserDefaults and watchPrefsFile.
    explicit VLPreferences(const QString& prefsPath);
    ~VLPreferences() override;

    // The base entries plus "prefsPath", "libraryPath" and "autosaveChanges".
    platform::ValueDictionary debugDictionary() const override;

    // Reads the values again; the read error, or null. Values stay as they
    // were when the file cannot be read.
    platform::ErrorPtr refreshPrefData();
    // Sets several properties (by property name) and saves once.
    platform::ErrorPtr changeValuesForKeysWithDictionary(const platform::ValueDictionary& values);
    platform::ErrorPtr changeValue(const platform::Value& value, const QString& key);
    // The file's contents with the six values laid over them; none (and
    // *error) when the file cannot be read. A missing global file reads as empty.
    std::optional<platform::ValueDictionary> prefsDictionary(platform::ErrorPtr* error = nullptr) const;
    // Writes the values; null on success and while refreshing, else the read
    // or write error (nothing is written then).
    platform::ErrorPtr savePrefData();
    void prefsFileDidChange(const platform::Notification& notification);

    QString prefsPath() const;
    void setPrefsPath(const QString& path);
    bool refreshingPrefs() const { return m_refreshingPrefs; }
    void setRefreshingPrefs(bool refreshing) { m_refreshingPrefs = refreshing; }
    bool autosaveChanges() const { return m_autosaveChanges; }
    void setAutosaveChanges(bool autosave) { m_autosaveChanges = autosave; }
    bool readFromUserDefaults() const { return m_readFromUserDefaults; }
    void setReadFromUserDefaults(bool read) { m_readFromUserDefaults = read; }
    bool watchPrefsFile() const { return m_watchPrefsFile; }
    // On: a ZRFileWatcher of prefsPath() whose changes call prefsFileDidChange().
    // Made on the main thread; asked on another, it starts there later for a
    // set made by prefsForPath().
    void setWatchPrefsFile(bool watch);
    std::shared_ptr<ZRFileWatcher> fileWatcher() const;
    void setFileWatcher(std::shared_ptr<ZRFileWatcher> watcher);

    // "RootDirectory": iPhoto's current library.
    QString libraryPath() const { return m_libraryPath; }
    // Saves when autosaveChanges() is on, even when the path is unchanged.
    void setLibraryPath(const QString& path);
    // "DPAPClient.isEnabled"
    bool lookForSharedLibraries() const { return m_lookForSharedLibraries; }
    void setLookForSharedLibraries(bool value);
    // "AskHotPlugAction"
    bool askAboutCamera() const { return m_askAboutCamera; }
    void setAskAboutCamera(bool value);
    // "ShowUserHidden"
    bool showHiddenPhotos() const { return m_showHiddenPhotos; }
    void setShowHiddenPhotos(bool value);
    // "AutoSplitNonCameraImport"
    bool autoSplitEvents() const { return m_autoSplitEvents; }
    void setAutoSplitEvents(bool value);
    // "GeocodeLookupPreference", passed through unchanged.
    std::int32_t geocodeLookupPref() const { return m_geocodeLookupPref; }
    void setGeocodeLookupPref(std::int32_t value);
    // The first colour of "BackgroundColors"; grey 0.4 until one is read. Never written.
    std::shared_ptr<platform::Color> browserBackgroundColor() const { return m_browserBackgroundColor; }
    void setBrowserBackgroundColor(std::shared_ptr<platform::Color> color);

private:
    template <class T>
    void setSavedValue(T& member, T value, const QString& key);
    // The file (or domain) as it is now; a missing global file is empty.
    std::optional<platform::ValueDictionary> readPrefsFile(platform::ErrorPtr* error) const;
    void startWatching();

    mutable std::mutex m_pathMutex;
    QString m_prefsPath;
    bool m_refreshingPrefs = false;
    bool m_autosaveChanges = false;
    bool m_readFromUserDefaults = false;
    bool m_watchPrefsFile = false;
    QString m_libraryPath;
    bool m_lookForSharedLibraries = false;
    bool m_askAboutCamera = false;
    bool m_showHiddenPhotos = false;
    bool m_autoSplitEvents = false;
    std::int32_t m_geocodeLookupPref = 0;
    std::shared_ptr<platform::Color> m_browserBackgroundColor;
    std::shared_ptr<ZRFileWatcher> m_fileWatcher;
    std::shared_ptr<platform::NotificationObserverToken> m_fileWatcherToken;
};
