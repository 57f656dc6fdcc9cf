#include "SharedParts/SupportRequest/ZRCompressFilesOperation.h"

#include "ZRFoundation/ZRErrorAdditions.h"
#include "ZRFoundation/ZRFileManagerAdditions.h"
#include "ZRFoundation/ZRLocalizedString.h"
#include "ZRFoundation/ZRTaskOperation.h"

#include "Platform/Files/FileManager.h"
#include "Platform/Foundation/Class.h"

#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QProcess>

const platform::Class& ZRCompressFilesOperation::staticClass()
{
    static const platform::Class cls(
        platform::ClassBuilder<ZRCompressFilesOperation>(QStringLiteral("ZRCompressFilesOperation")));
    return cls;
}
PLATFORM_REGISTER_CLASS(ZRCompressFilesOperation);

ZRCompressFilesOperation::ZRCompressFilesOperation(QStringList filesToCompress, QString archivePath)
    : m_filesToCompress(std::move(filesToCompress))
    , m_archivePath(std::move(archivePath))
{
}

ZRCompressFilesOperation::~ZRCompressFilesOperation() = default;

void ZRCompressFilesOperation::cancel()
{
    platform::Operation::cancel();
    std::lock_guard lock(m_mutex);
    if (m_tar)
        m_tar->cancel();
}

platform::ErrorPtr ZRCompressFilesOperation::compressError() const
{
    std::lock_guard lock(m_mutex);
    return m_compressError;
}

void ZRCompressFilesOperation::main()
{
    platform::FileManager& manager = currentThreadFileManager();
    platform::ErrorPtr error;
    const QString folder = QFileInfo(m_archivePath).absolutePath();
    // Each step only while no error has occurred: a later step never hides an earlier failure.
    manager.createDirectoryAtPath(folder, true, &error);
    if (!error && manager.itemExistsAtPath(m_archivePath))
        manager.removeItemAtPath(m_archivePath, &error);
    if (!error) {
        QFile archive(m_archivePath);
        if (!archive.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
            error = errorWithDescription(ZRLocalizedStringWithDefaultValue(
                QStringLiteral("ZRCompressFilesOperation.archiveError"),
                QStringLiteral("Could not create archive to compress files at %@"), m_archivePath));
        }
    }
    if (!error && !isCancelled()) {
        auto process = std::make_unique<QProcess>();
        process->setProgram(m_tarPath);
        process->setArguments(QStringList{QStringLiteral("-c"), QStringLiteral("-k"), QStringLiteral("-j"),
                                          QStringLiteral("-f"), QStringLiteral("-")}
                              + m_filesToCompress);
        process->setStandardOutputFile(m_archivePath, QIODevice::Truncate);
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
        const bool ran = tar->task()->exitStatus() == QProcess::NormalExit && tar->task()->error() != QProcess::FailedToStart;
        const int status = ran ? tar->terminationStatus() : -1;
        if (isCancelled()) {
            error = platform::Error::create(ZRErrorDomain, 1002,
                                            {{platform::LocalizedDescriptionKey,
                                              platform::Value(QStringLiteral("The support request was cancelled"))}});
        } else if (status != 0) {
            error = errorWithDescription(ZRLocalizedStringWithDefaultValue(
                QStringLiteral("ZRCompressFilesOperation.compressError"),
                QStringLiteral("Creating compressed archive at %@ failed (%d)"), m_archivePath, status));
        }
    }
    std::lock_guard lock(m_mutex);
    m_compressError = error;
}
