#pragma once

// One Varnel per user: two copies would each save the catalogue over the
// other's and clear the snapshot stores the other is writing. The first
// start owns a well-known name on the session bus and holds an exclusive lock
// under $XDG_RUNTIME_DIR (the only guard when there is no bus); a later start
// finds either taken, hands its request over to the running copy's bundle
// identifier (each URL as a 'GURL' event, then the files to open as one
// 'odoc' event) and exits. The running copy gets at most ten seconds, from
// the first attempt, to take the whole request: until its event server and
// handlers are up it answers "no such process" or "not handled", and the
// request is sent again; after that the claim is refused.
//
// Claimed by VLScriptingServer::start(), which the application's start-up
// calls before the catalogue loads. Main thread.

#include "Platform/Foundation/Error.h"

#include <QtCore/QList>
#include <QtCore/QStringList>
#include <QtCore/QString>
#include <QtCore/QUrl>

#include <chrono>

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
    // for at most handOverLimit() while that copy's event server starts.
    static Claim claim(const QList<QUrl>& filesToOpen, const QString& bundleIdentifier,
                       platform::ErrorPtr* error = nullptr);
    // The same with URLs: each goes first as a 'GURL' event ('GURL'/'GURL',
    // the URL's text as direct object), as it was given.
    static Claim claim(const QStringList& urlsToOpen, const QList<QUrl>& filesToOpen, const QString& bundleIdentifier,
                       platform::ErrorPtr* error = nullptr);

    // How long a second start tries to reach the running copy: 10 s.
    static std::chrono::milliseconds handOverLimit();
    // For tests: a shorter limit (zero restores the ten seconds).
    static void setHandOverLimitForTesting(std::chrono::milliseconds limit);
};
