#include "Varnel/Source/Catalogue/VLPreferences.h"

#include "Varnel/Source/Catalogue/VLUtilities.h"

#include "EventGlue/CUAlias.h"

#include "ZRFoundation/ZRDictionaryAdditions.h"
#include "ZRFoundation/ZRFileWatcher.h"

#include "Platform/Foundation/Class.h"
#include "Platform/Foundation/Color.h"
#include "Platform/Foundation/MainQueue.h"
#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/Foundation/PathStrings.h"
#include "Platform/Foundation/PropertyList.h"
#include "Platform/Foundation/StandardPaths.h"
#include "Platform/Foundation/TypedStreamUnarchiver.h"
#include "Platform/Foundation/UserDefaults.h"

#include <QtCore/QFileInfo>
#include <QtCore/QHash>

namespace vlpreferences {

const QString iPhotoDomain = QStringLiteral("com.apple.iPhoto");

// Property names and iPhoto's keys of the six values a set writes.
struct KeyMapping
{
    const char* property;
    const char* key;
};
constexpr KeyMapping savedKeys[] = {
    {"libraryPath", "RootDirectory"},
    {"lookForSharedLibraries", "DPAPClient.isEnabled"},
    {"askAboutCamera", "AskHotPlugAction"},
    {"showHiddenPhotos", "ShowUserHidden"},
    {"autoSplitEvents", "AutoSplitNonCameraImport"},
    {"geocodeLookupPref", "GeocodeLookupPreference"},
};

std::mutex& registryMutex()
{
    static std::mutex mutex;
    return mutex;
}

QHash<QString, std::shared_ptr<VLPreferences>>& registry()
{
    static QHash<QString, std::shared_ptr<VLPreferences>> sets;
    return sets;
}

// The first colour of an archived array, strictly decoded; null for anything else.
std::shared_ptr<platform::Color> colorFromBackgroundColors(const platform::Value& value)
{
    if (!value.isData())
        return nullptr;
    platform::TypedStreamUnarchiver unarchiver(value.toData());
    unarchiver.setAllowedClasses({&platform::Color::staticClass()});
    platform::ErrorPtr error;
    const platform::Value root = unarchiver.decodeRootObject(&error);
    if (!root.isArray() || root.array().empty())
        return nullptr;
    return root.array().front().objectAs<platform::Color>();
}

std::shared_ptr<platform::Color> defaultBackgroundColor()
{
    return platform::Color::calibratedRGB(0.4, 0.4, 0.4, 1.0);
}

} // namespace vlpreferences

const platform::Class& VLPreferences::staticClass()
{
    static const platform::Class cls(
        platform::ClassBuilder<VLPreferences>(QStringLiteral("VLPreferences"))
            .attribute<&VLPreferences::libraryPath, &VLPreferences::setLibraryPath>(QStringLiteral("libraryPath"))
            .attribute<&VLPreferences::lookForSharedLibraries, &VLPreferences::setLookForSharedLibraries>(
                QStringLiteral("lookForSharedLibraries"))
            .attribute<&VLPreferences::askAboutCamera, &VLPreferences::setAskAboutCamera>(
                QStringLiteral("askAboutCamera"))
            .attribute<&VLPreferences::showHiddenPhotos, &VLPreferences::setShowHiddenPhotos>(
                QStringLiteral("showHiddenPhotos"))
            .attribute<&VLPreferences::autoSplitEvents, &VLPreferences::setAutoSplitEvents>(
                QStringLiteral("autoSplitEvents"))
            .attribute<&VLPreferences::geocodeLookupPref, &VLPreferences::setGeocodeLookupPref>(
                QStringLiteral("geocodeLookupPref"))
            .attribute<&VLPreferences::browserBackgroundColor, &VLPreferences::setBrowserBackgroundColor>(
                QStringLiteral("browserBackgroundColor"))
            .manualNotification(QStringLiteral("libraryPath"))
            .manualNotification(QStringLiteral("lookForSharedLibraries"))
            .manualNotification(QStringLiteral("askAboutCamera"))
            .manualNotification(QStringLiteral("showHiddenPhotos"))
            .manualNotification(QStringLiteral("autoSplitEvents"))
            .manualNotification(QStringLiteral("geocodeLookupPref"))
            .manualNotification(QStringLiteral("browserBackgroundColor")));
    return cls;
}
PLATFORM_REGISTER_CLASS(VLPreferences);

std::shared_ptr<VLPreferences> VLPreferences::prefsForPath(const QString& path)
{
    std::lock_guard lock(vlpreferences::registryMutex());
    auto& sets = vlpreferences::registry();
    auto found = sets.constFind(path);
    if (found != sets.constEnd())
        return *found;
    auto prefs = std::make_shared<VLPreferences>(path);
    sets.insert(path, prefs);
    return prefs;
}

QString VLPreferences::globalPrefsPath()
{
    return VLGlobalIPhotoPrefsPath();
}

VLPreferences::VLPreferences(const QString& prefsPath) : m_prefsPath(prefsPath)
{
    m_autosaveChanges = true;
    if (prefsPath == globalPrefsPath()) {
        m_readFromUserDefaults = true;
        setWatchPrefsFile(true);
    }
    (void)refreshPrefData();
}

VLPreferences::~VLPreferences()
{
    m_fileWatcherToken.reset();
}

platform::ValueDictionary VLPreferences::debugDictionary() const
{
    platform::ValueDictionary dictionary = ZRObject::debugDictionary();
    dictionary[QStringLiteral("prefsPath")] = platform::Value(prefsPath());
    dictionary[QStringLiteral("libraryPath")] = platform::Value(m_libraryPath);
    dictionary[QStringLiteral("autosaveChanges")] = platform::Value(m_autosaveChanges);
    return dictionary;
}

QString VLPreferences::prefsPath() const
{
    std::lock_guard lock(m_pathMutex);
    return m_prefsPath;
}

void VLPreferences::setPrefsPath(const QString& path)
{
    std::lock_guard lock(m_pathMutex);
    m_prefsPath = path;
}

std::optional<platform::ValueDictionary> VLPreferences::readPrefsFile(platform::ErrorPtr* error) const
{
    const QString path = prefsPath();
    platform::ErrorPtr readError;
    auto dictionary = dictionaryWithContentsOfFile(path, 0, &readError);
    if (dictionary)
        return dictionary;
    // iPhoto's domain that was never written is an empty one.
    if (m_readFromUserDefaults && !QFileInfo::exists(path))
        return platform::ValueDictionary();
    if (error)
        *error = readError;
    return std::nullopt;
}

platform::ErrorPtr VLPreferences::refreshPrefData()
{
    setRefreshingPrefs(true);
    platform::ErrorPtr error;
    if (const auto source = readPrefsFile(&error)) {
        const platform::Value root = platform::Value(*source).value(QStringLiteral("RootDirectory"));
        QString path = root.isString() ? platform::stringByExpandingTildeInPath(root.string()) : QString();
        if (path.isEmpty())
            path = platform::stringByAppendingPathComponent(platform::StandardPaths::homeFolder(),
                                                            QStringLiteral("Pictures/iPhoto Library"));
        const QString resolved = CUAlias::pathByResolvingSymlinksAndAliasesInPath(path, nullptr);
        setLibraryPath(resolved.isEmpty() ? path : resolved);
        setLookForSharedLibraries(boolForKey(*source, QStringLiteral("DPAPClient.isEnabled")));
        setAskAboutCamera(boolForKey(*source, QStringLiteral("AskHotPlugAction")));
        setShowHiddenPhotos(boolForKey(*source, QStringLiteral("ShowUserHidden")));
        setAutoSplitEvents(boolForKey(*source, QStringLiteral("AutoSplitNonCameraImport")));
        setGeocodeLookupPref(integerForKey(*source, QStringLiteral("GeocodeLookupPreference")));
        // A damaged or foreign value leaves the colour as it is.
        if (auto color = vlpreferences::colorFromBackgroundColors(
                platform::Value(*source).value(QStringLiteral("BackgroundColors"))))
            setBrowserBackgroundColor(std::move(color));
    }
    if (!m_browserBackgroundColor)
        setBrowserBackgroundColor(vlpreferences::defaultBackgroundColor());
    setRefreshingPrefs(false);
    return error;
}

platform::ErrorPtr VLPreferences::changeValuesForKeysWithDictionary(const platform::ValueDictionary& values)
{
    const bool autosave = autosaveChanges();
    setAutosaveChanges(false);
    platform::ErrorPtr error;
    try {
        for (const auto& [key, value] : values)
            setValue(value, key);
        error = savePrefData();
    } catch (...) {
        setAutosaveChanges(autosave);
        throw;
    }
    setAutosaveChanges(autosave);
    return error;
}

platform::ErrorPtr VLPreferences::changeValue(const platform::Value& value, const QString& key)
{
    return changeValuesForKeysWithDictionary({{key, value}});
}

std::optional<platform::ValueDictionary> VLPreferences::prefsDictionary(platform::ErrorPtr* error) const
{
    auto dictionary = readPrefsFile(error);
    if (!dictionary)
        return std::nullopt;
    for (const auto& mapping : vlpreferences::savedKeys)
        (*dictionary)[QString::fromLatin1(mapping.key)] = valueForKey(QString::fromLatin1(mapping.property));
    return dictionary;
}

platform::ErrorPtr VLPreferences::savePrefData()
{
    if (refreshingPrefs())
        return nullptr;
    // Read just before writing, so that keys iPhoto wrote since we last read stay.
    platform::ErrorPtr error;
    const auto dictionary = prefsDictionary(&error);
    if (!dictionary)
        return error;
    if (readFromUserDefaults()) {
        platform::UserDefaults::standardUserDefaults()->setPersistentDomain(*dictionary, vlpreferences::iPhotoDomain,
                                                                            &error);
        return error;
    }
    writeToFile(*dictionary, prefsPath(), true, &error);
    return error;
}

void VLPreferences::prefsFileDidChange(const platform::Notification&)
{
    (void)refreshPrefData();
}

void VLPreferences::setWatchPrefsFile(bool watch)
{
    if (watch == m_watchPrefsFile)
        return;
    m_watchPrefsFile = watch;
    if (!watch) {
        m_fileWatcherToken.reset();
        setFileWatcher(nullptr);
        return;
    }
    if (platform::MainQueue::isMainThread()) {
        startWatching();
        return;
    }
    // Watchers live on the main thread. The set is reached through the
    // registry there: this may still be its constructor.
    platform::MainQueue::async([path = prefsPath(), self = this] {
        std::shared_ptr<VLPreferences> registered;
        {
            std::lock_guard lock(vlpreferences::registryMutex());
            registered = vlpreferences::registry().value(path);
        }
        if (registered.get() == self)
            registered->startWatching();
    });
}

void VLPreferences::startWatching()
{
    if (!m_watchPrefsFile || m_fileWatcher)
        return;
    auto watcher = ZRFileWatcher::create(prefsPath());
    m_fileWatcherToken = platform::NotificationCenter::defaultCenter()->addObserver(
        ZRFileDidChangeNotification, watcher.get(), nullptr,
        [this](const platform::Notification& notification) { prefsFileDidChange(notification); });
    setFileWatcher(std::move(watcher));
}

std::shared_ptr<ZRFileWatcher> VLPreferences::fileWatcher() const
{
    return m_fileWatcher;
}

void VLPreferences::setFileWatcher(std::shared_ptr<ZRFileWatcher> watcher)
{
    m_fileWatcher = std::move(watcher);
}

template <class T>
void VLPreferences::setSavedValue(T& member, T value, const QString& key)
{
    if (member == value)
        return;
    willChangeValueForKey(key);
    member = std::move(value);
    if (autosaveChanges())
        (void)savePrefData();
    didChangeValueForKey(key);
}

void VLPreferences::setLibraryPath(const QString& path)
{
    if (path != m_libraryPath) {
        willChangeValueForKey(QStringLiteral("libraryPath"));
        m_libraryPath = path;
        didChangeValueForKey(QStringLiteral("libraryPath"));
    }
    if (autosaveChanges())
        (void)savePrefData();
}

void VLPreferences::setLookForSharedLibraries(bool value)
{
    setSavedValue(m_lookForSharedLibraries, value, QStringLiteral("lookForSharedLibraries"));
}

void VLPreferences::setAskAboutCamera(bool value)
{
    setSavedValue(m_askAboutCamera, value, QStringLiteral("askAboutCamera"));
}

void VLPreferences::setShowHiddenPhotos(bool value)
{
    setSavedValue(m_showHiddenPhotos, value, QStringLiteral("showHiddenPhotos"));
}

void VLPreferences::setAutoSplitEvents(bool value)
{
    setSavedValue(m_autoSplitEvents, value, QStringLiteral("autoSplitEvents"));
}

void VLPreferences::setGeocodeLookupPref(std::int32_t value)
{
    setSavedValue(m_geocodeLookupPref, value, QStringLiteral("geocodeLookupPref"));
}

void VLPreferences::setBrowserBackgroundColor(std::shared_ptr<platform::Color> color)
{
    assignObserved(m_browserBackgroundColor, std::move(color), QStringLiteral("browserBackgroundColor"));
}
