#pragma once

// Object access to classic resource forks (ResourceFork.h for the format,
// FinderInfo.h for where a fork is kept): a resource file per path, its
// resources with their ID, type, name and data, and the data as a shared
// mutable buffer (CUHandleData) that outlives the file that gave it.
//
// - Files are shared per path: open() hands out the file already open for the
//   path while anyone holds it. The registry is guarded by a lock; a file
//   itself is used from one thread at a time.
// - An open file keeps its resources in memory; nothing reaches the disk
//   until updateResourceFile(), which writes the whole fork when something
//   changed. Closing (or letting go of) a file invalidates every resource it
//   handed out; their data stays readable.
// - The current-file stack (pushResFile/popResFile) is per thread.

#include "Platform/Foundation/FourCharCode.h"

#include <QtCore/QByteArray>
#include <QtCore/QString>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

class CUResourceFile;

// The bytes of a resource, shared between the file's copy and its holders.
class CUHandleData
{
public:
    explicit CUHandleData(QByteArray bytes = QByteArray()) : m_bytes(std::move(bytes)) {}
    const QByteArray& bytes() const { return m_bytes; }
    char* mutableBytes() { return m_bytes.data(); }
    qsizetype length() const { return m_bytes.size(); }
    void setLength(qsizetype length) { m_bytes.resize(length, '\0'); }
    void setBytes(const QByteArray& bytes) { m_bytes = bytes; }

private:
    QByteArray m_bytes;
};

class CUResourceKey
{
public:
    CUResourceKey(std::int16_t resourceID, platform::FourCharCode type) : m_id(resourceID), m_type(type) {}
    static CUResourceKey keyWithID(std::int16_t resourceID, platform::FourCharCode type) { return {resourceID, type}; }
    std::int16_t resourceID() const { return m_id; }
    platform::FourCharCode resourceType() const { return m_type; }
    std::size_t hash() const { return std::size_t(m_type ^ std::uint32_t(std::int32_t(m_id))); }
    bool operator==(const CUResourceKey& other) const { return m_id == other.m_id && m_type == other.m_type; }
    bool operator<(const CUResourceKey& other) const
    {
        return m_type != other.m_type ? m_type < other.m_type : m_id < other.m_id;
    }

private:
    std::int16_t m_id;
    platform::FourCharCode m_type;
};

class CUResource
{
public:
    ~CUResource();

    std::int16_t resourceID() const { return m_id; }
    platform::FourCharCode resourceType() const { return m_type; }
    const QString& resourceName() const { return m_name; }
    const std::shared_ptr<CUHandleData>& resourceData() const { return m_data; }
    std::shared_ptr<CUResourceFile> resourceFile() const { return m_file.lock(); }
    bool isValid() const { return m_valid; }

    // Changes the ID in the file, keeping the name; false when invalid or
    // when the file already has a resource of this type with that ID.
    bool setResourceID(std::int16_t resourceID);
    // Raises NSInvalidArgumentException for a name of 256 characters or more.
    void setResourceName(const QString& name);
    bool resourceChanged() const;
    void markResourceChanged();
    // Drops the current data and reads the resource again from the disk.
    bool revertResource();
    // Invalid: the resource lets go of its file; its data stays readable.
    void setValid(bool valid);

private:
    friend class CUResourceFile;
    CUResource() = default;

    std::weak_ptr<CUResourceFile> m_file;
    std::shared_ptr<CUHandleData> m_data;
    std::int16_t m_id = 0;
    platform::FourCharCode m_type = 0;
    QString m_name;
    bool m_valid = false;
    bool m_cached = false;
};

class CUResourceFile : public std::enable_shared_from_this<CUResourceFile>
{
public:
    // The file for the path: the one already open for it when there is one
    // (the flags then do nothing); otherwise, with create, the file (and an
    // empty fork) is made when missing; with open, the fork is opened. Null
    // when no item is at the path (and none could be made).
    static std::shared_ptr<CUResourceFile> open(const QString& path, bool create, bool open);
    ~CUResourceFile();

    // The per-thread current file: push makes `file` current, pop restores.
    static void pushResFile(std::int16_t referenceNumber);
    static void popResFile();
    static std::int16_t currentResFile();
    static CUResourceKey keyForResID(std::int16_t resourceID, platform::FourCharCode type)
    {
        return CUResourceKey::keyWithID(resourceID, type);
    }

    const QString& path() const { return m_path; }
    bool isOpen() const { return m_open; }
    std::int16_t refNum() const { return m_refNum; }

    // Opens the resource fork (in either of its stores) or the data fork as
    // a resource file; a malformed fork does not open. Returns isOpen().
    bool openResFile();
    bool openResFileWithDataFork();
    void closeResFile();
    // Writes the fork when something changed; false when it cannot be written.
    bool updateResourceFile();

    int numTypes() const;
    // Counted from 1; 0 when not open or out of range.
    platform::FourCharCode typeAtIndex(int index) const;
    int numResourcesOfType(platform::FourCharCode type) const;
    std::shared_ptr<CUResource> resourceForID(std::int16_t resourceID, platform::FourCharCode type);
    // Counted from 0; a cached object when there is one, else a new uncached one.
    std::shared_ptr<CUResource> resourceAtIndex(int index, platform::FourCharCode type);
    std::shared_ptr<CUResource> createResourceOfType(platform::FourCharCode type, const QString& name,
                                                     const QByteArray& data);
    // Raises NSInvalidArgumentException for a name of 256 characters or more;
    // null when not open or when the type already has the ID.
    std::shared_ptr<CUResource> createResourceWithID(std::int16_t resourceID, platform::FourCharCode type,
                                                     const QString& name, const QByteArray& data);
    void releaseResource(const CUResource& resource);

private:
    friend class CUResource;
    struct Entry {
        CUResourceKey key;
        QByteArray name;  // Pascal-string bytes
        bool named = false;
        std::uint8_t attributes = 0;
        std::shared_ptr<CUHandleData> handle;
        bool changed = false;
    };

    explicit CUResourceFile(QString path);
    bool openFork(bool dataFork);
    Entry* entry(const CUResourceKey& key);
    std::shared_ptr<CUResource> makeResource(Entry& entry);
    std::optional<QByteArray> readForkBytes() const;

    QString m_path;
    bool m_open = false;
    bool m_dataFork = false;
    bool m_mapChanged = false;
    std::int16_t m_refNum = -1;
    std::uint16_t m_forkAttributes = 0;
    std::vector<Entry> m_entries;
    std::map<CUResourceKey, std::weak_ptr<CUResource>> m_cache;
    std::vector<std::weak_ptr<CUResource>> m_handedOut;
};
