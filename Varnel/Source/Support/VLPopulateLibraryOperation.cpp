#include "Varnel/Source/Support/VLPopulateLibraryOperation.h"

#include "Varnel/Source/Catalogue/VLFileManager.h"
#include "Varnel/Source/Catalogue/VLLibrary.h"
#include "Varnel/Source/Model/VLArchive.h"
#include "Varnel/Source/Readers/VLChecksumDatabase.h"
#include "Varnel/Source/Readers/VLChecksumRecord.h"
#include "Varnel/Source/Readers/VLChecksumRecordEnumerator.h"
#include "Varnel/Source/VLManagedObject/VLImageFile.h"
#include "Varnel/Source/VLManagedObject/VLPhoto.h"

#include "ZRFoundation/ZRFileManagerAdditions.h"
#include "ZRFoundation/ZRLocalizedString.h"

#include "Platform/Files/FileManager.h"
#include "Platform/Files/TypeIdentifier.h"
#include "Platform/Foundation/Class.h"
#include "Platform/Foundation/MainQueue.h"
#include "Platform/Foundation/OperationQueue.h"
#include "Platform/Foundation/SafePath.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Platform/Imaging/MovieWriter.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QLoggingCategory>
#include <QtGui/QFontMetrics>
#include <QtGui/QImageWriter>
#include <QtGui/QPainter>

#include <algorithm>
#include <exception>

Q_LOGGING_CATEGORY(lcVLPopulateLibrary, "varnel.support.populate")

namespace vlpopulatelibraryoperation {

const QString ModeKey = QStringLiteral("populateLibraryMode");
const QString MatchModDatesKey = QStringLiteral("populateMatchChecksumModDates");
const QString PlaceholdersKey = QStringLiteral("placeholders");
const QString PlaceholderPathsKey = QStringLiteral("placeholderPaths");

struct PlaceholderTable
{
    std::mutex mutex;
    bool loaded = false;
    platform::ValueDictionary entries;
};

PlaceholderTable& placeholderTable()
{
    static PlaceholderTable table;
    return table;
}

std::mutex& panelMutex()
{
    static std::mutex mutex;
    return mutex;
}

VLPopulateLibraryOperation::PlaceholderPanel& panelHook()
{
    static VLPopulateLibraryOperation::PlaceholderPanel panel;
    return panel;
}

QString extensionOf(const QString& path)
{
    return QFileInfo(path).suffix().toLower();
}

QString typeForPath(const QString& path)
{
    return platform::TypeIdentifier::preferredIdentifierForTag(platform::TypeTagClass::FilenameExtension,
                                                               QFileInfo(path).suffix());
}

// The label's font, the stand-in for the original's 36-point face.
QFont labelFont()
{
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(36);
    return font;
}

// Asks through the installed panel, on the main thread; null without one.
QString runPanel(const QString& message, const QStringList& extensions)
{
    VLPopulateLibraryOperation::PlaceholderPanel panel = VLPopulateLibraryOperation::placeholderPanel();
    if (!panel)
        return QString();
    QString chosen;
    platform::MainQueue::sync([&] { chosen = panel(message, extensions); });
    return chosen;
}

bool makeParentFolder(const QString& path, platform::ErrorPtr* error)
{
    const QString parent = QFileInfo(path).path();
    auto& manager = VLOperation::fileManager().fileManager();
    bool isDirectory = false;
    if (manager.fileExistsAtPath(parent, &isDirectory) && isDirectory)
        return true;
    return manager.createDirectoryAtPath(parent, true, error);
}

} // namespace vlpopulatelibraryoperation


const platform::Class& VLPopulateLibraryOperation::staticClass()
{
    static const platform::Class cls(
        platform::ClassBuilder<VLPopulateLibraryOperation>(QStringLiteral("VLPopulateLibraryOperation")));
    return cls;
}
PLATFORM_REGISTER_CLASS(VLPopulateLibraryOperation);

void VLPopulateLibraryOperation::setPlaceholderPanel(PlaceholderPanel panel)
{
    const std::lock_guard lock(vlpopulatelibraryoperation::panelMutex());
    vlpopulatelibraryoperation::panelHook() = std::move(panel);
}

VLPopulateLibraryOperation::PlaceholderPanel VLPopulateLibraryOperation::placeholderPanel()
{
    const std::lock_guard lock(vlpopulatelibraryoperation::panelMutex());
    return vlpopulatelibraryoperation::panelHook();
}

void VLPopulateLibraryOperation::resetPlaceholderTableForTesting()
{
    vlpopulatelibraryoperation::PlaceholderTable& table = vlpopulatelibraryoperation::placeholderTable();
    const std::lock_guard lock(table.mutex);
    table.loaded = false;
    table.entries.clear();
}

VLPopulateLibraryOperation::VLPopulateLibraryOperation(const std::shared_ptr<VLLibrary>& library)
    : m_targetLibrary(library)
    , m_libraryPath(library ? QDir::cleanPath(library->path()) : QString())
    , m_operationQueue(platform::OperationQueue::create(QStringLiteral("VLPopulateLibraryOperation")))
    , m_populateLibraryMode(platform::UserDefaults::standardUserDefaults()->integerForKey(vlpopulatelibraryoperation::ModeKey))
{
    setLocalizedTitle(ZRLocalizedStringWithDefaultValue(QStringLiteral("VLPopulateLibraryOperation.localizedTitle"),
                                                        QStringLiteral("Populating library “%@”…"),
                                                        library ? library->name() : QString()));
    m_operationQueue->setMaxConcurrentOperationCount(4);
    setKnowsPercentComplete(true);
}

VLPopulateLibraryOperation::~VLPopulateLibraryOperation() = default;

platform::ValueDictionary VLPopulateLibraryOperation::placeholderPaths() const
{
    const std::lock_guard lock(m_placeholderPathsMutex);
    return m_placeholderPaths;
}

bool VLPopulateLibraryOperation::isInsideLibrary(const QString& path) const
{
    if (m_libraryPath.isEmpty() || path.contains(QChar(0)))
        return false;
    const QString cleaned = QDir::cleanPath(path);
    return QFileInfo(path).isAbsolute() && cleaned.startsWith(m_libraryPath + QLatin1Char('/'));
}

bool VLPopulateLibraryOperation::markQueued(const QString& path)
{
    const std::lock_guard lock(m_queuedPathsMutex);
    if (m_queuedPaths.contains(path))
        return false;
    m_queuedPaths.insert(path);
    return true;
}

void VLPopulateLibraryOperation::addUnit()
{
    m_completedUnits.fetch_add(1, std::memory_order_relaxed);
    if (m_totalPhotos > 0)
        incrementPercentCompleteBy(float(1.0 / double(m_totalPhotos)));
}

void VLPopulateLibraryOperation::queueCreation(std::function<void()> block)
{
    m_operationQueue->addOperationWithBlock(std::move(block));
}

// ---- placeholders

QString VLPopulateLibraryOperation::placeholderPathForFileExtension(const QString& extension)
{
    vlpopulatelibraryoperation::PlaceholderTable& table = vlpopulatelibraryoperation::placeholderTable();
    QString path;
    {
        const std::lock_guard lock(table.mutex);
        if (!table.loaded) {
            table.entries = platform::UserDefaults::standardUserDefaults()->dictionaryForKey(vlpopulatelibraryoperation::PlaceholdersKey);
            table.loaded = true;
        }
        const auto found = table.entries.find(extension);
        if (found != table.entries.end())
            path = found->second.toString();
    }
    if (!path.isEmpty() && fileManager().fileManager().fileExistsAtPath(path))
        return path;
    // One question at a time in the process, so one answer serves everyone.
    static std::mutex askingMutex;
    const std::lock_guard asking(askingMutex);
    {
        const std::lock_guard lock(table.mutex);
        const auto found = table.entries.find(extension);
        path = found != table.entries.end() ? found->second.toString() : QString();
    }
    if (!path.isEmpty() && fileManager().fileManager().fileExistsAtPath(path))
        return path;
    const QString chosen = vlpopulatelibraryoperation::runPanel(QStringLiteral("Select a placeholder for type \"%1\"").arg(extension),
                                    extension.isEmpty() ? QStringList() : QStringList{extension});
    if (chosen.isEmpty())
        return QString();
    platform::ValueDictionary entries;
    {
        const std::lock_guard lock(table.mutex);
        table.entries[extension] = platform::Value(chosen);
        entries = table.entries;
    }
    platform::UserDefaults::standardUserDefaults()->setObject(platform::Value(entries), vlpopulatelibraryoperation::PlaceholdersKey);
    return chosen;
}

void VLPopulateLibraryOperation::copyPlaceholderPhotoToPath(const QString& path)
{
    const QString extension = vlpopulatelibraryoperation::extensionOf(path);
    QString placeholder;
    {
        const std::lock_guard lock(m_placeholderPathsMutex);
        const auto found = m_placeholderPaths.find(extension);
        if (found != m_placeholderPaths.end())
            placeholder = found->second.toString();
        if (placeholder.isEmpty()) {
            // Held while asking: one question per extension and task.
            placeholder = vlpopulatelibraryoperation::runPanel(QStringLiteral("Select a file with extension .%1").arg(extension), {extension});
            if (!placeholder.isEmpty()) {
                m_placeholderPaths[extension] = platform::Value(placeholder);
                platform::UserDefaults::standardUserDefaults()->setObject(platform::Value(m_placeholderPaths),
                                                                          vlpopulatelibraryoperation::PlaceholderPathsKey);
            }
        }
    }
    if (placeholder.isEmpty())
        return;
    platform::ErrorPtr error;
    // A new file only: an existing one is never replaced.
    if (vlpopulatelibraryoperation::makeParentFolder(path, &error))
        error = duplicatePath(fileManager().fileManager(), placeholder, path);
    if (error)
        qCWarning(lcVLPopulateLibrary).noquote()
            << QStringLiteral("could not copy photo to path %1: %2").arg(path, error->localizedDescription());
}

// ---- generated files

QImage VLPopulateLibraryOperation::createBitmap(int width, int height, const QString& name, std::int64_t photoID)
{
    QImage bitmap(width, height, QImage::Format_Grayscale8);
    bitmap.fill(Qt::white);
    QPainter painter(&bitmap);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setFont(vlpopulatelibraryoperation::labelFont());
    painter.setPen(Qt::black);
    const QString label = QStringLiteral("%1 (%2)").arg(name).arg(photoID);
    const int textHeight = QFontMetrics(painter.font()).height();
    const QRect band(0, (height - textHeight) / 2, width, textHeight);
    painter.drawText(band, Qt::AlignHCenter | Qt::AlignVCenter | Qt::TextSingleLine, label);
    painter.end();
    return bitmap;
}

void VLPopulateLibraryOperation::writePhotoWithBitmap(const QImage& bitmap, const QString& path)
{
    platform::ErrorPtr error;
    if (!vlpopulatelibraryoperation::makeParentFolder(path, &error)) {
        qCWarning(lcVLPopulateLibrary).noquote() << QStringLiteral("creating file at %1 failed").arg(path);
        return;
    }
    QFile file(path);
    // NewOnly: whatever appeared at the path meanwhile stays as it is.
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
        qCWarning(lcVLPopulateLibrary).noquote() << QStringLiteral("Could not create destination for %1").arg(path);
        return;
    }
    QImageWriter writer(&file, vlpopulatelibraryoperation::extensionOf(path).toLatin1());
    writer.setQuality(20);
    if (!writer.canWrite() || !writer.write(bitmap)) {
        qCWarning(lcVLPopulateLibrary).noquote() << QStringLiteral("creating file at %1 failed").arg(path);
        file.remove();
    }
}

void VLPopulateLibraryOperation::writeMovieWithBitmap(const QImage& bitmap, const QString& path)
{
    platform::ErrorPtr error;
    QString reason;
    if (!vlpopulatelibraryoperation::makeParentFolder(path, &error))
        reason = error ? error->localizedDescription() : QString();
    else if (!platform::MovieWriter::writeStillMovie(path, bitmap, 3, &reason)) {
    } else
        return;
    qCWarning(lcVLPopulateLibrary).noquote() << QStringLiteral("Could not create movie at %1 (%2)").arg(path, reason);
}

void VLPopulateLibraryOperation::createImageAtPath(const QString& path, const QString& name, std::int64_t photoID,
                                                   std::uint32_t width, std::uint32_t height,
                                                   std::optional<platform::Date> modificationDate)
{
    if (isCancelled())
        return;
    if (!isInsideLibrary(path)) {
        logInfoString(QStringLiteral("Skipping path outside the library: %1").arg(path));
        return;
    }
    if (width == 0)
        width = 320;
    if (height == 0)
        height = 240;
    try {
        const QString type = vlpopulatelibraryoperation::typeForPath(path);
        const QString extension = vlpopulatelibraryoperation::extensionOf(path);
        namespace TI = platform::TypeIdentifier;
        if (TI::conformsTo(type, QLatin1String(TI::Image))) {
            if (TI::imageWriterTypeIdentifiers().contains(type, Qt::CaseInsensitive))
                writePhotoWithBitmap(createBitmap(int(width), int(height), name, photoID), path);
            else
                copyPlaceholderPhotoToPath(path);
        } else if (TI::conformsTo(type, QLatin1String(TI::Movie)) && platform::MovieWriter::canWriteExtension(extension)) {
            writeMovieWithBitmap(createBitmap(int(width), int(height), name, photoID), path);
        } else {
            const QString placeholder = placeholderPathForFileExtension(extension);
            if (!placeholder.isEmpty())
                (void)duplicatePathToPathWithOptions(fileManager().fileManager(), placeholder, path,
                                                     ZRCopyOptions::CreateParentFolder);
        }
        if (modificationDate)
            (void)fileManager().fileManager().setModificationDate(path, modificationDate, nullptr);
    } catch (const std::exception& exception) {
        qCWarning(lcVLPopulateLibrary).noquote()
            << QStringLiteral("exception thrown creating image for %1: %2").arg(path, QString::fromUtf8(exception.what()));
    }
}

// ---- choosing the paths

bool VLPopulateLibraryOperation::shouldPopulatePath(const QString& path)
{
    if (m_populateLibraryMode != 1)
        return true;
    if (!m_checksumDatabase)
        return false;
    QString relative = path;
    if (relative.startsWith(m_libraryPath))
        relative.remove(0, m_libraryPath.size());
    if (relative.startsWith(QLatin1Char('/')))
        relative.remove(0, 1);
    platform::ErrorPtr error;
    return m_checksumDatabase->checksumRecordForFilePath(relative, &error) != nullptr;
}

void VLPopulateLibraryOperation::createImagesForPhoto(VLPhoto& photo)
{
    auto& manager = fileManager().fileManager();
    const auto candidate = [&manager](VLImageFile* file) {
        return file && !file->isAliasValue() && (file->path().isEmpty() || !manager.fileExistsAtPath(file->path()));
    };
    const auto queue = [&](VLImageFile* file, bool addsUnit) {
        const QString path = file->path();
        if (path.isEmpty() || !isInsideLibrary(path) || !shouldPopulatePath(path)) {
            logInfoString(QStringLiteral("Skipping image at %1").arg(path));
            return false;
        }
        // Photos sharing a file (versions of one master) make it once.
        if (!markQueued(path)) {
            if (addsUnit)
                addUnit();
            return true;
        }
        const QString name = photo.name();
        const std::int64_t photoID = photo.idValue();
        const std::uint32_t width = std::uint32_t(std::max(0, file->widthValue()));
        const std::uint32_t height = std::uint32_t(std::max(0, file->heightValue()));
        logInfoString(QStringLiteral("Creating image at %1 (%2, %3, {%4, %5})")
                          .arg(path, name, QString::number(photoID), QString::number(width), QString::number(height)));
        const std::weak_ptr<VLPopulateLibraryOperation> weakSelf =
            std::static_pointer_cast<VLPopulateLibraryOperation>(shared_from_this());
        queueCreation([weakSelf, path, name, photoID, width, height, addsUnit] {
            if (const auto self = weakSelf.lock()) {
                self->createImageAtPath(path, name, photoID, width, height);
                if (addsUnit)
                    self->addUnit();
            }
        });
        return true;
    };

    VLImageFile* original = photo.originalImage();
    bool originalQueued = false;
    if (candidate(original))
        originalQueued = queue(original, true);
    VLImageFile* current = photo.image();
    const QString originalPath = original ? original->path() : QString();
    if (current && current->path() != originalPath && candidate(current)) {
        if (queue(current, !originalQueued))
            return;
    }
    if (!originalQueued)
        addUnit();
}

platform::ErrorPtr VLPopulateLibraryOperation::populateWithEnumerator(VLChecksumRecordEnumerator& records)
{
    auto& manager = fileManager().fileManager();
    const std::weak_ptr<VLPopulateLibraryOperation> weakSelf =
        std::static_pointer_cast<VLPopulateLibraryOperation>(shared_from_this());
    while (const auto record = records.nextObject()) {
        const std::uint32_t fileType = record->fileType();
        if (fileType == VLChecksumFileTypeRegular || fileType == VLChecksumFileTypeUnknown) {
            const QString key = record->filePath();
            const QString fullPath = m_libraryPath + QLatin1Char('/') + key;
            if (!platform::isSafeRelativePath(key) || !isInsideLibrary(fullPath)) {
                logInfoString(QStringLiteral("Skipping record that leads outside the library: %1").arg(key));
                addUnit();
            } else if (manager.fileExistsAtPath(fullPath)) {
                addUnit();
            } else {
                logInfoString(QStringLiteral("Creating image at %1").arg(fullPath));
                const std::optional<platform::Date> recordDate = record->modDate();
                const QString name = QFileInfo(key).completeBaseName();
                queueCreation([weakSelf, fullPath, name, recordDate] {
                    const auto self = weakSelf.lock();
                    if (!self)
                        return;
                    const bool matchDates =
                        platform::UserDefaults::standardUserDefaults()->boolForKey(vlpopulatelibraryoperation::MatchModDatesKey);
                    self->createImageAtPath(fullPath, name, 0, 1024, 768,
                                            matchDates ? recordDate : std::nullopt);
                    self->addUnit();
                });
            }
        }
        if (platform::ErrorPtr cancelled = checkForCancellation())
            return cancelled;
    }
    return nullptr;
}

platform::ErrorPtr VLPopulateLibraryOperation::iterateChecksumDatabase()
{
    for (const QString& root : {QStringLiteral("Masters"), QStringLiteral("Previews")}) {
        platform::ErrorPtr error;
        const auto records = m_checksumDatabase->recordEnumeratorRootedAtPath(root, &error);
        if (!records)
            return error;
        if (platform::ErrorPtr failure = populateWithEnumerator(*records))
            return failure;
    }
    return nullptr;
}

// ---- running

void VLPopulateLibraryOperation::cancel()
{
    m_operationQueue->cancelAllOperations();
    VLOperation::cancel();
}

platform::Value VLPopulateLibraryOperation::performOperationWithError(platform::ErrorPtr* error)
{
    platform::ErrorPtr failure;
    m_targetArchive = std::make_shared<VLArchive>(m_targetLibrary);
    failure = loadArchive(m_targetArchive, nullptr);
    if (!failure) {
        updateProgressMessage(QStringLiteral("Populating library…"));
        m_checksumDatabase = VLChecksumDatabase::create(m_libraryPath);
        // Read only: the task never changes the database. Only modes 1 and 2
        // ask it, so a library without one is no error in the others.
        platform::ErrorPtr openError =
            m_checksumDatabase ? m_checksumDatabase->openDatabaseForReading() : platform::ErrorPtr();
        if (openError && (m_populateLibraryMode == 1 || m_populateLibraryMode == 2))
            failure = openError;
        if (openError)
            m_checksumDatabase.reset();
    }
    if (!failure) {
        if (m_populateLibraryMode == 0 || m_populateLibraryMode == 1) {
            std::vector<VLPhoto*> photos = m_targetArchive->photos().value_or(std::vector<VLPhoto*>());
            std::sort(photos.begin(), photos.end(),
                      [](const VLPhoto* a, const VLPhoto* b) { return a->idValue() < b->idValue(); });
            m_totalPhotos += photos.size();
            for (VLPhoto* photo : photos) {
                createImagesForPhoto(*photo);
                if ((failure = checkForCancellation()))
                    break;
            }
        } else if (m_populateLibraryMode == 2 && m_checksumDatabase) {
            // The units are the records walked: those below the two folders.
            for (const QString& root : {QStringLiteral("Masters"), QStringLiteral("Previews")}) {
                platform::ErrorPtr countError;
                if (const auto records = m_checksumDatabase->recordEnumeratorRootedAtPath(root, &countError)) {
                    while (const auto record = records->nextObject()) {
                        if (record->fileType() == VLChecksumFileTypeRegular || record->fileType() == VLChecksumFileTypeUnknown)
                            ++m_totalPhotos;
                    }
                }
            }
            failure = iterateChecksumDatabase();
        }
    }
    // Every queued creation ends before the task does, cancelled or not.
    if (failure)
        m_operationQueue->cancelAllOperations();
    m_operationQueue->waitUntilAllOperationsAreFinished();
    if (m_checksumDatabase)
        m_checksumDatabase->closeDatabase();
    if (error)
        *error = failure;
    return platform::Value();
}
