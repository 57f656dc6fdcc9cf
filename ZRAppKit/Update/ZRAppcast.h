#pragma once

// An update feed: the items of an RSS 2.0 document, in feed order (the maker
// lists the newest release first).
//
// The feed is outside input: a document above MaximumSize is refused before
// it is read, and one with a DTD that declares entities is refused, so no
// entity is ever expanded (QXmlStreamReader fetches no external entity).
// Items without an enclosure "url" or a "varn:version" are passed over with a
// log line. Any thread.

#include "Platform/Foundation/Error.h"

#include <QtCore/QByteArray>

#include <memory>
#include <vector>

class ZRAppcastItem;

class ZRAppcast
{
public:
    static constexpr qsizetype MaximumSize = 1024 * 1024;

    // Null, with the error, when the document is refused.
    static std::shared_ptr<ZRAppcast> appcastWithData(const QByteArray& data, platform::ErrorPtr* error);

    explicit ZRAppcast(std::vector<std::shared_ptr<const ZRAppcastItem>> items);

    const std::vector<std::shared_ptr<const ZRAppcastItem>>& items() const { return m_items; }

private:
    std::vector<std::shared_ptr<const ZRAppcastItem>> m_items;
};
