#include "ZRAppKit/Update/ZRAppcast.h"

#include "ZRAppKit/Update/ZRAppcastItem.h"
#include "ZRAppKit/Update/ZRUpdateError.h"
#include "ZRAppKit/Update/ZRUpdateLogging.h"

#include <QtCore/QHash>
#include <QtCore/QXmlStreamReader>

namespace {

struct ItemText
{
    QString title;
    QString link;
    bool hasEnclosure = false;
    QHash<QString, QString> attributes;
};

// Reads one <item> up to its end tag.
ItemText readItem(QXmlStreamReader& reader)
{
    ItemText item;
    while (reader.readNextStartElement()) {
        const QStringView name = reader.name();
        if (!reader.namespaceUri().isEmpty()) {
            reader.skipCurrentElement();
        } else if (name == u"title") {
            item.title = reader.readElementText(QXmlStreamReader::SkipChildElements).trimmed();
        } else if (name == u"link") {
            item.link = reader.readElementText(QXmlStreamReader::SkipChildElements).trimmed();
        } else if (name == u"enclosure" && !item.hasEnclosure) {
            item.hasEnclosure = true;
            for (const QXmlStreamAttribute& attribute : reader.attributes())
                item.attributes.insert(attribute.qualifiedName().toString(), attribute.value().toString());
            reader.skipCurrentElement();
        } else {
            reader.skipCurrentElement();
        }
    }
    return item;
}

} // namespace

std::shared_ptr<ZRAppcast> ZRAppcast::appcastWithData(const QByteArray& data, platform::ErrorPtr* error)
{
    if (data.size() > MaximumSize) {
        platform::setError(error, ZRUpdateError(ZRUpdateErrorCode::FeedTooLarge,
                                                QStringLiteral("The update feed is larger than %1 bytes.").arg(MaximumSize)));
        return nullptr;
    }
    QXmlStreamReader reader(data);
    std::vector<std::shared_ptr<const ZRAppcastItem>> items;
    bool sawRSS = false;
    while (!reader.atEnd()) {
        const QXmlStreamReader::TokenType token = reader.readNext();
        if (token == QXmlStreamReader::DTD && !reader.entityDeclarations().isEmpty()) {
            platform::setError(error, ZRUpdateError(ZRUpdateErrorCode::FeedMalformed,
                                                    QStringLiteral("The update feed declares entities.")));
            return nullptr;
        }
        if (token != QXmlStreamReader::StartElement)
            continue;
        if (!sawRSS) {
            if (reader.name() != u"rss" || !reader.namespaceUri().isEmpty()) {
                platform::setError(error, ZRUpdateError(ZRUpdateErrorCode::FeedMalformed,
                                                        QStringLiteral("The update feed is not an RSS document.")));
                return nullptr;
            }
            sawRSS = true;
            continue;
        }
        if (reader.name() != u"item" || !reader.namespaceUri().isEmpty())
            continue;
        const qint64 line = reader.lineNumber();
        ItemText text = readItem(reader);
        if (reader.hasError())
            break;
        auto item = std::make_shared<ZRAppcastItem>(text.title, QUrl(text.link), std::move(text.attributes));
        if (!text.hasEnclosure || item->attribute(QStringLiteral("url")).isEmpty() || item->versionString().isEmpty()) {
            qCWarning(lcZRUpdate) << "Update feed item at line" << line << "has no enclosure url or version; passed over";
            continue;
        }
        items.push_back(std::move(item));
    }
    if (reader.hasError() || !sawRSS) {
        platform::setError(error, ZRUpdateError(ZRUpdateErrorCode::FeedMalformed,
                                                QStringLiteral("The update feed cannot be read: %1 (line %2).")
                                                    .arg(sawRSS ? reader.errorString() : QStringLiteral("no RSS document"))
                                                    .arg(reader.lineNumber())));
        return nullptr;
    }
    return std::make_shared<ZRAppcast>(std::move(items));
}

ZRAppcast::ZRAppcast(std::vector<std::shared_ptr<const ZRAppcastItem>> items)
    : m_items(std::move(items))
{
}
