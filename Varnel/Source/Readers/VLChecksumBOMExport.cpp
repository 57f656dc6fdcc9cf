#include "Varnel/Source/Readers/VLChecksumBOMExport.h"

#include "Varnel/Source/Readers/VLChecksumDatabase.h"
#include "Varnel/Source/Readers/VLChecksumRecord.h"
#include "Varnel/Source/Readers/VLChecksumRecordEnumerator.h"

#include "ZRFoundation/ZRErrorAdditions.h"
#include "ZRFoundation/ZRFileManagerAdditions.h"

#include "Platform/Files/FileManager.h"
#include "Platform/Foundation/PathStrings.h"

#include <QtCore/QFileInfo>
#include <QtCore/QtEndian>

#include <vector>

namespace VLChecksumBOMExportSupport {
constexpr std::uint32_t Owner = 501;
} // namespace VLChecksumBOMExportSupport

platform::BomEntry VLBOMEntryForChecksumRecord(const VLChecksumRecord& record)
{
    platform::BomEntry entry;
    entry.path = QStringLiteral("./") + record.filePath();
    entry.user = VLChecksumBOMExportSupport::Owner;
    entry.group = VLChecksumBOMExportSupport::Owner;
    switch (record.fileType()) {
    case VLChecksumFileTypeSymbolicLink:
        entry.type = platform::BomEntryType::Link;
        entry.mode = 0120666;
        entry.linkTarget = QStringLiteral("/");
        break;
    case VLChecksumFileTypeDirectory:
        entry.type = platform::BomEntryType::Directory;
        entry.mode = 040707;
        break;
    case VLChecksumFileTypeRegular:
    case VLChecksumFileTypeUnknown:
        entry.type = platform::BomEntryType::File;
        entry.mode = 0100644;
        break;
    default:
        // Special files and codes beyond the table: a plain mode and no size.
        entry.type = platform::BomEntryType::Device;
        entry.mode = 0100644;
        break;
    }
    if (entry.type == platform::BomEntryType::File || entry.type == platform::BomEntryType::Link) {
        entry.size = record.fileSize().value_or(0);
        const QByteArray& digest = record.checksum();
        entry.checksum = digest.size() >= 4 ? qFromLittleEndian<std::int32_t>(digest.constData()) : 0;
    }
    return entry;
}

VLChecksumBOMExport::VLChecksumBOMExport(QString libraryPath, QString bomPath)
    : m_libraryPath(std::move(libraryPath))
    , m_bomPath(std::move(bomPath))
{
}

platform::ErrorPtr VLChecksumBOMExport::run()
{
    auto database = VLChecksumDatabase::create(m_libraryPath);
    if (!database)
        return errorWithDescription(QStringLiteral("The library %1 has no checksum database").arg(m_libraryPath));

    platform::ErrorPtr error;
    const QString folder = QFileInfo(m_bomPath).absolutePath();
    if (!currentThreadFileManager().createDirectoryAtPath(folder, true, &error))
        return error;
    if ((error = database->openDatabase())) {
        database->closeDatabase();
        return error;
    }

    std::vector<platform::BomEntry> entries;
    platform::BomEntry root;
    root.path = QStringLiteral(".");
    root.type = platform::BomEntryType::Directory;
    root.mode = 040707;
    root.user = VLChecksumBOMExportSupport::Owner;
    root.group = VLChecksumBOMExportSupport::Owner;
    entries.push_back(root);

    const std::uint64_t count = database->checksumRecordCount();
    entries.reserve(std::size_t(count) + 1);
    auto enumerator = database->recordEnumeratorRootedAtPath(QString(), &error);
    if (enumerator) {
        std::uint64_t index = 0;
        while (auto record = enumerator->nextObject()) {
            if (m_cancellationCheck && (error = m_cancellationCheck()))
                break;
            if (m_progress)
                m_progress(record->filePath(), index++, count);
            entries.push_back(VLBOMEntryForChecksumRecord(*record));
        }
    }
    database->closeDatabase();
    // A file of the root alone would claim an empty library: write nothing.
    if (error)
        return error;
    if (!platform::writeBillOfMaterials(m_bomPath, entries, &error))
        return error;
    return nullptr;
}
