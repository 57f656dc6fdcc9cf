#pragma once

// Display names and formatters for the keys of the entity classes, read from
// the bundle resource "EntityKeyInfo.plist" and used by the browsing panes:
//
//     { "VLPhoto": { "date": { "localizedName": "Date",
//                              "formatter": { "class": "...", "properties": {...} } } } }
//
// Each "formatter" description is replaced at load by the formatter that the
// installed formatter factory makes from it (the interface library installs
// the one that builds objects from info dictionaries); without a factory, or
// when it makes nothing, the key has no formatter. A class answers only for
// its own entry: a subclass does not fall back to its superclass's.
//
// The shared table is built once, on first use, from the main bundle; set
// the factory before that. Lookups afterwards only read, from any thread;
// the formatters themselves are not thread-safe, so a caller off the main
// thread copies the one it needs.

#include "Platform/Foundation/Value.h"

#include <QtCore/QString>

#include <functional>
#include <memory>

namespace platform {
class Formatter;
} // namespace platform

class VLEntityKeyInfo
{
public:
    // Makes the formatter that an info dictionary describes ("class", the
    // formatter base class when absent; "properties", values set by key).
    using FormatterFactory = std::function<std::shared_ptr<platform::Formatter>(const platform::ValueDictionary& info)>;
    static void setFormatterFactory(FormatterFactory factory);

    // An empty table.
    VLEntityKeyInfo() = default;
    // The table of the property list `info` (anything but a dictionary gives
    // an empty table), formatter descriptions made into formatters.
    explicit VLEntityKeyInfo(const platform::Value& info);
    // The table in the property-list file at `path`; empty when the file is
    // missing or unreadable.
    static VLEntityKeyInfo withContentsOfFile(const QString& path);
    // The main bundle's "EntityKeyInfo.plist", loaded once.
    static const VLEntityKeyInfo& shared();

    // The class's entry (a dictionary by key); None when it has none.
    platform::Value entityKeyInfo(const QString& className) const;
    // "localizedName" of the key's entry, as stored; null when none.
    QString localizedNameForKey(const QString& className, const QString& key) const;
    std::shared_ptr<platform::Formatter> formatterForKey(const QString& className, const QString& key) const;

private:
    platform::Value keyEntry(const QString& className, const QString& key) const;

    platform::ValueDictionary m_table;
};
