#include "support/TestSupport.h"

#include "ZRFoundation/ZRErrorAdditions.h"
#include "ZRFoundation/ZRMD5Operation.h"

#include "Platform/Foundation/MainQueue.h"
#include "Platform/Foundation/OperationQueue.h"

#include <gtest/gtest.h>

#include <QtCore/QBuffer>
#include <QtCore/QFile>

#include <atomic>
#include <cstring>
#include <chrono>
#include <vector>

using namespace std::chrono_literals;

namespace {

// An endless stream of zeros, or one that fails on its first read.
class TestStream : public QIODevice
{
public:
    explicit TestStream(bool fails)
        : m_fails(fails)
    {
        open(QIODevice::ReadOnly);
    }
    bool isSequential() const override { return true; }
    bool atEnd() const override { return false; }
    qint64 bytesAvailable() const override { return 1 << 20; }
    std::atomic<int> reads{0};

protected:
    qint64 readData(char* data, qint64 maxSize) override
    {
        ++reads;
        if (m_fails)
            return -1;
        std::memset(data, 0, static_cast<size_t>(maxSize));
        return maxSize;
    }
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    bool m_fails;
};

std::shared_ptr<QIODevice> bufferWith(const QByteArray& data)
{
    auto buffer = std::make_shared<QBuffer>();
    buffer->setData(data);
    buffer->open(QIODevice::ReadOnly);
    return buffer;
}

} // namespace

TEST(ZRMD5Operation, DigestsOfKnownTexts)
{
    struct Case {
        QByteArray data;
        std::uint64_t bufferSize;
        QByteArray hex;
    };
    const std::vector<Case> cases = {
        {QByteArray(), 524288, "d41d8cd98f00b204e9800998ecf8427e"},
        {"abc", 524288, "900150983cd24fb0d6963f7d28e17f72"},
        {"The quick brown fox jumps over the lazy dog", 524288, "9e107d9d372bb6826bd81d3542a419d6"},
        // Read in pieces of 7 bytes: none is lost or repeated at the seams.
        {"The quick brown fox jumps over the lazy dog", 7, "9e107d9d372bb6826bd81d3542a419d6"},
        {QByteArray(1000000, 'a'), 4096, "7707d6ae4e027c70eea2a935c2296f21"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.hex.toStdString());
        auto operation = std::make_shared<ZRMD5Operation>(bufferWith(c.data), c.data.size());
        operation->setBufferSize(c.bufferSize);
        operation->start();
        EXPECT_FALSE(operation->operationError());
        EXPECT_EQ(operation->operationResult().toData().toHex(), c.hex);
    }
    EXPECT_EQ(ZRMD5Operation::calculateMD5ForStream(bufferWith("abc")).toHex(),
              QByteArray("900150983cd24fb0d6963f7d28e17f72"));
}

TEST(ZRMD5Operation, DigestsFilesByPath)
{
    testsupport::TemporaryFolder folder;
    const QString empty = folder.filePath(QStringLiteral("empty"));
    const QString text = folder.filePath(QStringLiteral("text"));
    QFile(empty).open(QIODevice::WriteOnly);
    {
        QFile file(text);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("abc");
    }
    EXPECT_EQ(ZRMD5Operation::calculateMD5ForPath(empty).toHex(), QByteArray("d41d8cd98f00b204e9800998ecf8427e"));
    EXPECT_EQ(ZRMD5Operation::calculateMD5ForPath(text).toHex(), QByteArray("900150983cd24fb0d6963f7d28e17f72"));
    EXPECT_TRUE(ZRMD5Operation::calculateMD5ForPath(folder.filePath(QStringLiteral("missing"))).isNull());
}

TEST(ZRMD5Operation, KnownSizeReportsTheFraction)
{
    auto operation = std::make_shared<ZRMD5Operation>(bufferWith(QByteArray(1048576, 'x')), 1048576);
    EXPECT_TRUE(operation->knowsPercentComplete());
    EXPECT_FALSE(std::make_shared<ZRMD5Operation>(bufferWith("x"))->knowsPercentComplete());
    // As a sub-operation its digest comes back through the parent.
    class Parent : public ZROperation
    {
    public:
        std::shared_ptr<ZRMD5Operation> child;
        platform::Value performOperationWithError(platform::ErrorPtr* error) override
        {
            return performSubOperation(child, 1.0f, error);
        }
    };
    auto parent = std::make_shared<Parent>();
    parent->child = operation;
    const auto queue = platform::OperationQueue::create();
    queue->addOperation(parent);
    ASSERT_TRUE(platform::runMainLoopUntil([&] { return parent->isFinished(); }, 10s));
    EXPECT_FALSE(parent->operationError());
    EXPECT_EQ(parent->operationResult().toData().size(), 16);
}

TEST(ZRMD5Operation, ReadErrorEndsTheWorkWithoutADigest)
{
    auto operation = std::make_shared<ZRMD5Operation>(std::make_shared<TestStream>(true));
    operation->start();
    const platform::ErrorPtr error = operation->operationError();
    ASSERT_TRUE(error);
    EXPECT_EQ(error->domain(), platform::POSIXErrorDomain);
    EXPECT_EQ(error->code(), -1);
    EXPECT_EQ(error->localizedDescription(), QStringLiteral("Error -1 occurred trying to read file data"));
    EXPECT_TRUE(operation->operationResult().isNone());
    EXPECT_TRUE(ZRMD5Operation::calculateMD5ForStream(std::make_shared<TestStream>(true)).isNull());
}

TEST(ZRMD5Operation, StopsWhilePausedAndEndsWhenCancelled)
{
    auto stream = std::make_shared<TestStream>(false);
    auto operation = std::make_shared<ZRMD5Operation>(stream);
    operation->setBufferSize(4096);
    const auto queue = platform::OperationQueue::create();
    queue->addOperation(operation);
    ASSERT_TRUE(platform::runMainLoopUntil([&] { return stream->reads.load() > 10; }, 5s));
    operation->pause();
    platform::runMainLoopUntil([] { return false; }, 20ms);
    const int pausedAt = stream->reads.load();
    operation->cancel();
    platform::runMainLoopUntil([] { return false; }, 50ms);
    EXPECT_EQ(stream->reads.load(), pausedAt);
    EXPECT_FALSE(operation->isFinished());
    operation->unpause();
    ASSERT_TRUE(platform::runMainLoopUntil([&] { return operation->isFinished(); }, 5s));
    ASSERT_TRUE(operation->operationError());
    EXPECT_TRUE(isUserCancelledError(operation->operationError()));
    EXPECT_TRUE(operation->operationResult().isNone());
}
