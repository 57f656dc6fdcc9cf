#include "Platform/Files/BillOfMaterials.h"

#include "Platform/Foundation/PropertyList.h"

#include <QtCore/QFile>
#include <QtCore/QHash>
#include <QtCore/QSet>
#include <QtCore/QtEndian>

#include <functional>
#include <limits>

namespace platform {

namespace billofmaterials {

constexpr std::uint32_t HeaderSize = 512;
constexpr std::uint32_t NodeSize = 4096;
constexpr std::uint32_t EntriesPerNode = (NodeSize - 12) / 8;
constexpr int MaximumTreeDepth = 32;
constexpr std::int64_t CorruptFile = 259;

void put16(QByteArray& out, std::uint16_t value)
{
    const std::uint16_t big = qToBigEndian(value);
    out.append(reinterpret_cast<const char*>(&big), 2);
}

void put32(QByteArray& out, std::uint32_t value)
{
    const std::uint32_t big = qToBigEndian(value);
    out.append(reinterpret_cast<const char*>(&big), 4);
}

void put64(QByteArray& out, std::uint64_t value)
{
    const std::uint64_t big = qToBigEndian(value);
    out.append(reinterpret_cast<const char*>(&big), 8);
}

ErrorPtr writeProblem(const QString& description)
{
    return Error::create(CocoaErrorDomain, CocoaError::FileWriteUnknown,
                         {{LocalizedDescriptionKey, QStringLiteral("The bill of materials cannot be written: %1").arg(description)}});
}

ErrorPtr readProblem(const QString& description)
{
    return Error::create(CocoaErrorDomain, CorruptFile,
                         {{LocalizedDescriptionKey, QStringLiteral("The bill of materials is damaged: %1").arg(description)}});
}

// Blocks under construction; index 0 is the null block.
struct Blocks
{
    std::vector<QByteArray> data{QByteArray()};

    std::uint32_t add(QByteArray block)
    {
        data.push_back(std::move(block));
        return std::uint32_t(data.size() - 1);
    }
};

struct TreeEntry
{
    std::uint32_t value;
    std::uint32_t key;
};

// Builds the nodes of a tree over the entries (leaves chained) and answers the
// tree block's index.
std::uint32_t addTree(Blocks& blocks, const std::vector<TreeEntry>& entries, std::uint32_t pathCount)
{
    std::vector<TreeEntry> level;
    std::vector<std::uint32_t> leaves;
    // Leaves first, so that each knows its neighbours' indexes.
    const std::size_t leafCount = entries.empty() ? 1 : (entries.size() + EntriesPerNode - 1) / EntriesPerNode;
    const std::uint32_t firstLeaf = std::uint32_t(blocks.data.size());
    for (std::size_t leaf = 0; leaf < leafCount; ++leaf) {
        const std::size_t begin = leaf * EntriesPerNode;
        const std::size_t end = std::min(entries.size(), begin + EntriesPerNode);
        QByteArray node;
        put16(node, 1);
        put16(node, std::uint16_t(end - begin));
        put32(node, leaf + 1 < leafCount ? firstLeaf + std::uint32_t(leaf) + 1 : 0);
        put32(node, leaf > 0 ? firstLeaf + std::uint32_t(leaf) - 1 : 0);
        for (std::size_t i = begin; i < end; ++i) {
            put32(node, entries[i].value);
            put32(node, entries[i].key);
        }
        const std::uint32_t index = blocks.add(node);
        level.push_back({index, end > begin ? entries[end - 1].key : 0});
    }
    while (level.size() > 1) {
        std::vector<TreeEntry> parents;
        for (std::size_t begin = 0; begin < level.size(); begin += EntriesPerNode) {
            const std::size_t end = std::min(level.size(), begin + EntriesPerNode);
            QByteArray node;
            put16(node, 0);
            put16(node, std::uint16_t(end - begin));
            put32(node, 0);
            put32(node, 0);
            for (std::size_t i = begin; i < end; ++i) {
                put32(node, level[i].value);
                put32(node, level[i].key);
            }
            parents.push_back({blocks.add(node), level[end - 1].key});
        }
        level = std::move(parents);
    }
    QByteArray tree("tree");
    put32(tree, 1);
    put32(tree, level.front().value);
    put32(tree, NodeSize);
    put32(tree, pathCount);
    tree.append('\0');
    return blocks.add(tree);
}

} // namespace billofmaterials

QString bomEntryLine(const BomEntry& entry)
{
    QString line = entry.path + QLatin1Char('\t') + QString::number(entry.mode, 8) + QLatin1Char('\t')
        + QString::number(entry.user) + QLatin1Char('/') + QString::number(entry.group);
    if (entry.type == BomEntryType::File || entry.type == BomEntryType::Link)
        line += QLatin1Char('\t') + QString::number(entry.size) + QLatin1Char('\t') + QString::number(entry.checksum);
    if (entry.type == BomEntryType::Link)
        line += QLatin1Char('\t') + entry.linkTarget;
    return line;
}

QByteArray billOfMaterialsData(const std::vector<BomEntry>& entries, ErrorPtr* error)
{
    using namespace billofmaterials;
    QHash<QString, std::uint32_t> idForPath;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const BomEntry& entry = entries[i];
        if (entry.path.isEmpty() || entry.path.contains(QChar(0)) || entry.linkTarget.contains(QChar(0))) {
            setError(error, writeProblem(QStringLiteral("the item \"%1\" has no usable path").arg(entry.path)));
            return {};
        }
        if (idForPath.contains(entry.path)) {
            setError(error, writeProblem(QStringLiteral("the path \"%1\" appears twice").arg(entry.path)));
            return {};
        }
        idForPath.insert(entry.path, std::uint32_t(i + 1));
    }

    Blocks blocks;
    std::vector<TreeEntry> paths;
    std::vector<TreeEntry> sizes;
    paths.reserve(entries.size());
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const BomEntry& entry = entries[i];
        const std::uint32_t id = std::uint32_t(i + 1);

        // The nearest listed ancestor is the parent; the rest of the path is the name.
        std::uint32_t parent = 0;
        QString name = entry.path;
        for (qsizetype slash = entry.path.lastIndexOf(QLatin1Char('/')); slash > 0;
             slash = entry.path.lastIndexOf(QLatin1Char('/'), slash - 1)) {
            const auto found = idForPath.constFind(entry.path.left(slash));
            if (found != idForPath.constEnd()) {
                parent = found.value();
                name = entry.path.mid(slash + 1);
                break;
            }
        }

        QByteArray info;
        info.append(char(entry.type));
        info.append(char(1));
        put16(info, 0);
        put16(info, entry.mode);
        put32(info, entry.user);
        put32(info, entry.group);
        put32(info, entry.modificationTime);
        put32(info, std::uint32_t(std::uint64_t(entry.size)));
        info.append(char(1));
        put32(info, std::uint32_t(entry.checksum));
        const QByteArray link = entry.type == BomEntryType::Link ? entry.linkTarget.toUtf8() : QByteArray();
        put32(info, entry.type == BomEntryType::Link ? std::uint32_t(link.size() + 1) : 0);
        if (entry.type == BomEntryType::Link)
            info.append(link).append('\0');
        const std::uint32_t infoIndex = blocks.add(info);

        QByteArray pathBlock;
        put32(pathBlock, id);
        put32(pathBlock, infoIndex);
        QByteArray fileBlock;
        put32(fileBlock, parent);
        fileBlock.append(name.toUtf8()).append('\0');
        paths.push_back({blocks.add(pathBlock), blocks.add(fileBlock)});

        if (entry.size < 0 || entry.size > std::int64_t(std::numeric_limits<std::uint32_t>::max())) {
            QByteArray size;
            put64(size, std::uint64_t(entry.size));
            sizes.push_back({blocks.add(size), id});
        }
    }

    QByteArray bomInfo;
    put32(bomInfo, 1);
    put32(bomInfo, std::uint32_t(entries.size()));
    put32(bomInfo, 0);
    const std::uint32_t bomInfoIndex = blocks.add(bomInfo);
    const std::uint32_t pathsIndex = addTree(blocks, paths, std::uint32_t(entries.size()));
    const std::uint32_t hardLinksIndex = addTree(blocks, {}, 0);
    QByteArray vIndex;
    put32(vIndex, 1);
    put32(vIndex, addTree(blocks, {}, 0));
    put32(vIndex, 0);
    vIndex.append('\0');
    const std::uint32_t vIndexIndex = blocks.add(vIndex);
    const std::uint32_t sizesIndex = addTree(blocks, sizes, std::uint32_t(sizes.size()));

    // Lay the blocks out after the header, then the table and the variables.
    std::uint64_t total = HeaderSize;
    for (const QByteArray& block : blocks.data)
        total += std::uint64_t(block.size());
    const std::uint64_t tableLength = 4 + 8 * std::uint64_t(blocks.data.size()) + 4;
    const std::pair<const char*, std::uint32_t> variables[] = {
        {"BomInfo", bomInfoIndex}, {"Paths", pathsIndex}, {"HLIndex", hardLinksIndex},
        {"VIndex", vIndexIndex}, {"Size64", sizesIndex},
    };
    QByteArray vars;
    put32(vars, std::uint32_t(std::size(variables)));
    for (const auto& [name, index] : variables) {
        put32(vars, index);
        vars.append(char(qstrlen(name)));
        vars.append(name);
    }
    if (total + tableLength + std::uint64_t(vars.size()) > std::numeric_limits<std::uint32_t>::max()) {
        setError(error, writeProblem(QStringLiteral("it would exceed 4 GiB")));
        return {};
    }

    QByteArray out;
    out.reserve(qsizetype(total + tableLength) + vars.size());
    out.append("BOMStore", 8);
    put32(out, 1);
    put32(out, std::uint32_t(blocks.data.size() - 1));
    put32(out, std::uint32_t(total));
    put32(out, std::uint32_t(tableLength));
    put32(out, std::uint32_t(total + tableLength));
    put32(out, std::uint32_t(vars.size()));
    out.append(QByteArray(HeaderSize - out.size(), '\0'));
    QByteArray table;
    put32(table, std::uint32_t(blocks.data.size()));
    std::uint32_t address = HeaderSize;
    for (std::size_t i = 0; i < blocks.data.size(); ++i) {
        const QByteArray& block = blocks.data[i];
        put32(table, i == 0 ? 0 : address);
        put32(table, std::uint32_t(block.size()));
        out.append(block);
        address += std::uint32_t(block.size());
    }
    put32(table, 0);
    out.append(table);
    out.append(vars);
    return out;
}

bool writeBillOfMaterials(const QString& path, const std::vector<BomEntry>& entries, ErrorPtr* error)
{
    const QByteArray data = billOfMaterialsData(entries, error);
    if (data.isEmpty())
        return false;
    return writeFileAtomically(path, data, error);
}

namespace billofmaterials {

// Bounds-checked reading of one file's blocks.
class Reader
{
public:
    explicit Reader(const QByteArray& data) : m_data(data) {}

    ErrorPtr problem;

    bool fail(const QString& description)
    {
        if (!problem)
            problem = readProblem(description);
        return false;
    }

    bool u32At(std::uint64_t offset, std::uint32_t* value)
    {
        if (offset + 4 > std::uint64_t(m_data.size()))
            return fail(QStringLiteral("a value lies beyond the end of the file"));
        *value = qFromBigEndian<std::uint32_t>(m_data.constData() + offset);
        return true;
    }

    bool readTable()
    {
        if (m_data.size() < qsizetype(HeaderSize) || !m_data.startsWith("BOMStore"))
            return fail(QStringLiteral("it does not begin with a BOMStore header"));
        std::uint32_t version = 0, tableOffset = 0, tableLength = 0;
        if (!u32At(8, &version) || !u32At(16, &tableOffset) || !u32At(20, &tableLength) || !u32At(24, &m_varsOffset)
            || !u32At(28, &m_varsLength))
            return false;
        if (version != 1)
            return fail(QStringLiteral("version %1 is unknown").arg(version));
        if (std::uint64_t(tableOffset) + tableLength > std::uint64_t(m_data.size())
            || std::uint64_t(m_varsOffset) + m_varsLength > std::uint64_t(m_data.size()))
            return fail(QStringLiteral("its block table or variables lie beyond the end of the file"));
        std::uint32_t count = 0;
        if (!u32At(tableOffset, &count))
            return false;
        if (std::uint64_t(count) * 8 + 4 > tableLength)
            return fail(QStringLiteral("its block table is longer than its length"));
        m_blocks.reserve(count);
        for (std::uint32_t i = 0; i < count; ++i) {
            std::uint32_t address = 0, length = 0;
            if (!u32At(tableOffset + 4 + 8 * std::uint64_t(i), &address)
                || !u32At(tableOffset + 8 + 8 * std::uint64_t(i), &length))
                return false;
            if (std::uint64_t(address) + length > std::uint64_t(m_data.size()))
                return fail(QStringLiteral("block %1 lies beyond the end of the file").arg(i));
            m_blocks.push_back({address, length});
        }
        return true;
    }

    bool readVariables()
    {
        std::uint32_t count = 0;
        if (!u32At(m_varsOffset, &count))
            return false;
        std::uint64_t at = m_varsOffset + 4;
        const std::uint64_t end = std::uint64_t(m_varsOffset) + m_varsLength;
        for (std::uint32_t i = 0; i < count; ++i) {
            std::uint32_t index = 0;
            if (at + 5 > end || !u32At(at, &index))
                return fail(QStringLiteral("its variables are cut short"));
            const std::uint8_t length = std::uint8_t(m_data[qsizetype(at + 4)]);
            if (at + 5 + length > end)
                return fail(QStringLiteral("its variables are cut short"));
            m_variables.insert(QString::fromLatin1(m_data.constData() + at + 5, length), index);
            at += 5 + length;
        }
        return true;
    }

    // The block's bytes; false for the null block, an unknown index or a
    // block shorter than `minimum`.
    bool block(std::uint32_t index, std::uint32_t minimum, QByteArrayView* bytes)
    {
        if (index == 0 || index >= m_blocks.size())
            return fail(QStringLiteral("block %1 does not exist").arg(index));
        const auto [address, length] = m_blocks[index];
        if (length < minimum)
            return fail(QStringLiteral("block %1 is too short").arg(index));
        *bytes = QByteArrayView(m_data.constData() + address, length);
        return true;
    }

    std::optional<std::uint32_t> variable(const QString& name)
    {
        const auto found = m_variables.constFind(name);
        if (found == m_variables.constEnd())
            return std::nullopt;
        return found.value();
    }

    // Calls `visit` with each leaf entry of the tree, in order.
    bool walkTree(std::uint32_t treeIndex, const std::function<bool(std::uint32_t, std::uint32_t)>& visit)
    {
        QByteArrayView tree;
        if (!block(treeIndex, 21, &tree))
            return false;
        if (tree.first(4) != QByteArrayView("tree"))
            return fail(QStringLiteral("block %1 is not a tree").arg(treeIndex));
        QSet<std::uint32_t> visited;
        return walkNode(qFromBigEndian<std::uint32_t>(tree.data() + 8), 0, visited, visit);
    }

    std::uint32_t blockCount() const { return std::uint32_t(m_blocks.size()); }

private:
    bool walkNode(std::uint32_t index, int depth, QSet<std::uint32_t>& visited,
                  const std::function<bool(std::uint32_t, std::uint32_t)>& visit)
    {
        if (depth > MaximumTreeDepth || visited.contains(index))
            return fail(QStringLiteral("its tree nodes form a loop"));
        visited.insert(index);
        QByteArrayView node;
        if (!block(index, 12, &node))
            return false;
        const std::uint16_t leaf = qFromBigEndian<std::uint16_t>(node.data());
        const std::uint16_t count = qFromBigEndian<std::uint16_t>(node.data() + 2);
        if (12 + 8 * std::uint64_t(count) > std::uint64_t(node.size()))
            return fail(QStringLiteral("node %1 holds more entries than fit").arg(index));
        for (std::uint16_t i = 0; i < count; ++i) {
            const std::uint32_t value = qFromBigEndian<std::uint32_t>(node.data() + 12 + 8 * i);
            const std::uint32_t key = qFromBigEndian<std::uint32_t>(node.data() + 16 + 8 * i);
            if (!(leaf ? visit(value, key) : walkNode(value, depth + 1, visited, visit)))
                return false;
        }
        return true;
    }

    const QByteArray& m_data;
    std::uint32_t m_varsOffset = 0;
    std::uint32_t m_varsLength = 0;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> m_blocks;
    QHash<QString, std::uint32_t> m_variables;
};

struct ReadItem
{
    BomEntry entry;
    std::uint32_t parent = 0;
    QString name;
};

} // namespace billofmaterials

std::optional<std::vector<BomEntry>> readBillOfMaterials(const QByteArray& data, ErrorPtr* error)
{
    using namespace billofmaterials;
    Reader reader(data);
    const auto failed = [&]() -> std::optional<std::vector<BomEntry>> {
        setError(error, reader.problem);
        return std::nullopt;
    };
    if (!reader.readTable() || !reader.readVariables())
        return failed();
    const auto pathsTree = reader.variable(QStringLiteral("Paths"));
    if (!pathsTree) {
        reader.fail(QStringLiteral("it has no \"Paths\""));
        return failed();
    }

    std::vector<ReadItem> items;
    QHash<std::uint32_t, std::size_t> itemForID;
    const bool pathsRead = reader.walkTree(*pathsTree, [&](std::uint32_t value, std::uint32_t key) {
        if (items.size() >= reader.blockCount())
            return reader.fail(QStringLiteral("its paths form a loop"));
        QByteArrayView pathBlock, fileBlock, info;
        if (!reader.block(value, 8, &pathBlock) || !reader.block(key, 5, &fileBlock))
            return false;
        const std::uint32_t id = qFromBigEndian<std::uint32_t>(pathBlock.data());
        if (id == 0 || itemForID.contains(id))
            return reader.fail(QStringLiteral("path id %1 is not unique").arg(id));
        if (!reader.block(qFromBigEndian<std::uint32_t>(pathBlock.data() + 4), 31, &info))
            return false;
        const qsizetype nameEnd = fileBlock.indexOf('\0', 4);
        if (nameEnd < 0)
            return reader.fail(QStringLiteral("the name of path %1 has no end").arg(id));
        ReadItem item;
        item.parent = qFromBigEndian<std::uint32_t>(fileBlock.data());
        item.name = QString::fromUtf8(fileBlock.sliced(4, nameEnd - 4));
        const std::uint8_t type = std::uint8_t(info[0]);
        if (type < 1 || type > 4)
            return reader.fail(QStringLiteral("path %1 has the unknown type %2").arg(id).arg(type));
        item.entry.type = BomEntryType(type);
        item.entry.mode = qFromBigEndian<std::uint16_t>(info.data() + 4);
        item.entry.user = qFromBigEndian<std::uint32_t>(info.data() + 6);
        item.entry.group = qFromBigEndian<std::uint32_t>(info.data() + 10);
        item.entry.modificationTime = qFromBigEndian<std::uint32_t>(info.data() + 14);
        item.entry.size = qFromBigEndian<std::uint32_t>(info.data() + 18);
        item.entry.checksum = std::int32_t(qFromBigEndian<std::uint32_t>(info.data() + 23));
        const std::uint32_t linkLength = qFromBigEndian<std::uint32_t>(info.data() + 27);
        if (linkLength > 0) {
            if (std::uint64_t(linkLength) + 31 > std::uint64_t(info.size()) || info[31 + linkLength - 1] != '\0')
                return reader.fail(QStringLiteral("the link name of path %1 is cut short").arg(id));
            item.entry.linkTarget = QString::fromUtf8(info.sliced(31, linkLength - 1));
        }
        itemForID.insert(id, items.size());
        items.push_back(std::move(item));
        return true;
    });
    if (!pathsRead)
        return failed();

    if (const auto sizesTree = reader.variable(QStringLiteral("Size64"))) {
        const bool sizesRead = reader.walkTree(*sizesTree, [&](std::uint32_t value, std::uint32_t id) {
            QByteArrayView size;
            if (!reader.block(value, 8, &size))
                return false;
            const auto found = itemForID.constFind(id);
            if (found == itemForID.constEnd())
                return reader.fail(QStringLiteral("a size names the unknown path %1").arg(id));
            items[found.value()].entry.size = std::int64_t(qFromBigEndian<std::uint64_t>(size.data()));
            return true;
        });
        if (!sizesRead)
            return failed();
    }

    // Paths from the parents' paths, walking up each chain without recursion;
    // a chain that comes back to an item in progress is a loop.
    std::vector<std::uint8_t> state(items.size(), 0);  // 0 to do, 1 in progress, 2 done
    std::vector<std::size_t> chain;
    for (std::size_t start = 0; start < items.size(); ++start) {
        chain.clear();
        for (std::size_t i = start; state[i] != 2;) {
            if (state[i] == 1) {
                reader.fail(QStringLiteral("its parents form a loop"));
                return failed();
            }
            state[i] = 1;
            chain.push_back(i);
            if (items[i].parent == 0)
                break;
            const auto found = itemForID.constFind(items[i].parent);
            if (found == itemForID.constEnd()) {
                reader.fail(QStringLiteral("a parent path %1 is missing").arg(items[i].parent));
                return failed();
            }
            i = found.value();
        }
        for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
            ReadItem& item = items[*it];
            item.entry.path = item.parent == 0
                ? item.name
                : items[itemForID.value(item.parent)].entry.path + QLatin1Char('/') + item.name;
            state[*it] = 2;
        }
    }
    std::vector<BomEntry> entries;
    entries.reserve(items.size());
    for (ReadItem& item : items)
        entries.push_back(std::move(item.entry));
    return entries;
}

std::optional<std::vector<BomEntry>> readBillOfMaterialsFile(const QString& path, ErrorPtr* error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        setError(error, Error::create(CocoaErrorDomain, CocoaError::FileReadNoSuchFile,
                                      {{LocalizedDescriptionKey, QStringLiteral("The bill of materials %1 cannot be read").arg(path)},
                                       {FilePathErrorKey, path}}));
        return std::nullopt;
    }
    return readBillOfMaterials(file.readAll(), error);
}

} // namespace platform
