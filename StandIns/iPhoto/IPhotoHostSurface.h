#pragma once

// The host surface of each iPhoto version that a plug-in patches, declared
// in the host runtime before any plug-in loads: the application
// (+[NSApplication sharedApplication]), the root class's isLogEnabled, and
// from iPhoto 9 on the photo's gpsLatitude, gpsLongitude and
// setGpsLatitude:longitude: (iPhoto 9 has no single setters for them). The
// classes with methods of their own (ImportSession2, ArchiveWinController,
// NSScriptClassDescription, PhotoAppDelegate) need nothing here.
//
// Threads: the main thread.

#include <QtCore/QStringList>

#include <memory>

namespace iphotostandin {

class PhotoApplication;

class IPhotoHostSurface
{
public:
    // `version`: the running iPhoto's ("9.4.3"); `withdrawn`: entries of the
    // commands' surface left out (IPhotoCommandSurface).
    static void declare(const QString& version, const QStringList& withdrawn = {});
    // What +[NSApplication sharedApplication] answers.
    static void setSharedApplication(const std::shared_ptr<PhotoApplication>& application);
};

} // namespace iphotostandin
