#pragma once

// The application's own console log: a file of the user's alone (mode 0600)
// under the state home that holds what the program said on its console, for
// the console-log gathering (ZRGatherConsoleLogOperation) when the system
// journal cannot be read.
//
//   - install() (once, at start) puts a Qt message handler in place that
//     appends every message as a line "<local time> <application>[<pid>]
//     <type>: <message>" to the file and still writes it to standard error;
//   - with copyStandardError, whatever else reaches standard error (libraries
//     writing to it directly) is copied into the file as well, by a thread
//     that reads standard error through a pipe and passes it on unchanged;
//   - the file is rotated before it would pass RotationSize: the full file
//     becomes "<name>.1" (replacing the one before) and a new file starts.
//
// The file and its folders are never followed through symbolic links: a link
// planted at the log's path makes the log unavailable, never redirects it.
// Any thread.
//
//     ZRConsoleLog::install(ZRConsoleLog::defaultPath(), true);  // at start

#include <QtCore/QString>

#include <cstdint>

class ZRConsoleLog
{
public:
    static constexpr std::int64_t RotationSize = 1 << 20;

    ZRConsoleLog() = delete;

    // "<state home>/Varnel/Console/console.log".
    static QString defaultPath();

    // Makes the folder (0700) and opens the file for appending; false (and
    // nothing installed) when it cannot. A second install replaces the first.
    static bool install(const QString& path, bool copyStandardError);
    // Puts back the handler and standard error found at install() (tests).
    static void uninstall();
    static bool isInstalled();
    // The path in use; empty when not installed.
    static QString currentPath();

    // Appends text to the log as it is (a newline is not added).
    static void appendText(const QByteArray& text);
};
