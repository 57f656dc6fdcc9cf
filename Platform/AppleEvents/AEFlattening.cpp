// The flattened form of a descriptor, as the event transport carries it.
//
//   descriptor := type:4  shape:1  body
//   shape 0 (scalar)      length:4  bytes[length]
//   shape 1 (list)        count:4   descriptor[count]
//   shape 2 (record)      count:4   (key:4 descriptor)[count]
//   shape 3 (Apple event) count:4   (key:4 descriptor)[count]   attributes
//                         count:4   (key:4 descriptor)[count]   parameters
//
// Codes, lengths and counts are big-endian; a scalar's bytes are as the
// descriptor holds them. The top-level descriptor fills the input exactly.
//
// Reading input from another process is hardened: every length and count is
// checked against the bytes that remain before anything is read or reserved
// (the smallest descriptor takes 9 bytes, so a count can claim no more room
// than the input has). Counts are also charged to the whole message: every
// item is a descriptor of its own, so all counts together, at every depth,
// are at most a ninth of the message's size and at most MaximumItemsPerMessage.
// Lists inside lists thus cannot claim the same bytes once per level, and the
// work and memory stay in proportion to the message. Type and shape must agree
// ('list' is a list, 'aevt' an event, 'reco' a record); a record or event holds
// each key once; nesting stops at MaximumNestingDepth; a message is smaller
// than 4 GiB. Anything else gives -1702.

#include "Platform/AppleEvents/AEDescriptor.h"

#include "Platform/AppleEvents/AEDescriptor_p.h"

#include <QtCore/QtEndian>

#include <algorithm>
#include <cstring>

namespace platform {

class AEDescriptorFlattening
{
public:
    // The flattened size, so that flattening writes into one buffer.
    static std::size_t size(const AEDescriptor& descriptor)
    {
        std::size_t total = 5;
        switch (descriptor.m_shape) {
        case AEDescriptor::Shape::Scalar:
            return total + 4 + descriptor.m_length;
        case AEDescriptor::Shape::List:
            total += 4;
            for (const AEKeyedItem& item : descriptor.items()->entries)
                total += size(item.value);
            return total;
        case AEDescriptor::Shape::Record:
            return total + keyedSize(descriptor.items()->entries);
        case AEDescriptor::Shape::AppleEvent:
            return total + keyedSize(descriptor.items()->attributes) + keyedSize(descriptor.items()->entries);
        }
        return total;
    }

    static char* write(const AEDescriptor& descriptor, char* out)
    {
        out = writeWord(out, descriptor.m_type.value());
        *out++ = char(descriptor.m_shape);
        switch (descriptor.m_shape) {
        case AEDescriptor::Shape::Scalar:
            out = writeWord(out, std::uint32_t(descriptor.m_length));
            if (descriptor.m_length > 0)
                std::memcpy(out, descriptor.buffer()->constData() + descriptor.m_offset, descriptor.m_length);
            return out + descriptor.m_length;
        case AEDescriptor::Shape::List:
            out = writeWord(out, std::uint32_t(descriptor.items()->entries.size()));
            for (const AEKeyedItem& item : descriptor.items()->entries)
                out = write(item.value, out);
            return out;
        case AEDescriptor::Shape::Record:
            return writeKeyed(descriptor.items()->entries, out);
        case AEDescriptor::Shape::AppleEvent:
            out = writeKeyed(descriptor.items()->attributes, out);
            return writeKeyed(descriptor.items()->entries, out);
        }
        return out;
    }

    class Reader
    {
    public:
        explicit Reader(const QByteArray& bytes)
            : m_owner(std::make_shared<QByteArray>(bytes))
            , m_bytes(*m_owner)
            , m_itemsLeft(std::min<std::size_t>(AEDescriptor::MaximumItemsPerMessage,
                                                std::size_t(bytes.size()) / SmallestDescriptor))
        {
        }

        bool read(AEDescriptor& result, int depth)
        {
            if (depth > AEDescriptor::MaximumNestingDepth)
                return false;
            std::uint32_t type;
            std::uint8_t shape;
            if (!readWord(type) || !readByte(shape))
                return false;
            const FourCharCode code(type);
            switch (shape) {
            case std::uint8_t(AEDescriptor::Shape::Scalar): {
                if (code == aetype::List || code == aetype::Record || code == aetype::AppleEvent)
                    return false;
                std::uint32_t length;
                if (!readWord(length) || length > remaining())
                    return false;
                result.m_type = code;
                result.m_shape = AEDescriptor::Shape::Scalar;
                result.m_storage = length > 0 ? m_owner : nullptr;
                result.m_offset = std::uint32_t(m_position);
                result.m_length = length;
                m_position += length;
                return true;
            }
            case std::uint8_t(AEDescriptor::Shape::List): {
                if (code != aetype::List)
                    return false;
                std::uint32_t count;
                if (!readWord(count) || count > remaining() / SmallestDescriptor || !claimItems(count))
                    return false;
                auto items = std::make_shared<AEDescriptor::Items>();
                items->entries.resize(count);
                for (AEKeyedItem& item : items->entries) {
                    if (!read(item.value, depth + 1))
                        return false;
                }
                result.m_type = code;
                result.m_shape = AEDescriptor::Shape::List;
                result.m_storage = std::move(items);
                return true;
            }
            case std::uint8_t(AEDescriptor::Shape::Record): {
                if (code == aetype::List || code == aetype::AppleEvent)
                    return false;
                auto items = std::make_shared<AEDescriptor::Items>();
                if (!readKeyed(items->entries, depth))
                    return false;
                result.m_type = code;
                result.m_shape = AEDescriptor::Shape::Record;
                result.m_storage = std::move(items);
                return true;
            }
            case std::uint8_t(AEDescriptor::Shape::AppleEvent): {
                if (code != aetype::AppleEvent)
                    return false;
                auto items = std::make_shared<AEDescriptor::Items>();
                if (!readKeyed(items->attributes, depth) || !readKeyed(items->entries, depth))
                    return false;
                result.m_type = code;
                result.m_shape = AEDescriptor::Shape::AppleEvent;
                result.m_storage = std::move(items);
                return true;
            }
            default:
                return false;
            }
        }

        bool atEnd() const { return m_position == std::size_t(m_bytes.size()); }

    private:
        static constexpr std::size_t SmallestDescriptor = 9;  // type, shape, empty length
        static constexpr std::size_t SmallestKeyedItem = 13;

        std::size_t remaining() const { return std::size_t(m_bytes.size()) - m_position; }

        // Charges a container's declared count to the message, before its items are reserved.
        bool claimItems(std::uint32_t count)
        {
            if (count > m_itemsLeft)
                return false;
            m_itemsLeft -= count;
            return true;
        }

        bool readWord(std::uint32_t& value)
        {
            if (remaining() < 4)
                return false;
            value = qFromBigEndian<std::uint32_t>(m_bytes.data() + m_position);
            m_position += 4;
            return true;
        }

        bool readByte(std::uint8_t& value)
        {
            if (remaining() < 1)
                return false;
            value = std::uint8_t(m_bytes[qsizetype(m_position)]);
            m_position += 1;
            return true;
        }

        bool readKeyed(std::vector<AEKeyedItem>& entries, int depth)
        {
            std::uint32_t count;
            if (!readWord(count) || count > remaining() / SmallestKeyedItem || !claimItems(count))
                return false;
            entries.resize(count);
            for (AEKeyedItem& item : entries) {
                std::uint32_t key;
                if (!readWord(key) || !read(item.value, depth + 1))
                    return false;
                item.key = key;
            }
            if (count > 1) {
                std::vector<std::uint32_t> keys;
                keys.reserve(count);
                for (const AEKeyedItem& item : entries)
                    keys.push_back(item.key.value());
                std::sort(keys.begin(), keys.end());
                if (std::adjacent_find(keys.begin(), keys.end()) != keys.end())
                    return false;
            }
            return true;
        }

        std::shared_ptr<QByteArray> m_owner;  // never changed; shared by the scalars read
        QByteArrayView m_bytes;
        std::size_t m_position = 0;
        std::size_t m_itemsLeft;  // what the containers read so far have not claimed
    };

private:
    static char* writeWord(char* out, std::uint32_t value)
    {
        qToBigEndian(value, out);
        return out + 4;
    }

    static std::size_t keyedSize(const std::vector<AEKeyedItem>& entries)
    {
        std::size_t total = 4;
        for (const AEKeyedItem& item : entries)
            total += 4 + size(item.value);
        return total;
    }

    static char* writeKeyed(const std::vector<AEKeyedItem>& entries, char* out)
    {
        out = writeWord(out, std::uint32_t(entries.size()));
        for (const AEKeyedItem& item : entries) {
            out = writeWord(out, item.key.value());
            out = write(item.value, out);
        }
        return out;
    }
};

QByteArray AEDescriptor::flatten() const
{
    QByteArray out(qsizetype(AEDescriptorFlattening::size(*this)), Qt::Uninitialized);
    AEDescriptorFlattening::write(*this, out.data());
    return out;
}

AEStatus AEDescriptor::unflatten(const QByteArray& bytes, AEDescriptor& result)
{
    // Offsets into the message are 32-bit, as its lengths are.
    if (std::uint64_t(bytes.size()) > UINT32_MAX)
        return aestatus::CorruptData;
    AEDescriptorFlattening::Reader reader(bytes);
    AEDescriptor descriptor;
    if (!reader.read(descriptor, 1) || !reader.atEnd())
        return aestatus::CorruptData;
    result = std::move(descriptor);
    return aestatus::NoError;
}

} // namespace platform
