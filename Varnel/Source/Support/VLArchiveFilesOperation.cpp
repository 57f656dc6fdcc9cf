#include "Varnel/Source/Support/VLArchiveFilesOperation.h"

#include "Varnel/Source/Catalogue/VLLibrary.h"
#include "Varnel/Source/Readers/VLFileListingOperation.h"
#include "Varnel/Source/Support/VLArchiveFileNames.h"

#include "ZRFoundation/ZRErrorAdditions.h"
#include "ZRFoundation/ZRFileManagerAdditions.h"
#include "ZRFoundation/ZRLocalizedString.h"
#include "ZRFoundation/ZRStringAdditions.h"
#include "ZRFoundation/ZRTaskOperation.h"

#include "Platform/Files/FileManager.h"
#include "Platform/Foundation/Class.h"
#include "Platform/Foundation/PathStrings.h"
#include "Platform/Foundation/SafePath.h"
#include "Platform/Processes/FileViewer.h"

#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QLoggingCategory>
#include <QtCore/QProcess>
#include <QtCore/QRandomGenerator>
#include <QtCore/QSet>
#include <QtCore/QUrl>

#include <cerrno>

Q_LOGGING_CATEGORY(lcVLArchiveFiles, "varnel.support.archive")

namespace vlarchivefilesoperation {

const QString DefaultTarPath = QStringLiteral("/usr/bin/tar");

// Library-relative prefixes of the files whose digests the listing computes:
// a plain prefix test, so "MastersOld" counts too.
const QStringList ChecksumPrefixes{QStringLiteral("/Masters"),  QStringLiteral("/Previews"),
                                   QStringLiteral("/Originals"), QStringLiteral("/Modified"),
                                   QStringLiteral("Masters"),   QStringLiteral("Previews"),
                                   QStringLiteral("Originals"), QStringLiteral("Modified")};

struct Hooks {
    std::mutex mutex;
    QString tarPath;
    VLArchiveFilesOperation::Revealer revealer;
};

Hooks& hooks()
{
    static Hooks instance;
    return instance;
}

QString tarPath()
{
    std::lock_guard lock(hooks().mutex);
    return hooks().tarPath.isEmpty() ? DefaultTarPath : hooks().tarPath;
}

void reveal(const QString& path)
{
    VLArchiveFilesOperation::Revealer revealer;
    {
        std::lock_guard lock(hooks().mutex);
        revealer = hooks().revealer;
    }
    if (revealer)
        revealer(path);
    else
        (void)platform::selectFileInFileViewer(path, nullptr);
}

// A hidden name in the folder that nothing has yet; the archive's own name
// is not part of it, so that a long library name cannot make it too long.
QString temporaryArchivePath(platform::FileManager& manager, const QString& folder)
{
    static const char alphabet[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    for (;;) {
        QString name = QStringLiteral(".varnel-archive-");
        for (int i = 0; i < 8; ++i)
            name.append(QLatin1Char(alphabet[QRandomGenerator::system()->bounded(int(sizeof alphabet - 1))]));
        const QString candidate = platform::stringByAppendingPathComponent(folder, name + u'.' + VLArchiveFileExtension);
        if (!manager.itemExistsAtPath(candidate))
            return candidate;
    }
}

} // namespace vlarchivefilesoperation

const platform::Class& VLArchiveFilesOperation::staticClass()
{
    static const platform::Class cls(
        platform::ClassBuilder<VLArchiveFilesOperation>(QStringLiteral("VLArchiveFilesOperation")));
    return cls;
}
PLATFORM_REGISTER_CLASS(VLArchiveFilesOperation);

VLArchiveFilesOperation::VLArchiveFilesOperation(std::shared_ptr<VLLibrary> library, QString destinationPath)
    : m_libraryToArchive(std::move(library))
    , m_destinationPath(std::move(destinationPath))
{
    setKnowsPercentComplete(false);
    if (m_libraryToArchive)
        m_filenames = m_libraryToArchive->allDataFilePaths();
}

VLArchiveFilesOperation::~VLArchiveFilesOperation() = default;

QString VLArchiveFilesOperation::archivePath() const
{
    std::lock_guard lock(m_mutex);
    return m_archivePath;
}

void VLArchiveFilesOperation::setTarPathForTesting(const QString& path)
{
    std::lock_guard lock(vlarchivefilesoperation::hooks().mutex);
    vlarchivefilesoperation::hooks().tarPath = path;
}

void VLArchiveFilesOperation::setRevealerForTesting(Revealer revealer)
{
    std::lock_guard lock(vlarchivefilesoperation::hooks().mutex);
    vlarchivefilesoperation::hooks().revealer = std::move(revealer);
}

void VLArchiveFilesOperation::cancel()
{
    VLOperation::cancel();
    std::lock_guard lock(m_mutex);
    if (m_tar)
        m_tar->cancel();
}

platform::Value VLArchiveFilesOperation::performOperationWithError(platform::ErrorPtr* error)
{
    platform::ErrorPtr failure;
    if (m_includeFileListing)
        failure = createFileListing();
    if (!failure)
        failure = checkForCancellation();
    if (!failure)
        failure = createArchive();
    if (!failure)
        vlarchivefilesoperation::reveal(archivePath());
    if (error)
        *error = failure;
    return {};
}

platform::ErrorPtr VLArchiveFilesOperation::createFileListing()
{
    if (!m_libraryToArchive)
        return nullptr;
    auto listing = std::make_shared<VLFileListingOperation>(m_libraryToArchive);
    const QString libraryPath = QDir::cleanPath(m_libraryToArchive->path());
    listing->setShouldCalculateChecksumBlock([libraryPath](const QUrl& fileURL) {
        const QString relative = relativePathForBasePath(fileURL.toLocalFile(), libraryPath);
        if (relative.isNull())
            return false;
        for (const QString& prefix : vlarchivefilesoperation::ChecksumPrefixes)
            if (relative.startsWith(prefix))
                return true;
        return false;
    });
    updateProgressMessage(ZRLocalizedStringWithDefaultValue(
        QStringLiteral("VLArchiveFilesOperation.progress.createFileListing"), QStringLiteral("Creating file listing…")));
    platform::ErrorPtr error;
    performSubOperation(listing, 0.0f, &error);
    return error;
}

QStringList VLArchiveFilesOperation::archiveMembers()
{
    QStringList members;
    if (!m_libraryToArchive)
        return members;
    platform::FileManager& manager = currentThreadFileManager();
    const QString libraryPath = QDir::cleanPath(m_libraryToArchive->path());
    QSet<QString> seen;
    for (const QString& entry : m_filenames) {
        QString member;
        QString fullPath;
        if (entry.startsWith(u'/')) {
            fullPath = QDir::cleanPath(entry);
            member = relativePathForBasePath(fullPath, libraryPath);
            if (member.isEmpty() && !member.isNull())
                member = QStringLiteral(".");
        } else {
            member = entry;
            fullPath = platform::stringByAppendingPathComponent(libraryPath, entry);
        }
        if (member.isNull() || (member != QLatin1String(".") && !platform::isSafeRelativePath(member))) {
            const QString line = QStringLiteral("Skipping entry outside the library %1: %2").arg(libraryPath, entry);
            logInfoString(line);
            qCWarning(lcVLArchiveFiles).noquote() << line;
            continue;
        }
        if (!manager.itemExistsAtPath(fullPath))
            continue;
        if (member.startsWith(u'-'))
            member.prepend(QStringLiteral("./"));
        if (seen.contains(member))
            continue;
        seen.insert(member);
        members.append(member);
    }
    return members;
}

platform::ErrorPtr VLArchiveFilesOperation::createArchive()
{
    using namespace vlarchivefilesoperation;
    updateProgressMessage(ZRLocalizedStringWithDefaultValue(
        QStringLiteral("VLArchiveFilesOperation.progress.compressLibraryData"),
        QStringLiteral("Compressing library data files…")));
    const QString libraryPath = m_libraryToArchive ? QDir::cleanPath(m_libraryToArchive->path()) : QString();
    platform::FileManager& manager = currentThreadFileManager();
    const QString temporaryPath = temporaryArchivePath(manager, QFileInfo(m_destinationPath).absolutePath());

    auto process = std::make_unique<QProcess>();
    process->setProgram(tarPath());
    process->setArguments(QStringList{QStringLiteral("-c"), QStringLiteral("-k"), QStringLiteral("-j"),
                                      QStringLiteral("-f"), temporaryPath, QStringLiteral("-C"), libraryPath}
                          + archiveMembers());
    // tar's messages go where the program's own go.
    process->setProcessChannelMode(QProcess::ForwardedChannels);
    process->setStandardInputFile(QProcess::nullDevice());
    auto tar = std::make_shared<ZRTaskOperation>(std::move(process));
    {
        std::lock_guard lock(m_mutex);
        m_tar = tar;
    }
    if (isCancelled())
        tar->cancel();
    tar->start();
    {
        std::lock_guard lock(m_mutex);
        m_tar.reset();
    }
    const QProcess& ran = *tar->task();
    const int status =
        ran.error() != QProcess::FailedToStart && ran.exitStatus() == QProcess::NormalExit ? tar->terminationStatus() : -1;

    // A cancellation asked for while tar ran (the question may still be open:
    // this waits for the answer) wins over whatever tar did.
    platform::ErrorPtr error = checkForCancellation();
    if (!error && status != 0) {
        error = POSIXError(status, ZRLocalizedStringWithDefaultValue(
                                       QStringLiteral("VLArchiveFilesOperation.zipTaskError"),
                                       QStringLiteral("An error occurred when creating the archive for %@ (%d)"),
                                       libraryPath, status));
    }
    if (!error)
        error = moveArchiveIntoPlace(temporaryPath);
    if (error && manager.itemExistsAtPath(temporaryPath))
        (void)manager.removeItemAtPath(temporaryPath, nullptr);
    return error;
}

platform::ErrorPtr VLArchiveFilesOperation::moveArchiveIntoPlace(const QString& temporaryPath)
{
    platform::FileManager& manager = currentThreadFileManager();
    for (int number = 1;; ++number) {
        const QString candidate = VLNumberedArchivePath(m_destinationPath, number);
        platform::ErrorPtr error;
        // Never replaces: a name taken meanwhile answers EEXIST and the next is tried.
        if (manager.moveItemAtPath(temporaryPath, candidate, &error)) {
            std::lock_guard lock(m_mutex);
            m_archivePath = candidate;
            return nullptr;
        }
        if (!error || error->code() != EEXIST)
            return error;
    }
}
