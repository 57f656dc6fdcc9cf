#include "ZRFoundation/ZRFileManagerErrorHandler.h"

#include "Platform/Files/FileManager.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <cerrno>

TEST(ZRFileManagerErrorHandler, RecordsTheFailureOnceAndStops)
{
    ZRFileManagerErrorHandler& handler = ZRFileManagerErrorHandler::sharedHandler();
    EXPECT_EQ(&handler, &ZRFileManagerErrorHandler::sharedHandler());
    platform::FileManager manager;

    errno = EACCES;
    EXPECT_FALSE(handler.fileManagerShouldProceedAfterError(manager, {{"Error", "Could not copy"}}));
    const platform::ErrorPtr error = handler.lastError();
    ASSERT_TRUE(error);
    EXPECT_EQ(error->domain(), platform::POSIXErrorDomain);
    EXPECT_EQ(error->code(), EACCES);
    EXPECT_EQ(error->localizedDescription(), "Could not copy");
    EXPECT_FALSE(handler.lastError());  // read once

    // No errno, no error: a stale one is not passed off as this failure's.
    handler.setLastError(error);
    errno = 0;
    EXPECT_FALSE(handler.fileManagerShouldProceedAfterError(manager, {{"Error", "?"}}));
    EXPECT_FALSE(handler.lastError());
}
