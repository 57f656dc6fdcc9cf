#include "Varnel/Source/Readers/VLReaderToolkit.h"

#include "Platform/Foundation/Exception.h"
#include "Platform/ObjectStore/AttributeDescription.h"
#include "Varnel/Source/Model/VLIDList.h"

#include <algorithm>
#include <limits>
#include <numeric>

namespace VLReaderToolkit {

namespace {

QStringList joinedKeys(std::initializer_list<const QStringList*> parts)
{
    QStringList keys;
    for (const QStringList* part : parts)
        keys += *part;
    return keys;
}

const QStringList& basePhotoKeys()
{
    static const QStringList keys{
        QStringLiteral("date"),          QStringLiteral("comment"),        QStringLiteral("filename"),
        QStringLiteral("guid"),          QStringLiteral("hidden"),         QStringLiteral("latitude"),
        QStringLiteral("longitude"),     QStringLiteral("flagged"),        QStringLiteral("metaModDate"),
        QStringLiteral("modificationDate"), QStringLiteral("name"),        QStringLiteral("rating"),
        QStringLiteral("showInLibrary"), QStringLiteral("visible"),        QStringLiteral("editState"),
        QStringLiteral("editListData"),  QStringLiteral("rawMethodVersion"), QStringLiteral("eventID"),
        QStringLiteral("eventName"),     QStringLiteral("isEdited"),       QStringLiteral("rotation")};
    return keys;
}

const QStringList& smartAlbumPhotoKeys()
{
    static const QStringList keys{QStringLiteral("aperture"),     QStringLiteral("focalLength"),
                                  QStringLiteral("cameraModel"),  QStringLiteral("cameraMake"),
                                  QStringLiteral("flash"),        QStringLiteral("isoSpeedRating"),
                                  QStringLiteral("shutterSpeed")};
    return keys;
}

const QStringList& imageAdjustmentPhotoKeys()
{
    static const QStringList keys{QStringLiteral("processedWidth"), QStringLiteral("processedHeight"),
                                  QStringLiteral("renderVersion")};
    return keys;
}

// A text of decimal digits (surrounding blanks allowed) as a 64-bit id.
std::optional<std::int64_t> digitsValue(QStringView text)
{
    text = text.trimmed();
    if (text.isEmpty())
        return std::nullopt;
    std::uint64_t value = 0;
    for (QChar c : text) {
        if (c < u'0' || c > u'9')
            return std::nullopt;
        const std::uint64_t digit = c.unicode() - u'0';
        if (value > (std::uint64_t(std::numeric_limits<std::int64_t>::max()) - digit) / 10)
            return std::nullopt;
        value = value * 10 + digit;
    }
    return std::int64_t(value);
}

// A number that is a whole 64-bit signed value.
std::optional<std::int64_t> integralValue(const platform::Value& value)
{
    if (!value.isNumber())
        return std::nullopt;
    if (value.isReal()) {
        const double d = value.toDouble();
        if (!(d >= -9223372036854775808.0 && d < 9223372036854775808.0) || d != double(std::int64_t(d)))
            return std::nullopt;
        return std::int64_t(d);
    }
    const std::int64_t asSigned = value.toInt64();
    if (asSigned < 0 && value.toDouble() > 0)  // an unsigned value above the signed range
        return std::nullopt;
    return asSigned;
}

} // namespace

const QStringList& namedFaceKeys()
{
    // manualOrder: the person's place in the photo application's own order.
    static const QStringList keys{QStringLiteral("name"), QStringLiteral("email"), QStringLiteral("fullName"),
                                  QStringLiteral("manualOrder")};
    return keys;
}

const QStringList& placeAttributeKeys(bool allAttributes)
{
    static const QStringList all{QStringLiteral("latitude"),     QStringLiteral("longitude"),
                                 QStringLiteral("geoVersion"),   QStringLiteral("type"),
                                 QStringLiteral("subtype"),      QStringLiteral("recordLocator"),
                                 QStringLiteral("maxLatitude"),  QStringLiteral("maxLongitude"),
                                 QStringLiteral("minLatitude"),  QStringLiteral("minLongitude"),
                                 QStringLiteral("userDefined"),  QStringLiteral("boundaryData")};
    static const QStringList reduced{QStringLiteral("type"), QStringLiteral("userDefined")};
    return allAttributes ? all : reduced;
}

const QStringList& photoAttributeKeys(bool smartAlbumFilterKeys, bool imageAdjustmentKeys)
{
    static const QStringList plain = basePhotoKeys();
    static const QStringList withFilters = joinedKeys({&basePhotoKeys(), &smartAlbumPhotoKeys()});
    static const QStringList withAdjustments = joinedKeys({&basePhotoKeys(), &imageAdjustmentPhotoKeys()});
    static const QStringList withBoth =
        joinedKeys({&basePhotoKeys(), &smartAlbumPhotoKeys(), &imageAdjustmentPhotoKeys()});
    if (smartAlbumFilterKeys)
        return imageAdjustmentKeys ? withBoth : withFilters;
    return imageAdjustmentKeys ? withAdjustments : plain;
}

const QStringList& eventKeys()
{
    static const QStringList keys{QStringLiteral("name"),     QStringLiteral("guid"),
                                  QStringLiteral("comment"),  QStringLiteral("date"),
                                  QStringLiteral("latitude"), QStringLiteral("longitude"),
                                  QStringLiteral("radius"),   QStringLiteral("keyPhotoKey")};
    return keys;
}

const QStringList* albumKeysForEntityName(const QString& entityName)
{
    static const QStringList album{QStringLiteral("name"), QStringLiteral("guid"), QStringLiteral("comment")};
    static const QStringList book{QStringLiteral("name"), QStringLiteral("guid"), QStringLiteral("comment"),
                                  QStringLiteral("bookProductType")};
    static const QStringList published{QStringLiteral("name"), QStringLiteral("guid"), QStringLiteral("comment"),
                                       QStringLiteral("publishedURL"), QStringLiteral("publishServiceKey")};
    if (entityName == QLatin1String("VLAlbum") || entityName == QLatin1String("VLSmartAlbum"))
        return &album;
    if (entityName == QLatin1String("VLBookAlbum"))
        return &book;
    if (entityName == QLatin1String("VLPublishedAlbum"))
        return &published;
    return nullptr;
}

platform::Value attributeValue(const platform::AttributeDescription* attribute, const platform::Value& value,
                               bool* wrongKind)
{
    if (wrongKind)
        *wrongKind = false;
    if (value.isNone() || value.isNull())
        return {};
    if (!attribute)
        return value;
    try {
        return attribute->coerceValue(value);
    } catch (const platform::Exception&) {
        // Damaged source data: one bad value must not end the read.
        if (wrongKind)
            *wrongKind = true;
        return {};
    }
}

namespace {

// Text that is a whole number and nothing else (a sign, decimal digits):
// iPhoto keeps some integers in text columns (a place's record locator).
// Anything more, blanks included, is no number.
platform::Value wholeNumberOfText(const QString& text)
{
    qsizetype digitsFrom = 0;
    if (!text.isEmpty() && (text.front() == u'-' || text.front() == u'+'))
        digitsFrom = 1;
    if (text.size() == digitsFrom)
        return {};
    for (qsizetype i = digitsFrom; i < text.size(); ++i)
        if (text[i] < u'0' || text[i] > u'9')
            return {};
    bool ok = false;
    const qlonglong number = text.toLongLong(&ok);
    return ok ? platform::Value(std::int64_t(number)) : platform::Value();
}

} // namespace

platform::Value columnValueOfAttributeKind(const platform::AttributeDescription* attribute, const platform::Value& value)
{
    if (value.isNull())
        return {};
    if (!attribute || value.isNone())
        return value;
    switch (attribute->attributeType()) {
    case platform::AttributeType::Integer16:
    case platform::AttributeType::Integer32:
    case platform::AttributeType::Integer64:
        if (value.isString())
            return wholeNumberOfText(value.string());
        return value.isNumber() ? value : platform::Value();
    case platform::AttributeType::Float:
    case platform::AttributeType::Double:
    case platform::AttributeType::Boolean:
    case platform::AttributeType::Date:
        return value.isNumber() ? value : platform::Value();
    case platform::AttributeType::String:
        return value.isString() || value.isNumber() ? value : platform::Value();
    case platform::AttributeType::Binary:
        return value.isData() ? value : platform::Value();
    default:
        return value;
    }
}

std::vector<std::size_t> siblingOrder(const std::vector<std::optional<std::int64_t>>& indexes)
{
    std::vector<std::size_t> indexed;
    std::vector<std::size_t> unindexed;
    for (std::size_t position = 0; position < indexes.size(); ++position)
        (indexes[position] ? indexed : unindexed).push_back(position);
    std::stable_sort(indexed.begin(), indexed.end(),
                     [&](std::size_t a, std::size_t b) { return *indexes[a] < *indexes[b]; });
    indexed.insert(indexed.end(), unindexed.begin(), unindexed.end());
    return indexed;
}

std::vector<std::int64_t> breakParentLoops(QHash<std::int64_t, std::int64_t>& parents)
{
    // Each node is walked up once: 1 while on the current path, 2 when done.
    // Meeting a node of the current path closes a loop made of the path from
    // that node on.
    std::vector<std::int64_t> nodes;
    nodes.reserve(parents.size());
    for (auto it = parents.cbegin(); it != parents.cend(); ++it)
        nodes.push_back(it.key());
    std::sort(nodes.begin(), nodes.end());

    QHash<std::int64_t, int> state;
    state.reserve(parents.size());
    QHash<std::int64_t, std::size_t> positionOnPath;
    std::vector<std::int64_t> path;
    std::vector<std::int64_t> broken;
    for (std::int64_t start : nodes) {
        if (state.value(start))
            continue;
        path.clear();
        positionOnPath.clear();
        std::int64_t node = start;
        while (true) {
            state.insert(node, 1);
            positionOnPath.insert(node, path.size());
            path.push_back(node);
            const std::int64_t parent = parents.value(node, 0);
            if (parent == 0 || !parents.contains(parent))
                break;
            const int parentState = state.value(parent);
            if (parentState == 2)
                break;
            if (parentState == 1) {
                const auto first = path.begin() + std::ptrdiff_t(positionOnPath.value(parent));
                const std::int64_t lowest = *std::min_element(first, path.end());
                parents.insert(lowest, 0);
                broken.push_back(lowest);
                break;
            }
            node = parent;
        }
        for (std::int64_t member : path)
            state.insert(member, 2);
    }
    std::sort(broken.begin(), broken.end());
    return broken;
}

const platform::ValueDictionary* albumDictionaryWithID(const platform::ValueDictionary& albumData,
                                                       std::int64_t albumID)
{
    const auto albums = albumData.find(QStringLiteral("List of Albums"));
    if (albums == albumData.end() || !albums->second.isArray())
        return nullptr;
    for (const platform::Value& album : albums->second.array()) {
        if (!album.isDictionary())
            continue;
        const std::optional<std::int64_t> id = integralValue(album.value(QStringLiteral("AlbumId")));
        if (id && *id == albumID)
            return &album.dictionary();
    }
    return nullptr;
}

std::shared_ptr<VLIDList> idListFromKeyList(const platform::Value& keyList)
{
    if (!keyList.isArray())
        return nullptr;
    const platform::ValueArray& elements = keyList.array();
    auto ids = std::make_shared<VLIDList>(std::max<std::uint64_t>(elements.size(), 1));
    for (const platform::Value& element : elements) {
        std::optional<std::int64_t> id;
        if (element.isString())
            id = digitsValue(element.string());
        else
            id = integralValue(element);
        if (id)
            ids->addId(*id);
    }
    return ids;
}

std::shared_ptr<VLIDList> idListFromKeyListString(const platform::Value& keyListString)
{
    if (!keyListString.isString())
        return nullptr;
    const QString& text = keyListString.string();
    auto ids = std::make_shared<VLIDList>();
    for (QStringView piece : QStringView(text).split(u',')) {
        if (piece.trimmed().isEmpty()) {
            ids->addId(0);
            continue;
        }
        if (const std::optional<std::int64_t> id = digitsValue(piece))
            ids->addId(*id);
    }
    return ids;
}

} // namespace VLReaderToolkit
