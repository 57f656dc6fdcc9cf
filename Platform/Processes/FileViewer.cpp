#include "Platform/Processes/FileViewer.h"

#include <QtCore/QFileInfo>
#include <QtCore/QProcess>
#include <QtCore/QUrl>
#include <QtDBus/QDBusConnection>
#include <QtDBus/QDBusConnectionInterface>
#include <QtDBus/QDBusMessage>
#include <QtDBus/QDBusReply>

#include <cerrno>

namespace platform {

namespace fileviewer {

// A file manager owns the name now, or the bus would start one for a call.
bool fileManagerAvailable(QDBusConnection& bus)
{
    QDBusConnectionInterface* const names = bus.interface();
    if (!names)
        return false;
    if (names->isServiceRegistered(FileManagerServiceName).value())
        return true;
    const QDBusReply<QStringList> activatable = names->activatableServiceNames();
    return activatable.isValid() && activatable.value().contains(FileManagerServiceName);
}

} // namespace fileviewer

bool selectFileInFileViewer(const QString& path, ErrorPtr* error)
{
    const QString absolute = QFileInfo(path).absoluteFilePath();
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (bus.isConnected() && fileviewer::fileManagerAvailable(bus)) {
        QDBusMessage showItems = QDBusMessage::createMethodCall(
            FileManagerServiceName, QStringLiteral("/org/freedesktop/FileManager1"), FileManagerServiceName,
            QStringLiteral("ShowItems"));
        showItems << QStringList{QUrl::fromLocalFile(absolute).toString(QUrl::FullyEncoded)} << QString();
        // The file manager answers once its window is up, if at all: nobody waits for that.
        showItems.setAutoStartService(true);
        if (bus.send(showItems))
            return true;
    }
    // Without a file manager on the bus the folder is the best we can show.
    const QString folder = QFileInfo(absolute).absolutePath();
    if (QProcess::startDetached(QStringLiteral("xdg-open"), {folder}))
        return true;
    setError(error, Error::create(POSIXErrorDomain, ENOENT,
                                  {{LocalizedDescriptionKey,
                                    Value(QStringLiteral("No file manager could show \u201c%1\u201d.").arg(absolute))},
                                   {FilePathErrorKey, Value(absolute)}}));
    return false;
}

} // namespace platform
