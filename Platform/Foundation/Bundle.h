#pragma once

// A bundle: a folder "X.app" or "X.bundle" with Contents/Info.plist and
// Contents/Resources. Bundles are shared, immutable after loading and safe to
// read from any thread.
//
// The main bundle is, in this order: the path given to setMainBundlePath(), the
// bundle named by the environment variable VARNEL_MAIN_BUNDLE, or the one found
// from the executable: the enclosing "<name>.app/Contents/MacOS/<exe>" layout;
// failing that, the executable's own folder stands in (no info values,
// resources beside the executable). A folder without "Contents" is read the
// same way: resources in the folder itself, no info dictionary.
//
// Names, types, subdirectories and table names come from resource files: any
// that could lead out of the bundle (a ".." component, an absolute path, NUL)
// finds nothing.

#include "Platform/Foundation/Value.h"

#include <QtCore/QString>
#include <QtCore/QStringList>

#include <memory>
#include <optional>

namespace platform {

class Bundle
{
public:
    // Null when the folder does not exist. Bundles are cached by canonical path.
    static std::shared_ptr<Bundle> bundleWithPath(const QString& path);
    // Never null: an override that is not a folder is logged and passed over.
    static std::shared_ptr<Bundle> main();
    // Overrides the main bundle (an empty path restores the default); for tests
    // and for programs whose bundle is elsewhere.
    static void setMainBundlePath(const QString& path);
    // A loaded bundle with that "CFBundleIdentifier", else the first "*.app" or
    // "*.bundle" in StandardPaths::applicationFolders() that has it; null when none.
    static std::shared_ptr<Bundle> bundleWithIdentifier(const QString& identifier);

    explicit Bundle(QString path);

    const QString& bundlePath() const;
    QString contentsPath() const;        // <bundle>/Contents
    QString resourcePath() const;        // <bundle>/Contents/Resources
    QString executablePath() const;      // <bundle>/Contents/MacOS/<CFBundleExecutable>; null when unknown
    QString bundleIdentifier() const;    // "CFBundleIdentifier"; null string when absent

    const ValueDictionary& infoDictionary() const;
    // An info value; None when absent (localized InfoPlist.strings values win).
    Value objectForInfoDictionaryKey(const QString& key) const;

    // "<resources>/<name>.<type>", also looked up in "<resources>/<subdirectory>"
    // and in the language folders ("en.lproj", "English.lproj", "Base.lproj");
    // null string when missing. An empty type means the name has none.
    QString pathForResource(const QString& name, const QString& type,
                            const QString& subdirectory = QString()) const;
    // Every resource with that type (all of them, language folders aside, for
    // an empty type), unlocalized first, a name found once.
    QStringList pathsForResourcesOfType(const QString& type, const QString& subdirectory = QString()) const;

    // Looks a key up in the strings table "<table>.strings" (default "Localizable"),
    // in the language folders and then in the resources themselves; each table is
    // read once. The value when found; otherwise `value` when it is non-empty,
    // else the key.
    QString localizedStringForKey(const QString& key, const QString& value, const QString& table = QString()) const;
    // The whole table; empty when there is none or it cannot be read.
    ValueDictionary stringsTable(const QString& table) const;

private:
    class Private;
    std::shared_ptr<Private> d;
};

// Parses a strings table: the old-style text form ("key" = "value"; with /* */
// and // comments, \n \" \\ \t \Uxxxx escapes, UTF-8 or UTF-16 with a byte-order
// mark) or a property-list dictionary of strings. Malformed text gives nullopt.
std::optional<ValueDictionary> parseStringsTable(const QByteArray& data);

} // namespace platform
