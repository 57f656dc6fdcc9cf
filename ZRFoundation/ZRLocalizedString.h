#pragma once

// The texts the program shows or logs. Each function looks a key up in a
// strings table and formats what it finds with the arguments (Cocoa-style
// formats, no locale):
//
// - ZRLocalizedStringWithDefaultValue(key, default, args...): the program-wide
//   form. The key names the text ("ZROperation.cancelledError"), the default is
//   the English format, so the program works without any strings table. A null
//   or empty default comes back unchanged, unformatted and unlooked-up.
// - ZRLocalizedString(key, comment, args...), ZRLocalizedStringFromTable(key,
//   table, comment, args...) and ZRLocalizedStringFromTableInBundle(key, table,
//   bundle, comment, args...): the English text is the key; a missing table or
//   key gives the key itself. A percent sign in the key is a placeholder.
//
// The comment is a note for translators only. Lookups never fail. Any thread.

#include "Platform/Foundation/Format.h"

#include <QtCore/QString>

#include <vector>

namespace platform {
class Bundle;
}

QString ZRLocalizedStringWithDefaultValueV(const QString& key, const QString& defaultValue,
                                           const std::vector<platform::FormatArgument>& arguments);
// A null bundle means the main bundle; a null table the main table ("Localizable").
QString ZRLocalizedStringFromTableInBundleV(const QString& key, const QString& table, const platform::Bundle* bundle,
                                            const std::vector<platform::FormatArgument>& arguments);

template <class... Arguments>
QString ZRLocalizedStringWithDefaultValue(const QString& key, const QString& defaultValue, Arguments&&... arguments)
{
    return ZRLocalizedStringWithDefaultValueV(key, defaultValue,
                                              {platform::FormatArgument(std::forward<Arguments>(arguments))...});
}

template <class... Arguments>
QString ZRLocalizedString(const QString& key, const QString& /*comment*/, Arguments&&... arguments)
{
    return ZRLocalizedStringFromTableInBundleV(key, QString(), nullptr,
                                               {platform::FormatArgument(std::forward<Arguments>(arguments))...});
}

template <class... Arguments>
QString ZRLocalizedStringFromTable(const QString& key, const QString& table, const QString& /*comment*/,
                                   Arguments&&... arguments)
{
    return ZRLocalizedStringFromTableInBundleV(key, table, nullptr,
                                               {platform::FormatArgument(std::forward<Arguments>(arguments))...});
}

template <class... Arguments>
QString ZRLocalizedStringFromTableInBundle(const QString& key, const QString& table, const platform::Bundle& bundle,
                                           const QString& /*comment*/, Arguments&&... arguments)
{
    return ZRLocalizedStringFromTableInBundleV(key, table, &bundle,
                                               {platform::FormatArgument(std::forward<Arguments>(arguments))...});
}
