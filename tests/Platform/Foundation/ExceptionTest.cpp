#include "Platform/Foundation/Exception.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <stdexcept>

using platform::Exception;

TEST(ExceptionTest, AssertionsRaiseInternalInconsistency)
{
    try {
        const int count = 2;
        PLATFORM_ASSERT(count == 3);
        FAIL() << "no exception";
    } catch (const Exception& e) {
        EXPECT_EQ(e.name(), Exception::InternalInconsistency);
        EXPECT_EQ(e.reason(), "Invalid parameter not satisfying: count == 3");
        EXPECT_STREQ(e.what(), "NSInternalInconsistencyException: Invalid parameter not satisfying: count == 3");
    }
}

TEST(ExceptionTest, CaughtExceptionsAreReportedAndCounted)
{
    testsupport::ExpectCaughtExceptions expected;
    EXPECT_FALSE(platform::invokeCatchingExceptions([] { throw Exception(Exception::Generic, "boom"); }, "a block"));
    EXPECT_FALSE(platform::invokeCatchingExceptions([] { throw std::runtime_error("plain"); }, "a block"));
    EXPECT_FALSE(platform::invokeCatchingExceptions([] { throw 42; }, "a block"));
    EXPECT_TRUE(platform::invokeCatchingExceptions([] {}, "a block"));
    EXPECT_EQ(expected.count(), 3);
}

TEST(ExceptionTest, HandlerReceivesDescriptionAndPlace)
{
    QString seen;
    QString where;
    auto previous = platform::setCaughtExceptionHandler([&](const QString& d, const QString& w) {
        seen = d;
        where = w;
    });
    platform::invokeCatchingExceptions([] { throw Exception(Exception::InvalidArgument, "bad"); }, "observer of name");
    platform::setCaughtExceptionHandler(previous);
    EXPECT_EQ(seen, "NSInvalidArgumentException: bad");
    EXPECT_EQ(where, "observer of name");
}
