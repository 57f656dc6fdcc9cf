#pragma once

// Where the program's files live on Linux: the one place that maps the
// desktop platform's well-known folders to the XDG ones.
//
//   logs                   $XDG_STATE_HOME/Varnel/Logs       (~/.local/state/Varnel/Logs)
//   crash reports          $XDG_STATE_HOME/Varnel/CrashReports
//   caches of a bundle id  $XDG_CACHE_HOME/<bundle id>       (~/.cache/<bundle id>)
//   preferences            $XDG_CONFIG_HOME/Varnel/Preferences/<domain>.plist
//   application support    $XDG_DATA_HOME/Varnel             (~/.local/share/Varnel)
//   desktop, pictures      the XDG user folders (user-dirs.dirs), else ~/Desktop, ~/Pictures
//   trash                  $XDG_DATA_HOME/Trash              (the freedesktop.org trash)
//   applications           $VARNEL_APPLICATION_PATH, $XDG_DATA_HOME/Varnel/Applications,
//                          /usr/local/share/Varnel/Applications
//
// Every function reads the environment when it is called, nothing is cached:
// tests point HOME and the XDG variables at a temporary folder and expect the
// next call to follow. An XDG variable that is empty or not an absolute path is
// ignored, as the XDG base-directory rules say. Getters never create folders;
// ensureFolder() does. Any thread.

#include "Platform/Foundation/Error.h"

#include <QtCore/QString>
#include <QtCore/QStringList>

namespace platform {

class StandardPaths
{
public:
    StandardPaths() = delete;

    // $HOME when it is an absolute path, else the password database's entry.
    static QString homeFolder();

    // The XDG base folders (variable or default under the home folder).
    static QString configHome();  // $XDG_CONFIG_HOME or ~/.config
    static QString dataHome();    // $XDG_DATA_HOME or ~/.local/share
    static QString stateHome();   // $XDG_STATE_HOME or ~/.local/state
    static QString cacheHome();   // $XDG_CACHE_HOME or ~/.cache

    static QString logsFolder();
    // Where the crash reporter writes reports and the support request looks
    // for them (the photo application's stand-in's included).
    static QString crashReportsFolder();
    // Null when the identifier is not a plain file name (empty, "/", "..", NUL).
    static QString cachesFolder(const QString& bundleIdentifier);
    static QString preferencesFolder();
    // "<preferences>/<domain>.plist"; null when the domain is not a valid
    // domain name (see isValidDomainName).
    static QString preferencesFile(const QString& domain);
    static QString applicationSupportFolder();
    static QString desktopFolder();
    static QString picturesFolder();
    static QString trashFolder();
    // $TMPDIR or /tmp.
    static QString temporaryFolder();

    // Where bundles are looked for by identifier, in order: the folders of
    // VARNEL_APPLICATION_PATH (colon-separated; empty and relative entries
    // skipped), <data home>/Varnel/Applications, /usr/local/share/Varnel/Applications.
    static QStringList applicationFolders();

    // A preference domain is a file name: non-empty, without "/", ".." or NUL.
    static bool isValidDomainName(const QString& domain);

    // The name that HFS paths give the root volume: "Macintosh HD", unless the
    // environment variable VARNEL_ROOT_VOLUME_NAME names another one (a name
    // with ":", "/" or NUL is ignored).
    static QString rootVolumeName();

    // Creates the folder and any missing parents (mode 0700, as XDG folders
    // are made). True when it exists afterwards; a path that exists but is not
    // a folder, or a relative path, is an error (POSIX domain, "NSFilePath").
    static bool ensureFolder(const QString& path, ErrorPtr* error);
};

} // namespace platform
