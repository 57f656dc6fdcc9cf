#pragma once

// What lies in a library folder and what the photo application is: the names
// of a library's files, its type and format version, iPhoto's and Aperture's
// current libraries, the installed iPhoto (version, bundle, event address,
// running state) and the 22-character identifiers of new iPhoto 9 / Aperture
// records. Free functions without state: any thread, except
// VLWaitForIPhotoToRespond(), which sleeps and belongs on worker threads.
//
// - Path functions answer their path whether or not it exists, except
//   VLAlbumData2PathForLibrary(). The checksum database's path is
//   VLChecksumDatabasePathForLibrary() of VLChecksumDatabase.h.
// - Version readers answer null for a missing file or key; a property list
//   that cannot be read counts as absent.
// - The installed iPhoto is the bundle "com.apple.iPhoto" that the
//   application registry finds now (read afresh on every call).
// - iPhoto's and Aperture's preference domains are the files of
//   platform::StandardPaths; "Pictures" is the user's pictures folder.

#include "Platform/Foundation/Error.h"

#include <QtCore/QString>
#include <QtCore/QUrl>

#include <cstdint>
#include <functional>
#include <memory>

class AUAddress;
class ZRVersionNumber;

// What kind of library a folder holds. Other values name no application.
enum VLLibraryType : std::int32_t {
    VLLibraryTypeIPhoto = 0,
    VLLibraryTypeAperture = 1,
};

inline const QString VLIPhotoBundleIdentifier = QStringLiteral("com.apple.iPhoto");
inline const QString VLApertureBundleIdentifier = QStringLiteral("com.apple.Aperture");

// "Event"/"event" when the installed iPhoto's major version is above 6, else
// "Roll"/"roll" (also with no iPhoto installed).
QString VLRollString(bool upperCase);

// iPhoto's global preference file and the shared iApps preference file.
QString VLGlobalIPhotoPrefsPath();
QString VLIAppsPrefsPath();
// "<Pictures>/iPhoto Library.photolibrary" with iPhoto 9.3 or later installed,
// else "<Pictures>/iPhoto Library", its links and aliases resolved.
QString VLDefaultLibraryPath();

QString VLAlbumDataPathForLibrary(const QString& libraryPath);
// The first existing of "AlbumData2.xml" and "iLifeShared/AlbumData2.xml";
// null when neither exists.
QString VLAlbumData2PathForLibrary(const QString& libraryPath);
QString VLApertureDataPathForLibrary(const QString& libraryPath);
QString VLSavedPrefsPathForLibrary(const QString& libraryPath);

// "iPhoto" or "Aperture"; null for any other value.
QString VLLibraryTypeAppName(VLLibraryType type);
// "isIPhotoLibrary" of Database/DataModelVersion.plist when it has the key,
// else Aperture exactly for the extension "aplibrary".
VLLibraryType VLLibraryTypeAtPath(const QString& libraryPath);

// "CFBundleShortVersionString" of Info.plist.
std::shared_ptr<ZRVersionNumber> VLLibraryVersionFromInfoPlist(const QString& libraryPath);
// "Application Version" of AlbumData2.xml.
std::shared_ptr<ZRVersionNumber> VLLibraryVersionFromAlbumData2(const QString& libraryPath);
// The string after "Application Version" in the first 4096 bytes of
// AlbumData.xml. A multi-byte character cut at the end of those bytes is
// dropped before decoding; any other invalid UTF-8 gives null.
std::shared_ptr<ZRVersionNumber> VLLibraryVersionFromAlbumDataScan(const QString& libraryPath);
// The first of the three above that answers.
std::shared_ptr<ZRVersionNumber> VLLibraryVersionAtPath(const QString& libraryPath);

// "RootDirectory" of "com.apple.iPhoto" ("~" expanded), else the default path.
QString VLCurrentIPhotoLibraryPath();
// "LibraryPath" of "com.apple.Aperture" ("~" expanded); null when absent.
QString VLCurrentApertureLibraryPath();

// The running iPhoto's process-id address, else the address by bundle identifier.
std::shared_ptr<AUAddress> VLIPhotoAddress();
// The installed iPhoto's bundle; empty when none is installed.
QUrl VLIPhotoAppURL();
// Its "CFBundleShortVersionString"; null when none is installed.
std::shared_ptr<ZRVersionNumber> VLIPhotoVersion();
bool VLIPhotoIsRunning();

// Null when iPhoto answers a request for its first album within five tries
// (or is older than 9.2), else the error "iPhoto is not returning responses
// to requests for data". Sleeps one second before the first try and after
// each unanswered one; a try that cannot be sent counts as unanswered.
platform::ErrorPtr VLWaitForIPhotoToRespond();
// Replaces the sleep of VLWaitForIPhotoToRespond() (seconds); null restores
// the real one. Answers the one replaced. For tests.
using VLSleepFunction = std::function<void(double seconds)>;
VLSleepFunction VLSetSleepFunctionForTesting(VLSleepFunction sleep);

// Marks around named spans of work; they do nothing.
void VLStartTiming(const QString& name);
void VLEndTiming(const QString& name);

// 22 characters of the alphabet A-Z a-z 0-9 "+" "%": a new UUID's 16 bytes in
// base64 without the two padding characters.
QString VLUniqueIDString();
