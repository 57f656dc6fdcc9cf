#pragma once

// The host's keyword manager: the library's keywords, found by name, and
// the keyword list (the names the keyword window offers, which the library's
// keywords seed). The photo application's scripting makes no keywords; what
// a plug-in may call to make them is declared per iPhoto version by
// IPhotoCommandSurface.

#include "Platform/Foundation/Class.h"

#include <QtCore/QStringList>

#include <optional>

namespace iphotostandin {

class PhotoLibraryDatabase;

class KeywordManager : public platform::Object
{
    PLATFORM_OBJECT(KeywordManager, platform::Object)
public:
    KeywordManager() = default;
    explicit KeywordManager(PhotoLibraryDatabase* database) : m_database(database) {}

    platform::ValueArray keywords() const;
    platform::Value keywordWithName(const QString& name) const;

    // The keyword of that name, made in the library when missing; the list
    // stays as it is.
    platform::Value findOrAddKeyword(const QString& name);
    // As findOrAddKeyword(), and the name appended to the list when missing.
    platform::Value findOrAddKeywordToList(const QString& name);
    QStringList keywordList() const;
    // Names the library lacks become keywords.
    void setKeywordList(const QStringList& names);

private:
    PhotoLibraryDatabase* m_database = nullptr;
    mutable std::optional<QStringList> m_keywordList; // seeded on first use
};

} // namespace iphotostandin
