#pragma once

// What each iPhoto version offers a plug-in for its events (rolls) beyond
// scripting: iPhoto 8's ordered rolls with their roll records and event
// rows, and the window through which it renames an event (the events album
// selected, the event chosen, its name typed into the info field
// "mCaptionEdit" and taken when the window becomes first responder);
// iPhoto 9's event keys, event records by version, the event's folder with
// its name, notes and poster version, and the database's write
// transactions. The records' fields lie at the offsets iPhoto's own records
// have in that version (HostRuntime::recordFieldAt).
//
// Threads: the main thread.

#include <QtCore/QStringList>

namespace iphotostandin {

class PhotoLibraryDatabase;

class IPhotoEventSurface
{
public:
    // `version`: the running iPhoto's ("9.4.3"); `withdrawn`: "Class selector" entries left out.
    static void declare(const QString& version, const QStringList& withdrawn = {});
    // Write transactions begun and not yet ended on the database (tests).
    static int openWriteTransactions(const PhotoLibraryDatabase& database);
};

} // namespace iphotostandin
