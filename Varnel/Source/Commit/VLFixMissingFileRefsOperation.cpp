#include "Varnel/Source/Commit/VLFixMissingFileRefsOperation.h"

#include "Varnel/Source/Catalogue/VLFileManager.h"
#include "Varnel/Source/Catalogue/VLLibrary.h"
#include "Varnel/Source/Commit/VLLibraryWriteLock.h"

#include "ZRFoundation/ZRLocalizedString.h"
#include "ZRFoundation/ZRLogManager.h"
#include "ZRFoundation/ZRSqliteAdditions.h"
#include "ZRFoundation/ZRSqliteDatabase.h"
#include "ZRFoundation/ZRToggleLogWriter.h"

#include "Platform/Files/TypeIdentifier.h"
#include "Platform/Foundation/FourCharCode.h"
#include "Platform/Foundation/MainQueue.h"
#include "Platform/Foundation/SqliteDatabase.h"
#include "Platform/Foundation/SqliteResultSet.h"

#include <QtCore/QFileInfo>

#include <utility>
#include <vector>

namespace vlfixmissingfilerefsoperation {

const QString MasterQuery = QStringLiteral(
    "SELECT RKMaster.modelId, RKMaster.name, RKMaster.originalFileName, RKMaster.imagePath, RKImportGroup.importYear, "
    "RKImportGroup.importMonth, RKImportGroup.importDay, RKImportGroup.importTime, RKFolder.name AS eventName FROM "
    "RKMaster INNER JOIN RKImportGroup ON RKMaster.importGroupUuid=RKImportGroup.uuid INNER JOIN RKFolder ON "
    "RKMaster.projectUuid=RKFolder.uuid WHERE RKMaster.imagePath IS NULL");
const QString MasterUpdate =
    QStringLiteral("UPDATE RKMaster SET imagePath=?, fileName=?, originalFileName=?, imageFormat=? WHERE modelId=?");

// A name that, joined below a folder with "/", stays one entry of that folder.
bool isUsablePathComponent(const QString& component)
{
    return !component.isEmpty() && component != QLatin1String(".") && component != QLatin1String("..")
        && !component.contains(QLatin1Char('/')) && !component.contains(QChar(u'\0'));
}

// The first component that is not usable; none when all are.
std::optional<QString> unusableComponent(const QStringList& components)
{
    for (const QString& component : components) {
        if (!isUsablePathComponent(component))
            return component;
    }
    return std::nullopt;
}

// The four-character file type for the file name's extension; none when the
// extension names no type that has one.
std::optional<std::uint32_t> typeCodeForFilename(const QString& filename)
{
    const QString extension = QFileInfo(filename).suffix();
    if (extension.isEmpty())
        return std::nullopt;
    const QString type =
        platform::TypeIdentifier::preferredIdentifierForTag(platform::TypeTagClass::FilenameExtension, extension);
    const QString tag = platform::TypeIdentifier::preferredTagWithClass(type, platform::TypeTagClass::OSType);
    if (tag.isEmpty())
        return std::nullopt;
    const auto code = platform::FourCharCode::fromString(tag);
    if (!code)
        return std::nullopt;
    return code->value();
}

// Switches the desktop debug log on for its lifetime, then back to what it was.
class DebugLogScope
{
public:
    DebugLogScope()
        : m_writer(ZRLogManager::defaultManager()->debugLogWriter())
        , m_wasOn(m_writer && m_writer->writingEnabled())
    {
        if (m_writer)
            m_writer->setWritingEnabled(true);
    }
    ~DebugLogScope()
    {
        if (m_writer && !m_wasOn)
            m_writer->setWritingEnabled(false);
    }
    DebugLogScope(const DebugLogScope&) = delete;
    DebugLogScope& operator=(const DebugLogScope&) = delete;

private:
    std::shared_ptr<ZRToggleLogWriter> m_writer;
    bool m_wasOn;
};

} // namespace vlfixmissingfilerefsoperation

struct VLFixMissingFileRefsOperation::MasterRow
{
    platform::Value modelId;
    QString name;
    QString originalFileName;
    QString importYear, importMonth, importDay, importTime;
    QString eventName;
};

const platform::Class& VLFixMissingFileRefsOperation::staticClass()
{
    static const platform::Class cls(
        platform::ClassBuilder<VLFixMissingFileRefsOperation>(QStringLiteral("VLFixMissingFileRefsOperation")));
    return cls;
}
PLATFORM_REGISTER_CLASS(VLFixMissingFileRefsOperation);

VLFixMissingFileRefsOperation::VLFixMissingFileRefsOperation(std::shared_ptr<VLLibrary> library)
    : m_library(std::move(library))
    , m_libraryDatabase(
          std::make_shared<ZRSqliteDatabase>(m_library ? m_library->currentIPhoto9LibraryDatabasePath() : QString()))
{
}

VLFixMissingFileRefsOperation::~VLFixMissingFileRefsOperation() = default;

platform::Value VLFixMissingFileRefsOperation::performOperationWithError(platform::ErrorPtr* error)
{
    m_libraryDatabase->setLogger(logger());
    const vlfixmissingfilerefsoperation::DebugLogScope debugLog;

    platform::ErrorPtr failure = quitIPhotoAndWait();
    if (!failure) {
        std::unique_ptr<VLLibraryWriteLock> lock;
        if (m_library)
            lock = VLLibraryWriteLock::lockLibrary(*m_library, &failure);
        if (!failure && m_libraryDatabase->open(platform::SqliteDatabase::OpenMode::ReadWrite, &failure)) {
            failure = repairRecords();
            m_libraryDatabase->close();
        }
    }

    if (const std::shared_ptr<VLLibrary> library = m_library)
        platform::MainQueue::async([library] { library->loadDisplayArchiveIgnoringCache(); });
    platform::setError(error, failure);
    return {};
}

platform::ErrorPtr VLFixMissingFileRefsOperation::repairRecords()
{
    // All rows are read before the first update: the query reads the table
    // the updates change.
    std::vector<MasterRow> rows;
    platform::ErrorPtr readError =
        executeQuery(*m_libraryDatabase, vlfixmissingfilerefsoperation::MasterQuery, {},
                     [&](platform::SqliteResultSet& results) -> platform::ErrorPtr {
                         platform::ErrorPtr error;
                         while (results.next(&error)) {
                             MasterRow row;
                             row.modelId = results.value(0);
                             row.name = results.string(1);
                             row.originalFileName = results.string(2);
                             row.importYear = results.string(4);
                             row.importMonth = results.string(5);
                             row.importDay = results.string(6);
                             row.importTime = results.string(7);
                             row.eventName = results.string(8);
                             rows.push_back(std::move(row));
                         }
                         return error;
                     });
    // Rows read before a reading error are still repaired.
    for (const MasterRow& row : rows) {
        if (platform::ErrorPtr cancelled = checkForCancellation())
            return cancelled;
        repairRecord(row);
    }
    return readError;
}

void VLFixMissingFileRefsOperation::repairRecord(const MasterRow& row)
{
    using vlfixmissingfilerefsoperation::unusableComponent;
    updateProgressMessage(ZRLocalizedStringWithDefaultValue(QStringLiteral("VLFixMissingFileRefsOperation.progress.tryingToFix"),
                                                            QStringLiteral("Trying to fix %@…"), row.name));
    const QString filename = row.originalFileName.isNull() ? row.name : row.originalFileName;
    const QString stamp = platform::format("%@%@%@-%@", row.importYear, row.importMonth, row.importDay, row.importTime);
    const QString datedFolder = platform::format("%@/%@/%@/%@", row.importYear, row.importMonth, row.importDay, stamp);
    const QString eventFolder = platform::format("%@/%@", row.importYear, row.eventName);
    const int masterId = static_cast<int>(row.modelId.toInt64());

    const auto usable = [&](const QString& folder, const QStringList& components) {
        if (const auto bad = unusableComponent(components)) {
            logErrorString(platform::format("Not looking for movie ID %d in %@: the path component “%@” is not a name",
                                            masterId, folder, *bad));
            return false;
        }
        return true;
    };
    if (usable(datedFolder, {row.importYear, row.importMonth, row.importDay, row.importTime, filename})
        && attemptFixForMasterId(row.modelId, datedFolder, filename))
        return;
    if (usable(eventFolder, {row.importYear, row.eventName, filename}))
        (void)attemptFixForMasterId(row.modelId, eventFolder, filename);
}

bool VLFixMissingFileRefsOperation::attemptFixForMasterId(const platform::Value& masterId,
                                                          const QString& relativeFolderPath,
                                                          const QString& movieFilename)
{
    using namespace vlfixmissingfilerefsoperation;
    const int masterIdNumber = static_cast<int>(masterId.toInt64());
    // Whoever calls: the path must stay below Masters.
    QStringList components = relativeFolderPath.split(QLatin1Char('/'));
    components.append(movieFilename);
    if (const auto bad = unusableComponent(components)) {
        logErrorString(platform::format("Not looking for movie ID %d in %@: the path component “%@” is not a name",
                                        masterIdNumber, relativeFolderPath, *bad));
        return false;
    }
    const QString masters = m_library->mastersDirectoryPath();
    QString relativePath = relativeFolderPath + QLatin1Char('/') + movieFilename;
    const QString fullPath = masters + QLatin1Char('/') + relativePath;
    logInfoFormat(QStringLiteral("Attempting fix for movie ID %d in %@ with filename %@"), masterIdNumber,
                  relativeFolderPath, movieFilename);

    VLFileManager& files = VLFileManager::currentThreadFileManager();
    const QString onDisk = files.fileExistsAtPath(fullPath) ? files.resolvedPath(fullPath) : QString();
    if (onDisk.isEmpty() || QFileInfo(onDisk).isDir()) {
        logInfoFormat(QStringLiteral("No file found at path %@"), fullPath);
        return false;
    }
    // The names as they are on disk, which may differ in case or
    // normalisation from the database's.
    QString filename = movieFilename;
    if (onDisk.startsWith(masters + QLatin1Char('/'))) {
        relativePath = onDisk.mid(masters.size() + 1);
        filename = QFileInfo(onDisk).fileName();
    }

    const auto typeCode = typeCodeForFilename(filename);
    if (!typeCode) {
        logErrorString(platform::format("No file type is known for “%@”; movie ID %d is not linked to it", filename,
                                        masterIdNumber));
        return false;
    }

    platform::ErrorPtr error;
    const bool updated = executeUpdateAndReturnErrorStatementArgs(*m_libraryDatabase, &error, MasterUpdate,
                                                                  relativePath, filename, filename, *typeCode, masterId);
    if (!updated) {
        (void)logError(error);
        return false;
    }
    logInfoString(QStringLiteral("Update successful"));
    return true;
}
