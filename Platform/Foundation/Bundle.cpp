#include "Platform/Foundation/Bundle.h"

#include "Platform/Foundation/Logging.h"
#include "Platform/Foundation/PropertyList.h"
#include "Platform/Foundation/SafePath.h"
#include "Platform/Foundation/StandardPaths.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>

#include <mutex>
#include <set>

namespace platform {

namespace {

const QString InfoPlistTable = QStringLiteral("InfoPlist");
const QString DefaultTable = QStringLiteral("Localizable");
const QString MainBundleVariable = QStringLiteral("VARNEL_MAIN_BUNDLE");

// Language folders, most wanted first.
const QStringList& languageFolders()
{
    static const QStringList folders{QStringLiteral("en.lproj"), QStringLiteral("English.lproj"),
                                     QStringLiteral("Base.lproj")};
    return folders;
}

// "<name>.<type>" (a leading dot on the type is allowed); null when either
// part could lead out of the bundle.
QString resourceFileName(const QString& name, const QString& type)
{
    if (!isSafeRelativePath(name))
        return QString();
    const QString extension = type.startsWith(u'.') ? type.mid(1) : type;
    if (extension.isEmpty())
        return name;
    if (!isSafeFileName(extension))
        return QString();
    return name + u'.' + extension;
}

// Bundles by canonical path, and the main bundle. The main-bundle state has
// its own lock, taken before the cache's when both are needed.
struct Registry {
    std::mutex cacheMutex;
    std::map<QString, std::shared_ptr<Bundle>> byPath;

    std::mutex mainMutex;
    QString mainOverride;
    bool mainResolved = false;
    QString mainRequested;  // the override or variable that `main` was made for
    std::shared_ptr<Bundle> main;
    std::shared_ptr<Bundle> executableBundle;  // found from the executable, once
};

Registry& registry()
{
    static Registry instance;
    return instance;
}

QString executableFilePath()
{
    if (QCoreApplication::instance())
        return QCoreApplication::applicationFilePath();
    return QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
}

} // namespace

class Bundle::Private
{
public:
    QString path;
    // A folder without "Contents": resources lie in the folder itself and
    // there is no info dictionary (the stand-in main bundle).
    bool flat = false;
    QString executable;  // known for the stand-in main bundle

    std::once_flag infoOnce;
    ValueDictionary info;
    std::once_flag localizedInfoOnce;
    ValueDictionary localizedInfo;

    std::mutex tablesMutex;
    std::map<QString, std::shared_ptr<const ValueDictionary>> tables;

    QString resourcePath() const { return flat ? path : path + QStringLiteral("/Contents/Resources"); }

    // The folders a resource is looked for in, in order: the resources (or
    // their subdirectory), then each language folder.
    QStringList searchFolders(const QString& subdirectory) const
    {
        const QString base = resourcePath();
        QStringList folders;
        if (subdirectory.isEmpty()) {
            folders.append(base);
            for (const QString& language : languageFolders())
                folders.append(base + u'/' + language);
        } else {
            folders.append(base + u'/' + subdirectory);
            for (const QString& language : languageFolders()) {
                folders.append(base + u'/' + language + u'/' + subdirectory);
                folders.append(base + u'/' + subdirectory + u'/' + language);
            }
        }
        return folders;
    }

    // One table merged from the language folders (then, when asked, the
    // resources themselves): for each key, the first folder that has it.
    ValueDictionary loadTable(const QString& table, bool includeUnlocalized) const
    {
        const QString fileName = table + QStringLiteral(".strings");
        QStringList files;
        for (const QString& language : languageFolders())
            files.append(resourcePath() + u'/' + language + u'/' + fileName);
        if (includeUnlocalized)
            files.append(resourcePath() + u'/' + fileName);

        ValueDictionary merged;
        for (const QString& path : files) {
            QFile file(path);
            if (!file.open(QIODevice::ReadOnly))
                continue;
            const std::optional<ValueDictionary> strings = parseStringsTable(file.readAll());
            if (!strings) {
                qCWarning(lcFoundation) << "Ignoring unreadable strings table" << path;
                continue;
            }
            for (const auto& entry : *strings)
                merged.insert(entry);  // keeps what a preferred folder gave
        }
        return merged;
    }

    std::shared_ptr<const ValueDictionary> table(const QString& name)
    {
        std::lock_guard lock(tablesMutex);
        auto it = tables.find(name);
        if (it == tables.end())
            it = tables.emplace(name, std::make_shared<const ValueDictionary>(loadTable(name, true))).first;
        return it->second;
    }
};

Bundle::Bundle(QString path)
    : d(std::make_shared<Private>())
{
    d->path = path.isEmpty() ? QString() : QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    d->flat = !QFileInfo(d->path + QStringLiteral("/Contents")).isDir();
}

std::shared_ptr<Bundle> Bundle::bundleWithPath(const QString& path)
{
    if (path.isEmpty() || path.contains(QChar(0)))
        return nullptr;
    const QFileInfo info(path);
    if (!info.isDir())
        return nullptr;
    const QString canonical = info.canonicalFilePath();
    Registry& r = registry();
    std::lock_guard lock(r.cacheMutex);
    auto& bundle = r.byPath[canonical];
    if (!bundle)
        bundle = std::make_shared<Bundle>(canonical);
    return bundle;
}

void Bundle::setMainBundlePath(const QString& path)
{
    Registry& r = registry();
    std::lock_guard lock(r.mainMutex);
    r.mainOverride = path;
}

std::shared_ptr<Bundle> Bundle::main()
{
    Registry& r = registry();
    std::lock_guard lock(r.mainMutex);
    // The one place that decides where the main bundle is: the override set
    // in-process, else VARNEL_MAIN_BUNDLE, else the executable's bundle.
    const QString requested =
        r.mainOverride.isEmpty() ? qEnvironmentVariable(MainBundleVariable.toLatin1().constData()) : r.mainOverride;
    if (r.mainResolved && r.main && requested == r.mainRequested)
        return r.main;

    std::shared_ptr<Bundle> bundle;
    if (!requested.isEmpty()) {
        bundle = bundleWithPath(requested);
        if (!bundle)
            qCWarning(lcFoundation) << "Main bundle" << requested << "is not a folder; using the executable's";
    }
    if (!bundle) {
        if (!r.executableBundle) {
            const QFileInfo executable(executableFilePath());
            const QDir macOS = executable.dir();
            QDir contents = macOS;
            QDir app = macOS;
            const bool inLayout = macOS.dirName() == u"MacOS" && contents.cdUp() && contents.dirName() == u"Contents"
                && app.cdUp() && app.cdUp() && app.dirName().endsWith(QStringLiteral(".app"));
            if (inLayout)
                r.executableBundle = bundleWithPath(app.absolutePath());
            if (!r.executableBundle) {
                auto standIn = std::make_shared<Bundle>(macOS.absolutePath());
                standIn->d->flat = true;
                standIn->d->executable = executable.absoluteFilePath();
                r.executableBundle = standIn;
            }
        }
        bundle = r.executableBundle;
    }
    r.main = bundle;
    r.mainRequested = requested;
    r.mainResolved = true;
    return bundle;
}

std::shared_ptr<Bundle> Bundle::bundleWithIdentifier(const QString& identifier)
{
    if (identifier.isEmpty())
        return nullptr;

    // Loaded bundles first; a bundle whose folder has gone is forgotten.
    std::vector<std::shared_ptr<Bundle>> loaded;
    {
        Registry& r = registry();
        std::lock_guard lock(r.cacheMutex);
        for (auto it = r.byPath.begin(); it != r.byPath.end();) {
            if (QFileInfo(it->first).isDir()) {
                loaded.push_back(it->second);
                ++it;
            } else {
                it = r.byPath.erase(it);
            }
        }
    }
    for (const auto& bundle : loaded) {
        if (bundle->bundleIdentifier() == identifier)
            return bundle;
    }

    for (const QString& folder : StandardPaths::applicationFolders()) {
        const QStringList names =
            QDir(folder).entryList({QStringLiteral("*.app"), QStringLiteral("*.bundle")}, QDir::Dirs | QDir::NoDotAndDotDot,
                                   QDir::Name);
        for (const QString& name : names) {
            auto bundle = bundleWithPath(folder + u'/' + name);
            if (bundle && bundle->bundleIdentifier() == identifier)
                return bundle;
        }
    }
    return nullptr;
}

const QString& Bundle::bundlePath() const
{
    return d->path;
}

QString Bundle::contentsPath() const
{
    return d->flat ? d->path : d->path + QStringLiteral("/Contents");
}

QString Bundle::resourcePath() const
{
    return d->resourcePath();
}

QString Bundle::executablePath() const
{
    if (!d->executable.isEmpty())
        return d->executable;
    const auto& info = infoDictionary();
    const auto it = info.find(QStringLiteral("CFBundleExecutable"));
    // The name comes from a file: it must not lead out of MacOS.
    if (it == info.end() || !it->second.isString() || !isSafeFileName(it->second.string()))
        return QString();
    return contentsPath() + QStringLiteral("/MacOS/") + it->second.string();
}

QString Bundle::bundleIdentifier() const
{
    const auto& info = infoDictionary();
    const auto it = info.find(QStringLiteral("CFBundleIdentifier"));
    return it != info.end() && it->second.isString() ? it->second.string() : QString();
}

const ValueDictionary& Bundle::infoDictionary() const
{
    std::call_once(d->infoOnce, [this] {
        if (d->flat)
            return;
        const QString path = contentsPath() + QStringLiteral("/Info.plist");
        if (!QFileInfo::exists(path))
            return;
        ErrorPtr error;
        const Value plist = readPropertyListFile(path, nullptr, &error);
        if (plist.isDictionary())
            d->info = plist.dictionary();
        else
            qCWarning(lcFoundation) << "Ignoring unreadable info dictionary" << path
                                    << (error ? error->localizedDescription() : QString());
    });
    return d->info;
}

Value Bundle::objectForInfoDictionaryKey(const QString& key) const
{
    std::call_once(d->localizedInfoOnce, [this] { d->localizedInfo = d->loadTable(InfoPlistTable, false); });
    const auto localized = d->localizedInfo.find(key);
    if (localized != d->localizedInfo.end())
        return localized->second;
    const auto& info = infoDictionary();
    const auto it = info.find(key);
    return it != info.end() ? it->second : Value();
}

QString Bundle::pathForResource(const QString& name, const QString& type, const QString& subdirectory) const
{
    const QString fileName = resourceFileName(name, type);
    if (fileName.isNull() || (!subdirectory.isEmpty() && !isSafeRelativePath(subdirectory)))
        return QString();
    for (const QString& folder : d->searchFolders(subdirectory)) {
        const QString candidate = folder + u'/' + fileName;
        if (QFileInfo::exists(candidate))
            return QDir::cleanPath(candidate);
    }
    return QString();
}

QStringList Bundle::pathsForResourcesOfType(const QString& type, const QString& subdirectory) const
{
    const QString extension = type.startsWith(u'.') ? type.mid(1) : type;
    if ((!extension.isEmpty() && !isSafeFileName(extension))
        || (!subdirectory.isEmpty() && !isSafeRelativePath(subdirectory)))
        return {};
    const QString suffix = u'.' + extension;
    QStringList paths;
    std::set<QString> seen;
    for (const QString& folder : d->searchFolders(subdirectory)) {
        const QStringList names = QDir(folder).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
        for (const QString& name : names) {
            const bool matches = extension.isEmpty() ? !name.endsWith(QStringLiteral(".lproj"))
                                                     : name.endsWith(suffix) && name.size() > suffix.size();
            if (matches && seen.insert(name).second)
                paths.append(QDir::cleanPath(folder + u'/' + name));
        }
    }
    return paths;
}

QString Bundle::localizedStringForKey(const QString& key, const QString& value, const QString& table) const
{
    const QString name = table.isEmpty() ? DefaultTable : table;
    if (isSafeFileName(name)) {
        const auto strings = d->table(name);
        const auto it = strings->find(key);
        if (it != strings->end() && it->second.isString())
            return it->second.string();
    }
    return value.isEmpty() ? key : value;
}

ValueDictionary Bundle::stringsTable(const QString& table) const
{
    const QString name = table.isEmpty() ? DefaultTable : table;
    if (!isSafeFileName(name))
        return {};
    return *d->table(name);
}

} // namespace platform
