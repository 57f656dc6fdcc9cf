#pragma once

// What each iPhoto version offers a plug-in's commands beyond scripting, in
// one table: the database's keyword manager and the manager's ways to make
// keywords; new albums (+new of the album classes, their name and group)
// and the album manager's ways to place and add them. A version answers the alternatives that version answered; a
// test withdraws one ("KeywordManager findOrAddKeywordToKeywordListByString:")
// to see a plug-in fall back to the other.
//
// Threads: the main thread.

#include <QtCore/QStringList>

namespace iphotostandin {

class IPhotoCommandSurface
{
public:
    // `version`: the running iPhoto's ("9.4.3"); `withdrawn`: "Class selector"
    // entries left out.
    static void declare(const QString& version, const QStringList& withdrawn = {});
};

} // namespace iphotostandin
