#include "EventGlue/CUResourceFile.h"

#include "EventGlue/CUAdditions.h"
#include "Platform/Files/FinderInfo.h"
#include "Platform/Files/ResourceFork.h"
#include "Platform/Foundation/Exception.h"

#include <QtCore/QFile>
#include <QtCore/QFileInfo>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>

namespace {

std::mutex resourceFileRegistryMutex;
std::map<QString, std::weak_ptr<CUResourceFile>>& resourceFileRegistry()
{
    static std::map<QString, std::weak_ptr<CUResourceFile>> registry;
    return registry;
}
std::atomic<std::int16_t> nextResourceFileNumber{1};
thread_local std::vector<std::int16_t> resourceFileStack;
thread_local std::int16_t currentResourceFileNumber = 0;

void checkResourceNameLength(const QString& name)
{
    if (name.size() > 255)
        platform::Exception::raise(platform::Exception::InvalidArgument,
                                   QStringLiteral("The resource name \"%1\" is more than the maximum of 255 characters")
                                       .arg(name));
}

QByteArray resourceNameBytes(const QString& name)
{
    unsigned char buffer[256];
    getPString(name, buffer);
    return QByteArray(reinterpret_cast<const char*>(buffer + 1), buffer[0]);
}

QString resourceNameString(const QByteArray& bytes)
{
    unsigned char buffer[256];
    buffer[0] = static_cast<unsigned char>(bytes.size());
    std::memcpy(buffer + 1, bytes.constData(), std::size_t(bytes.size()));
    return stringWithPString(buffer);
}

// Makes `file` current for the scope.
class ResourceFileScope
{
public:
    explicit ResourceFileScope(std::int16_t number) { CUResourceFile::pushResFile(number); }
    ~ResourceFileScope() { CUResourceFile::popResFile(); }
    ResourceFileScope(const ResourceFileScope&) = delete;
    ResourceFileScope& operator=(const ResourceFileScope&) = delete;
};

} // namespace

// ---- CUResource

CUResource::~CUResource()
{
    if (m_cached)
        if (auto file = m_file.lock())
            file->releaseResource(*this);
}

bool CUResource::setResourceID(std::int16_t resourceID)
{
    auto file = m_file.lock();
    if (!m_valid || !file)
        return false;
    if (resourceID == m_id)
        return true;
    if (file->entry({resourceID, m_type}))
        return false;
    CUResourceFile::Entry* entry = file->entry({m_id, m_type});
    if (!entry)
        return false;
    file->m_cache.erase({m_id, m_type});
    entry->key = {resourceID, m_type};
    file->m_mapChanged = true;
    m_id = resourceID;
    if (m_cached)
        file->m_cache[{m_id, m_type}] = std::weak_ptr<CUResource>();  // re-entered by the file below
    m_cached = false;
    return true;
}

void CUResource::setResourceName(const QString& name)
{
    checkResourceNameLength(name);
    auto file = m_file.lock();
    if (!m_valid || !file)
        return;
    if (CUResourceFile::Entry* entry = file->entry({m_id, m_type})) {
        entry->name = resourceNameBytes(name);
        entry->named = true;
        file->m_mapChanged = true;
    }
    m_name = name;
}

bool CUResource::resourceChanged() const
{
    auto file = m_file.lock();
    if (!m_valid || !file)
        return false;
    const CUResourceFile::Entry* entry = file->entry({m_id, m_type});
    return entry && entry->changed;
}

void CUResource::markResourceChanged()
{
    auto file = m_file.lock();
    if (!m_valid || !file)
        return;
    if (CUResourceFile::Entry* entry = file->entry({m_id, m_type}))
        entry->changed = true;
}

bool CUResource::revertResource()
{
    auto file = m_file.lock();
    if (!file || !file->isOpen())
        return false;
    ResourceFileScope scope(file->refNum());
    const auto bytes = file->readForkBytes();
    const auto fork = bytes ? platform::resourcefork::parse(*bytes) : std::nullopt;
    const auto* stored = fork ? fork->find(m_type, m_id) : nullptr;
    if (!stored)
        return false;
    auto handle = std::make_shared<CUHandleData>(stored->data);
    if (CUResourceFile::Entry* entry = file->entry({m_id, m_type})) {
        entry->handle = handle;
        entry->name = stored->name.value_or(QByteArray());
        entry->named = stored->name.has_value();
        entry->changed = false;
    }
    m_data = handle;
    m_name = resourceNameString(stored->name.value_or(QByteArray()));
    m_valid = true;
    return true;
}

void CUResource::setValid(bool valid)
{
    if (valid == m_valid)
        return;
    m_valid = valid;
    if (!valid) {
        // The data is ours now; the file is no longer.
        if (m_cached)
            if (auto file = m_file.lock())
                file->m_cache.erase({m_id, m_type});
        m_cached = false;
        m_file.reset();
    }
}

// ---- CUResourceFile

void CUResourceFile::pushResFile(std::int16_t referenceNumber)
{
    resourceFileStack.push_back(currentResourceFileNumber);
    currentResourceFileNumber = referenceNumber;
}

void CUResourceFile::popResFile()
{
    if (resourceFileStack.empty())
        return;
    currentResourceFileNumber = resourceFileStack.back();
    resourceFileStack.pop_back();
}

std::int16_t CUResourceFile::currentResFile()
{
    return currentResourceFileNumber;
}

CUResourceFile::CUResourceFile(QString path) : m_path(std::move(path)) {}

CUResourceFile::~CUResourceFile()
{
    closeResFile();
    std::lock_guard lock(resourceFileRegistryMutex);
    auto& registry = resourceFileRegistry();
    const auto found = registry.find(m_path);
    if (found != registry.end() && found->second.expired())
        registry.erase(found);
}

std::shared_ptr<CUResourceFile> CUResourceFile::open(const QString& path, bool create, bool openFork)
{
    const auto registered = [&path] {
        auto& registry = resourceFileRegistry();
        const auto found = registry.find(path);
        return found == registry.end() ? std::shared_ptr<CUResourceFile>() : found->second.lock();
    };
    {
        std::lock_guard lock(resourceFileRegistryMutex);
        if (auto existing = registered())
            return existing;
    }
    // Made, read and parsed without the lock: a large or malformed fork holds
    // up no one else.
    QFileInfo info(path);
    if (!info.exists() && !info.isSymLink() && create) {
        QFile file(path);
        (void)file.open(QIODevice::WriteOnly | QIODevice::NewOnly);  // another thread may have made it
    }
    if (!QFileInfo::exists(path) && !QFileInfo(path).isSymLink())
        return nullptr;
    std::shared_ptr<CUResourceFile> file(new CUResourceFile(path));
    if (create) {
        // An empty fork where there is none; an existing one stays as it is.
        platform::ErrorPtr error;
        if (!platform::resourceForkSize(path, &error) && error && error->code() == ENODATA)
            (void)platform::setResourceFork(path, *platform::resourcefork::serialize({}), nullptr);
    }
    if (openFork)
        file->openResFile();
    std::shared_ptr<CUResourceFile> existing;
    {
        std::lock_guard lock(resourceFileRegistryMutex);
        existing = registered();
        if (!existing)
            resourceFileRegistry()[path] = file;
    }
    // Another thread opened the path meanwhile: its file is the one; ours
    // goes (outside the lock, which its destructor takes).
    return existing ? existing : file;
}

std::optional<QByteArray> CUResourceFile::readForkBytes() const
{
    if (m_dataFork) {
        QFile file(m_path);
        if (!file.open(QIODevice::ReadOnly))
            return std::nullopt;
        return file.readAll();
    }
    platform::ErrorPtr error;
    if (auto fork = platform::resourceFork(m_path, &error))
        return fork;
    if (error && error->code() == ENODATA)
        return QByteArray();
    return std::nullopt;
}

bool CUResourceFile::openFork(bool dataFork)
{
    if (m_open)
        return true;
    m_dataFork = dataFork;
    const auto bytes = readForkBytes();
    const auto fork = bytes ? platform::resourcefork::parse(*bytes) : std::nullopt;
    if (!fork)
        return false;
    m_entries.clear();
    m_forkAttributes = fork->attributes;
    for (const auto& resource : fork->resources)
        m_entries.push_back({{resource.id, resource.type}, resource.name.value_or(QByteArray()),
                             resource.name.has_value(), resource.attributes,
                             std::make_shared<CUHandleData>(resource.data), false});
    m_mapChanged = false;
    std::int16_t number = nextResourceFileNumber.fetch_add(1);
    if (number <= 0) {  // wrapped: start again above the system's numbers
        nextResourceFileNumber = 2;
        number = 1;
    }
    m_refNum = number;
    m_open = true;
    return true;
}

bool CUResourceFile::openResFile()
{
    return openFork(false);
}

bool CUResourceFile::openResFileWithDataFork()
{
    return openFork(true);
}

void CUResourceFile::closeResFile()
{
    if (!m_open)
        return;
    const auto handedOut = std::move(m_handedOut);
    for (const auto& weak : handedOut)
        if (auto resource = weak.lock())
            resource->setValid(false);
    m_cache.clear();
    m_entries.clear();
    m_open = false;
    m_refNum = -1;
}

bool CUResourceFile::updateResourceFile()
{
    if (!m_open)
        return false;
    bool changed = m_mapChanged;
    for (const Entry& entry : m_entries)
        changed = changed || entry.changed;
    if (!changed)
        return true;
    ResourceFileScope scope(m_refNum);
    platform::resourcefork::Fork fork;
    fork.attributes = m_forkAttributes;
    for (const Entry& entry : m_entries)
        fork.resources.push_back({entry.key.resourceType(), entry.key.resourceID(),
                                  entry.named ? std::optional<QByteArray>(entry.name) : std::nullopt,
                                  std::uint8_t(entry.attributes & ~0x02), entry.handle->bytes()});
    const auto bytes = platform::resourcefork::serialize(fork);
    if (!bytes)
        return false;
    bool written;
    if (m_dataFork) {
        QFile file(m_path);
        written = file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(*bytes) == bytes->size();
    } else {
        written = platform::setResourceFork(m_path, *bytes, nullptr);
    }
    if (!written)
        return false;
    for (Entry& entry : m_entries)
        entry.changed = false;
    m_mapChanged = false;
    return true;
}

CUResourceFile::Entry* CUResourceFile::entry(const CUResourceKey& key)
{
    for (Entry& candidate : m_entries)
        if (candidate.key == key)
            return &candidate;
    return nullptr;
}

int CUResourceFile::numTypes() const
{
    if (!m_open)
        return 0;
    std::vector<platform::FourCharCode> types;
    for (const Entry& entry : m_entries)
        if (std::find(types.begin(), types.end(), entry.key.resourceType()) == types.end())
            types.push_back(entry.key.resourceType());
    return int(types.size());
}

platform::FourCharCode CUResourceFile::typeAtIndex(int index) const
{
    if (!m_open || index < 1)
        return 0;
    std::vector<platform::FourCharCode> types;
    for (const Entry& entry : m_entries)
        if (std::find(types.begin(), types.end(), entry.key.resourceType()) == types.end())
            types.push_back(entry.key.resourceType());
    return std::size_t(index) <= types.size() ? types[std::size_t(index - 1)] : platform::FourCharCode();
}

int CUResourceFile::numResourcesOfType(platform::FourCharCode type) const
{
    if (!m_open)
        return 0;
    return int(std::count_if(m_entries.begin(), m_entries.end(),
                             [&](const Entry& entry) { return entry.key.resourceType() == type; }));
}

std::shared_ptr<CUResource> CUResourceFile::makeResource(Entry& entry)
{
    std::shared_ptr<CUResource> resource(new CUResource());
    resource->m_file = weak_from_this();
    resource->m_data = entry.handle;
    resource->m_id = entry.key.resourceID();
    resource->m_type = entry.key.resourceType();
    resource->m_name = resourceNameString(entry.name);
    resource->m_valid = true;
    std::erase_if(m_handedOut, [](const std::weak_ptr<CUResource>& weak) { return weak.expired(); });
    m_handedOut.push_back(resource);
    return resource;
}

std::shared_ptr<CUResource> CUResourceFile::resourceForID(std::int16_t resourceID, platform::FourCharCode type)
{
    if (!m_open)
        return nullptr;
    const CUResourceKey key(resourceID, type);
    if (const auto found = m_cache.find(key); found != m_cache.end())
        if (auto cached = found->second.lock())
            return cached;
    ResourceFileScope scope(m_refNum);
    Entry* stored = entry(key);
    if (!stored)
        return nullptr;
    auto resource = makeResource(*stored);
    resource->m_cached = true;
    m_cache[key] = resource;
    return resource;
}

std::shared_ptr<CUResource> CUResourceFile::resourceAtIndex(int index, platform::FourCharCode type)
{
    if (!m_open || index < 0)
        return nullptr;
    ResourceFileScope scope(m_refNum);
    int seen = 0;
    for (Entry& candidate : m_entries) {
        if (candidate.key.resourceType() != type || seen++ != index)
            continue;
        if (const auto found = m_cache.find(candidate.key); found != m_cache.end())
            if (auto cached = found->second.lock())
                return cached;
        return makeResource(candidate);
    }
    return nullptr;
}

std::shared_ptr<CUResource> CUResourceFile::createResourceOfType(platform::FourCharCode type, const QString& name,
                                                                 const QByteArray& data)
{
    // The first free ID from 128 up, as IDs below are the system's.
    for (int id = 128; id <= 32767; ++id)
        if (!entry({std::int16_t(id), type}))
            return createResourceWithID(std::int16_t(id), type, name, data);
    return nullptr;
}

std::shared_ptr<CUResource> CUResourceFile::createResourceWithID(std::int16_t resourceID, platform::FourCharCode type,
                                                                 const QString& name, const QByteArray& data)
{
    checkResourceNameLength(name);
    if (!m_open || entry({resourceID, type}))
        return nullptr;
    ResourceFileScope scope(m_refNum);
    m_entries.push_back({{resourceID, type}, resourceNameBytes(name), !name.isNull(), 0,
                         std::make_shared<CUHandleData>(data), true});
    m_mapChanged = true;
    return makeResource(m_entries.back());
}

void CUResourceFile::releaseResource(const CUResource& resource)
{
    const auto found = m_cache.find({resource.resourceID(), resource.resourceType()});
    if (found != m_cache.end() && (found->second.expired() || found->second.lock().get() == &resource))
        m_cache.erase(found);
}
