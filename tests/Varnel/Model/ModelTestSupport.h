#pragma once

// Helpers shared by the model's tests.

#include "Platform/Foundation/Date.h"
#include "Platform/Foundation/Exception.h"
#include "Platform/Foundation/TimeZone.h"

#include <QtCore/QDateTime>

#include <gtest/gtest.h>

namespace modeltest {

// A date from an ISO 8601 text with its offset ("2013-03-10T12:00:00-04:00").
inline platform::Date dateFromIso(const char* text)
{
    const QDateTime dateTime = QDateTime::fromString(QString::fromLatin1(text), Qt::ISODate);
    EXPECT_TRUE(dateTime.isValid()) << text;
    return platform::Date::fromQDateTime(dateTime);
}

inline platform::TimeZone zoneNamed(const char* name)
{
    const auto zone = platform::TimeZone::named(QString::fromLatin1(name));
    EXPECT_TRUE(zone) << name;
    return zone.value_or(platform::TimeZone::gmt());
}

// The reason of the internal-inconsistency exception that `fn` throws.
template <class Fn>
QString reasonOf(Fn&& fn)
{
    try {
        fn();
    } catch (const platform::Exception& e) {
        EXPECT_EQ(e.name(), platform::Exception::InternalInconsistency);
        return e.reason();
    }
    ADD_FAILURE() << "no exception";
    return {};
}

} // namespace modeltest
