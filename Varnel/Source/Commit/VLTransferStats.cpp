#include "Varnel/Source/Commit/VLTransferStats.h"

#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/Class.h"
#include "Platform/Foundation/Exception.h"
#include "Platform/Foundation/Format.h"

#include <QtCore/QFile>

const QString VLTransferStatsPhotosImported = QStringLiteral("photosImported");
const QString VLTransferStatsAlbumsCopied = QStringLiteral("albumsCopied");
const QString VLTransferStatsEventsCopied = QStringLiteral("eventsCopied");
const QString VLTransferStatsDuplicatesSkipped = QStringLiteral("duplicatesSkipped");
const QString VLTransferStatsPhotosNotFound = QStringLiteral("photosNotFound");
const QString VLTransferStatsPhotosNoData = QStringLiteral("photosNoData");
const QString VLTransferStatsPhotosImportFailed = QStringLiteral("photosImportFailed");
const QString VLTransferStatsErrorsLogged = QStringLiteral("errorsLogged");
const QString VLTransferStatsPhotosTransferred = QStringLiteral("photosTransferred");
const QString VLTransferStatsPhotosFlagged = QStringLiteral("photosFlagged");
const QString VLTransferStatsPhotosTrashed = QStringLiteral("photosTrashed");
const QString VLTransferStatsPhotosHidden = QStringLiteral("photosHidden");
const QString VLTransferStatsPhotosAssignedKeyword = QStringLiteral("photosAssignedKeyword");
const QString VLTransferStatsChangesNotWritten = QStringLiteral("changesNotWritten");
const QString VLTransferStatsPhotosAddedToAlbum = QStringLiteral("photosAddedToAlbum");

const platform::Class& VLTransferStats::staticClass()
{
    static const platform::Class cls(platform::ClassBuilder<VLTransferStats>(QStringLiteral("VLTransferStats")));
    return cls;
}
PLATFORM_REGISTER_CLASS(VLTransferStats);

namespace vltransferstats {

// The texts of the main bundle, or none when it has no such resource (a
// resource that exists but cannot be read counts as empty).
std::optional<platform::ValueDictionary> readFormattingDictionary()
{
    const auto bundle = platform::Bundle::main();
    if (!bundle)
        return std::nullopt;
    const QString path = bundle->pathForResource(QStringLiteral("VLTransferStats"), QStringLiteral("strings"));
    if (path.isEmpty())
        return std::nullopt;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return platform::ValueDictionary();
    return platform::parseStringsTable(file.readAll()).value_or(platform::ValueDictionary());
}

void requireKey(const QString& key)
{
    if (key.isEmpty())
        platform::Exception::raise(platform::Exception::InternalInconsistency,
                                   QStringLiteral("VLTransferStats tried to lookup formatting string for nil key"));
}

} // namespace vltransferstats

VLTransferStats::VLTransferStats()
    : m_formattingDictionary(vltransferstats::readFormattingDictionary())
{
}

VLTransferStats::~VLTransferStats() = default;

QStringList VLTransferStats::allKeys() const
{
    std::lock_guard lock(m_mutex);
    QStringList keys;
    for (const auto& entry : m_countTable)
        keys << entry.first;
    return keys;
}

std::uint64_t VLTransferStats::countForKey(const QString& key) const
{
    std::lock_guard lock(m_mutex);
    const auto found = m_countTable.find(key);
    return found == m_countTable.end() ? 0 : found->second;
}

void VLTransferStats::incrementCountForKey(const QString& key)
{
    std::lock_guard lock(m_mutex);
    ++m_countTable[key];
}

void VLTransferStats::addCountForKey(std::uint64_t count, const QString& key)
{
    if (count == 0)
        return;
    std::lock_guard lock(m_mutex);
    m_countTable[key] += count;
}

void VLTransferStats::setCount(std::uint64_t count, const QString& key)
{
    std::lock_guard lock(m_mutex);
    if (count == 0)
        m_countTable.erase(key);
    else
        m_countTable[key] = count;
}

void VLTransferStats::addCountsFromStats(const VLTransferStats& other)
{
    if (&other == this) {
        std::lock_guard lock(m_mutex);
        for (auto& entry : m_countTable)
            entry.second *= 2;
        return;
    }
    std::map<QString, std::uint64_t> added;
    {
        std::lock_guard lock(other.m_mutex);
        added = other.m_countTable;
    }
    std::lock_guard lock(m_mutex);
    for (const auto& [key, count] : added)
        m_countTable[key] += count;
}

QString VLTransferStats::textForKey(const QString& textKey) const
{
    std::lock_guard lock(m_mutex);
    if (!m_formattingDictionary)
        return QString();
    const auto found = m_formattingDictionary->find(textKey);
    return found == m_formattingDictionary->end() || !found->second.isString() ? QString() : found->second.string();
}

QString VLTransferStats::localizedFormatStringForKey(const QString& key, std::uint64_t count) const
{
    vltransferstats::requireKey(key);
    const char* suffix = count == 0 ? "-zero" : count == 1 ? "-singular" : "-plural";
    return textForKey(key + QLatin1String(suffix));
}

QString VLTransferStats::localizedSearchHintForKey(const QString& key) const
{
    vltransferstats::requireKey(key);
    return textForKey(key + QStringLiteral("-searchHint"));
}

QString VLTransferStats::localizedCompletionMessageWithKeyOrdering(const std::optional<QStringList>& keyOrdering) const
{
    QStringList lines;
    for (const QString& key : keyOrdering ? *keyOrdering : allKeys()) {
        const std::uint64_t count = countForKey(key);
        const QString format = localizedFormatStringForKey(key, count);
        if (!format.isNull())
            lines << platform::format(format, static_cast<unsigned long>(count));
    }
    return lines.join(u'\n');
}

QString VLTransferStats::localizedSearchHintMessageWithKeyOrdering(const std::optional<QStringList>& keyOrdering) const
{
    QStringList hints;
    for (const QString& key : keyOrdering ? *keyOrdering : allKeys()) {
        const QString hint = localizedSearchHintForKey(key);
        if (!hint.isNull())
            hints << hint;
    }
    return hints.join(u'\n');
}

std::optional<platform::ValueDictionary> VLTransferStats::formattingDictionary() const
{
    std::lock_guard lock(m_mutex);
    return m_formattingDictionary;
}

void VLTransferStats::setFormattingDictionary(const std::optional<platform::ValueDictionary>& formattingDictionary)
{
    std::lock_guard lock(m_mutex);
    m_formattingDictionary = formattingDictionary;
}

platform::ValueDictionary VLTransferStats::debugDictionary() const
{
    platform::ValueDictionary dictionary = ZRObject::debugDictionary();
    platform::ValueDictionary counts;
    {
        std::lock_guard lock(m_mutex);
        for (const auto& [key, count] : m_countTable)
            counts[key] = platform::Value(static_cast<unsigned long long>(count));
    }
    dictionary[QStringLiteral("countTable")] = platform::Value(std::move(counts));
    return dictionary;
}
