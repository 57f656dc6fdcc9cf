#pragma once

// The host's keyword manager: the library's keywords, found by name. It
// makes no keywords: the photo application's scripting cannot.

#include "Platform/Foundation/Class.h"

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

private:
    PhotoLibraryDatabase* m_database = nullptr;
};

} // namespace iphotostandin
