#pragma once

// Names of the archives the program writes for a library into a folder the
// user sees (the desktop): made from the library's name, which is data and
// may hold "/", leading dots or nothing at all, they always name one plain,
// visible file inside that folder.
//
//   VLArchiveFileNameForLibraryName("My Photos")   "My Photos.tar.bz2"
//   VLArchiveFileNameForLibraryName("../Evil/x")   ":Evil:x.tar.bz2"
//   VLArchiveFileNameForLibraryName(".hidden")     "hidden.tar.bz2"
//   VLArchiveFileNameForLibraryName("")            "Library.tar.bz2"
//   VLNumberedArchivePath(".../My Photos.tar.bz2", 2)  ".../My Photos 2.tar.bz2"
//
// VLArchiveFilesOperation never overwrites a file: it writes under a
// temporary name and takes the first free one of the numbered paths. Any
// thread.

#include <QtCore/QString>

// "tar.bz2": the extension of a bzip2-compressed tar archive.
extern const QString VLArchiveFileExtension;

// The library's name as a file name: "/" and NUL become ":" (a Mac name's
// "/" is ":" on disk), leading dots are dropped, and what is left empty
// becomes "Library".
QString VLArchiveBaseNameForLibraryName(const QString& libraryName);

// The base name with the extension "tar.bz2".
QString VLArchiveFileNameForLibraryName(const QString& libraryName);

// The archive of the library in the user's desktop folder.
QString VLDesktopArchivePathForLibraryName(const QString& libraryName);

// The path with " <number>" before its extension, the whole "tar.bz2" for an
// archive ("My Photos 2.tar.bz2"), before the last one otherwise, at the end
// without one; the path itself for numbers below 2.
QString VLNumberedArchivePath(const QString& path, int number);
