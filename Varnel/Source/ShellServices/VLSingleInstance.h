#pragma once

// One Varnel per user: two copies would each save the catalogue over the
// other's and clear the snapshot stores the other is writing. The first
// start owns a well-known name on the session bus and holds an exclusive lock
// under $XDG_RUNTIME_DIR (the only guard when there is no bus); a later start
// finds either taken, hands its request (the files to open, as an 'odoc'
// event to the running copy's bundle identifier) over and exits.
//
// Claimed by VLScriptingServer::start(), which the application's start-up
// calls before the catalogue loads. Main thread.

#include "Platform/Foundation/Error.h"

#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QUrl>

class VLSingleInstance
{
public:
    VLSingleInstance() = delete;

    enum class Claim {
        Running,     // this process is the one running copy (also on a second call)
        HandedOver,  // another copy runs and was given the request: exit
        Refused,     // another copy runs and could not be reached (*error says why): exit
    };

    // The bus name the running copy owns: "com.quillfen.Varnel.SingleInstance".
    static QString busName();
    // "<XDG_RUNTIME_DIR>/com.quillfen.Varnel.lock"; null without a runtime folder.
    static QString lockPath();

    // Claims the guard; when another copy runs, sends it 'aevt'/'odoc' with
    // the file URLs (a list, none when empty) at `bundleIdentifier`, trying
    // for a few seconds while that copy's event server starts.
    static Claim claim(const QList<QUrl>& filesToOpen, const QString& bundleIdentifier,
                       platform::ErrorPtr* error = nullptr);
};
