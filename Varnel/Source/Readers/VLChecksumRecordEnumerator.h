#pragma once

// A pre-order walk over the records of a checksum database below one folder:
// each folder record is followed by all records below it, each level in key
// order, before its next sibling. Without a root, every record once in key
// order, without descent. Records carry their key as filePath.
//
// A folder's children are the keys that begin with exactly the folder's key
// and "/" and hold no further "/" (a range on the key index: no case folding,
// no wildcards). Records whose key could lead outside the library are skipped
// with a log line (see VLChecksumDatabaseKeyIsSafe). A failed step ends the
// walk with the log line "Error occurred in VLChecksumRecordEnumerator: %@".

#include "Platform/Foundation/Error.h"

#include <QtCore/QString>

#include <memory>

class VLChecksumDatabase;
class VLChecksumRecord;

namespace platform {
class SqliteResultSet;
}

class VLChecksumRecordEnumerator
{
public:
    // Runs the root's query; throws nothing, reports the query's error through
    // create().
    static std::shared_ptr<VLChecksumRecordEnumerator> create(std::shared_ptr<VLChecksumDatabase> database,
                                                              const QString& rootPath, platform::ErrorPtr* error);
    ~VLChecksumRecordEnumerator();

    const std::shared_ptr<VLChecksumDatabase>& checksumDatabase() const { return m_checksumDatabase; }
    const QString& rootPath() const { return m_rootPath; }
    const std::shared_ptr<VLChecksumRecord>& currentRecord() const { return m_currentRecord; }

    // The next record, or null when the walk is over.
    std::shared_ptr<VLChecksumRecord> nextObject();

private:
    VLChecksumRecordEnumerator(std::shared_ptr<VLChecksumDatabase> database, QString rootPath);

    std::shared_ptr<VLChecksumRecord> nextOwnRecord();

    std::shared_ptr<VLChecksumDatabase> m_checksumDatabase;
    std::unique_ptr<platform::SqliteResultSet> m_recordResultSet;
    QString m_rootPath;
    std::shared_ptr<VLChecksumRecord> m_currentRecord;
    std::shared_ptr<VLChecksumRecordEnumerator> m_subEnumerator;
};
