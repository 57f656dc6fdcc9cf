#pragma once

// What each iPhoto version offers a plug-in's commands and scripting
// additions beyond scripting, in one table: the database's keyword manager
// and the manager's ways to make keywords; new albums (+new of the album
// classes, their name and group, a smart album's filters or query) and the
// album manager's ways to place and add them; an album's attributes and
// sort, a photo's version flags, an event's key photo by version UUID. A
// version answers the alternatives that version answered; a test withdraws
// one ("KeywordManager findOrAddKeywordToKeywordListByString:") to see a
// plug-in fall back to the other.
//
// Threads: the main thread.

#include "Platform/Foundation/Value.h"

#include <QtCore/QStringList>

namespace iphotostandin {

class PhotoLibraryDatabase;

class IPhotoCommandSurface
{
public:
    // `version`: the running iPhoto's ("9.4.3"); `withdrawn`: "Class selector"
    // entries left out.
    static void declare(const QString& version, const QStringList& withdrawn = {});
    // The library of the window controller or album view controller that
    // the document's controller hands out; null for anything else.
    static PhotoLibraryDatabase* controllerDatabase(const platform::Value& controller);
};

} // namespace iphotostandin
