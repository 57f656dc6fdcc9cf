#include "Platform/Files/ResourceFork.h"

#include <QtCore/QtEndian>

#include <algorithm>
#include <set>
#include <utility>

namespace platform::resourcefork {

namespace {

constexpr std::uint32_t resourceForkHeaderArea = 256;  // header, then room the system and application may use
constexpr std::uint32_t resourceMapHeaderSize = 28;    // header copy 16, next map 4, file ref 2, attributes 2, offsets 4
constexpr std::uint32_t resourceTypeEntrySize = 8;
constexpr std::uint32_t resourceReferenceSize = 12;

// A bounds-checked big-endian reader over the fork's bytes.
struct ResourceForkReader {
    const QByteArray& bytes;

    bool has(std::uint64_t offset, std::uint64_t length) const
    {
        return offset <= std::uint64_t(bytes.size()) && length <= std::uint64_t(bytes.size()) - offset;
    }
    std::uint32_t u32(std::uint64_t offset) const
    {
        return qFromBigEndian<std::uint32_t>(bytes.constData() + offset);
    }
    std::uint16_t u16(std::uint64_t offset) const
    {
        return qFromBigEndian<std::uint16_t>(bytes.constData() + offset);
    }
    std::uint8_t u8(std::uint64_t offset) const { return std::uint8_t(bytes[qsizetype(offset)]); }
};

void resourceForkAppend32(QByteArray& bytes, std::uint32_t value)
{
    char buffer[4];
    qToBigEndian(value, buffer);
    bytes.append(buffer, 4);
}

void resourceForkAppend16(QByteArray& bytes, std::uint16_t value)
{
    char buffer[2];
    qToBigEndian(value, buffer);
    bytes.append(buffer, 2);
}

std::optional<Fork> refuseResourceFork(QString* reason, const char* why)
{
    if (reason)
        *reason = QString::fromLatin1(why);
    return std::nullopt;
}

} // namespace

const Resource* Fork::find(std::uint32_t type, std::int16_t id) const
{
    for (const Resource& resource : resources)
        if (resource.type == type && resource.id == id)
            return &resource;
    return nullptr;
}

Resource* Fork::find(std::uint32_t type, std::int16_t id)
{
    return const_cast<Resource*>(std::as_const(*this).find(type, id));
}

std::vector<std::uint32_t> Fork::types() const
{
    std::vector<std::uint32_t> list;
    for (const Resource& resource : resources)
        if (std::find(list.begin(), list.end(), resource.type) == list.end())
            list.push_back(resource.type);
    return list;
}

std::vector<const Resource*> Fork::resourcesOfType(std::uint32_t type) const
{
    std::vector<const Resource*> list;
    for (const Resource& resource : resources)
        if (resource.type == type)
            list.push_back(&resource);
    return list;
}

std::optional<Fork> parse(const QByteArray& bytes, QString* reason)
{
    if (bytes.isEmpty())
        return Fork();
    const ResourceForkReader in{bytes};
    if (!in.has(0, 16))
        return refuseResourceFork(reason, "shorter than its header");
    const std::uint32_t dataOffset = in.u32(0);
    const std::uint32_t mapOffset = in.u32(4);
    const std::uint32_t dataLength = in.u32(8);
    const std::uint32_t mapLength = in.u32(12);
    if (!in.has(dataOffset, dataLength))
        return refuseResourceFork(reason, "data area outside the fork");
    if (!in.has(mapOffset, mapLength) || mapLength < resourceMapHeaderSize + 2)
        return refuseResourceFork(reason, "map outside the fork or too short");

    Fork fork;
    fork.attributes = in.u16(mapOffset + 22);
    const std::uint32_t typeListOffset = in.u16(mapOffset + 24);
    const std::uint32_t nameListOffset = in.u16(mapOffset + 26);
    if (typeListOffset + 2u > mapLength || nameListOffset > mapLength)
        return refuseResourceFork(reason, "type or name list outside the map");
    const std::uint64_t typeList = std::uint64_t(mapOffset) + typeListOffset;
    const std::uint64_t mapEnd = std::uint64_t(mapOffset) + mapLength;
    const std::uint64_t nameList = std::uint64_t(mapOffset) + nameListOffset;
    const std::uint32_t typeCount = std::uint16_t(in.u16(typeList) + 1);  // stored less one; 0xFFFF is none
    if (typeList + 2 + std::uint64_t(typeCount) * resourceTypeEntrySize > mapEnd)
        return refuseResourceFork(reason, "type list runs past the map");

    std::set<std::pair<std::uint32_t, std::int16_t>> seen;
    // Where each resource's length and data lie in the data area; they may
    // not add up to more than it, nor overlap.
    std::vector<std::pair<std::uint64_t, std::uint64_t>> ranges;
    std::uint64_t claimed = 0;
    for (std::uint32_t t = 0; t < typeCount; ++t) {
        const std::uint64_t entry = typeList + 2 + std::uint64_t(t) * resourceTypeEntrySize;
        const std::uint32_t type = in.u32(entry);
        const std::uint32_t count = std::uint32_t(in.u16(entry + 4)) + 1;
        const std::uint64_t references = typeList + in.u16(entry + 6);
        if (references + std::uint64_t(count) * resourceReferenceSize > mapEnd)
            return refuseResourceFork(reason, "reference list runs past the map");
        if (ranges.size() + count > MaximumResourceCount)
            return refuseResourceFork(reason, "too many resources");
        for (std::uint32_t r = 0; r < count; ++r) {
            const std::uint64_t reference = references + std::uint64_t(r) * resourceReferenceSize;
            Resource resource;
            resource.type = type;
            resource.id = std::int16_t(in.u16(reference));
            const std::uint16_t nameOffset = in.u16(reference + 2);
            resource.attributes = in.u8(reference + 4);
            const std::uint32_t offset = (std::uint32_t(in.u8(reference + 5)) << 16) |
                (std::uint32_t(in.u8(reference + 6)) << 8) | in.u8(reference + 7);
            if (!seen.insert({type, resource.id}).second)
                return refuseResourceFork(reason, "two resources with the same type and ID");
            if (std::uint64_t(offset) + 4 > dataLength)
                return refuseResourceFork(reason, "resource data outside the data area");
            const std::uint64_t at = std::uint64_t(dataOffset) + offset;
            const std::uint32_t length = in.u32(at);
            if (std::uint64_t(offset) + 4 + length > dataLength)
                return refuseResourceFork(reason, "resource data runs past the data area");
            claimed += 4 + std::uint64_t(length);
            if (claimed > dataLength)
                return refuseResourceFork(reason, "resources claim more data than the data area holds");
            ranges.emplace_back(offset, 4 + std::uint64_t(length));
            resource.data = bytes.mid(qsizetype(at + 4), qsizetype(length));
            if (nameOffset != 0xFFFF) {
                const std::uint64_t name = nameList + nameOffset;
                if (name + 1 > mapEnd || name + 1 + in.u8(name) > mapEnd)
                    return refuseResourceFork(reason, "resource name outside the map");
                resource.name = bytes.mid(qsizetype(name + 1), in.u8(name));
            }
            fork.resources.push_back(std::move(resource));
        }
    }
    std::sort(ranges.begin(), ranges.end());
    for (std::size_t i = 1; i < ranges.size(); ++i)
        if (ranges[i - 1].first + ranges[i - 1].second > ranges[i].first)
            return refuseResourceFork(reason, "two resources share data");
    return fork;
}

std::optional<QByteArray> serialize(const Fork& fork)
{
    const std::vector<std::uint32_t> types = fork.types();
    if (types.size() > 0x10000 || fork.resources.size() > MaximumResourceCount)
        return std::nullopt;

    QByteArray data;
    QByteArray names;
    QByteArray referenceLists;
    QByteArray typeList;
    resourceForkAppend16(typeList, std::uint16_t(types.size() - 1));  // 0xFFFF when there are none
    const std::uint32_t typeListSize = 2 + std::uint32_t(types.size()) * resourceTypeEntrySize;
    for (const std::uint32_t type : types) {
        const auto resources = fork.resourcesOfType(type);
        if (resources.size() > 0x10000)
            return std::nullopt;
        const std::uint32_t referencesAt = typeListSize + std::uint32_t(referenceLists.size());
        if (referencesAt > 0xFFFF)
            return std::nullopt;
        resourceForkAppend32(typeList, type);
        resourceForkAppend16(typeList, std::uint16_t(resources.size() - 1));
        resourceForkAppend16(typeList, std::uint16_t(referencesAt));
        for (const Resource* resource : resources) {
            if (std::uint64_t(data.size()) > 0xFFFFFF)
                return std::nullopt;  // a 3-byte offset cannot reach it
            resourceForkAppend16(referenceLists, std::uint16_t(resource->id));
            if (resource->name) {
                if (resource->name->size() > 255 || names.size() > 0xFFFF)
                    return std::nullopt;
                resourceForkAppend16(referenceLists, std::uint16_t(names.size()));
                names.append(char(resource->name->size())).append(*resource->name);
            } else {
                resourceForkAppend16(referenceLists, 0xFFFF);
            }
            const std::uint32_t offset = std::uint32_t(data.size());
            referenceLists.append(char(resource->attributes));
            referenceLists.append(char(offset >> 16)).append(char(offset >> 8)).append(char(offset));
            resourceForkAppend32(referenceLists, 0);  // room for a handle
            resourceForkAppend32(data, std::uint32_t(resource->data.size()));
            data.append(resource->data);
        }
    }
    const std::uint64_t nameListOffset = resourceMapHeaderSize + std::uint64_t(typeList.size()) + referenceLists.size();
    const std::uint64_t mapLength = nameListOffset + names.size();
    const std::uint64_t mapOffset = resourceForkHeaderArea + std::uint64_t(data.size());
    if (nameListOffset > 0xFFFF || mapOffset + mapLength > 0xFFFFFFFFu)
        return std::nullopt;

    QByteArray header;
    resourceForkAppend32(header, resourceForkHeaderArea);
    resourceForkAppend32(header, std::uint32_t(mapOffset));
    resourceForkAppend32(header, std::uint32_t(data.size()));
    resourceForkAppend32(header, std::uint32_t(mapLength));

    QByteArray bytes = header;
    bytes.append(QByteArray(resourceForkHeaderArea - header.size(), '\0'));
    bytes.append(data);
    bytes.append(header);                   // the map's copy of the header
    resourceForkAppend32(bytes, 0);         // next map
    resourceForkAppend16(bytes, 0);         // file reference
    resourceForkAppend16(bytes, fork.attributes);
    resourceForkAppend16(bytes, resourceMapHeaderSize);
    resourceForkAppend16(bytes, std::uint16_t(nameListOffset));
    bytes.append(typeList);
    bytes.append(referenceLists);
    bytes.append(names);
    return bytes;
}

} // namespace platform::resourcefork
