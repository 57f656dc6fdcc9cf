#pragma once

// The SQLite VFS the stand-ins' libraries are written through: the system's
// own, except that it never waits for the disk (every sync returns at once).
//
// SQLite makes a transaction that writes several databases of one connection
// whole across them only while their synchronous setting is not OFF (it
// names their journals in a super-journal then). Through this VFS the
// libraries keep synchronous=NORMAL, so a change that touches Library.apdb
// and Properties.apdb, or iPhotoMain.db and iPhotoAux.db, is all there or
// not at all after a kill, as in the application, without the 5 to 25 ms a
// change that waiting for the disk costs on a busy machine. Only a crash of
// the machine itself could leave a change half written.

namespace standin {

// Registers the VFS on first use (any thread) and gives its name, for
// platform::SqliteDatabase::setVfsName.
const char* unsyncedSqliteVfsName();

} // namespace standin
