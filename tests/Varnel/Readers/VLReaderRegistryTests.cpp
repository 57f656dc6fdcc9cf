// Choosing readers by score: the best class, the default reader (none, a
// plain reader or a fallback chain), registration, and the choice's lines in
// the application's debug log.

#include "Varnel/Shared/ReaderTestSupport.h"

#include "Varnel/Source/Catalogue/VLLibrary.h"
#include "Varnel/Source/Model/VLArchive.h"
#include "Varnel/Source/Readers/VLArchiveLoadOperation.h"
#include "Varnel/Source/Readers/VLMultiLoadOperation.h"
#include "Varnel/Source/Readers/VLReaderRegistry.h"

#include "ZRFoundation/ZRLogManager.h"
#include "ZRFoundation/ZRToggleLogWriter.h"

#include "Platform/Foundation/Exception.h"

#include <gtest/gtest.h>

#include <map>

using namespace readertest;

namespace {

// Reader classes whose score the test sets.
template <int N>
class ScoredReader : public VLArchiveLoadOperation
{
    PLATFORM_OBJECT_WITH_CLASS(ScoredReader, VLArchiveLoadOperation, VLArchiveLoadOperationClass)

public:
    static inline std::int64_t score = -1;
    static std::int64_t scoreForLoadingArchive(const std::shared_ptr<VLArchive>& archive)
    {
        (void)archive;
        return score;
    }
};

template <int N>
const VLArchiveLoadOperationClass& ScoredReader<N>::staticClass()
{
    static const VLArchiveLoadOperationClassFor<ScoredReader<N>> cls(
        platform::ClassBuilder<ScoredReader<N>>(QStringLiteral("ScoredReader%1").arg(N)).factory());
    return cls;
}

using ReaderA = ScoredReader<1>;
using ReaderB = ScoredReader<2>;
using ReaderC = ScoredReader<3>;

// A reader subclass declared without a score of its own.
class UnscoredReader : public VLArchiveLoadOperation
{
    PLATFORM_OBJECT(UnscoredReader, VLArchiveLoadOperation)
};

const platform::Class& UnscoredReader::staticClass()
{
    static const platform::Class cls(platform::ClassBuilder<UnscoredReader>(QStringLiteral("UnscoredReader")).factory());
    return cls;
}

class ReaderRegistryTest : public ReaderTest
{
protected:
    void SetUp() override
    {
        ReaderTest::SetUp();
        m_registry.registerLoadOperationClass(ReaderA::staticClass());
        m_registry.registerLoadOperationClass(ReaderB::staticClass());
        m_registry.registerLoadOperationClass(ReaderC::staticClass());
        m_archive = makeArchive(makeLibrary(m_folder.filePath(QStringLiteral("Scored.photolibrary"))));
    }

    static void setScores(std::int64_t a, std::int64_t b, std::int64_t c)
    {
        ReaderA::score = a;
        ReaderB::score = b;
        ReaderC::score = c;
    }

    VLReaderRegistry m_registry;
    std::shared_ptr<VLArchive> m_archive;
};

QString nameOf(const platform::Class* cls)
{
    return cls ? cls->name() : QStringLiteral("none");
}

TEST_F(ReaderRegistryTest, TheBestClassScoresAboveZeroAndTheFirstMetWinsATie)
{
    const struct {
        std::int64_t a, b, c;
        const char* best;
    } cases[] = {
        {-1, -1, -1, "none"},
        {0, 0, 0, "none"},
        {1, 0, -1, "ScoredReader1"},
        {1, 9, 8, "ScoredReader2"},
        {5, 7, 7, "ScoredReader2"},
        {3, 3, 3, "ScoredReader1"},
        {-5, 0, 2, "ScoredReader3"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.a << " " << c.b << " " << c.c);
        setScores(c.a, c.b, c.c);
        EXPECT_EQ(nameOf(m_registry.bestLoadOperationClassForArchive(m_archive)), QString::fromLatin1(c.best));
    }
}

TEST_F(ReaderRegistryTest, TheDefaultReaderIsNoneOneReaderOrAFallbackChainByDescendingScore)
{
    const struct {
        std::int64_t a, b, c;
        QStringList readers;  // one name: a plain reader; more: a chain's members
    } cases[] = {
        {0, -1, 0, {}},
        {0, 4, -1, {QStringLiteral("ScoredReader2")}},
        {1, 9, 8, {QStringLiteral("ScoredReader2"), QStringLiteral("ScoredReader3"), QStringLiteral("ScoredReader1")}},
        {2, 0, 50, {QStringLiteral("ScoredReader3"), QStringLiteral("ScoredReader1")}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.a << " " << c.b << " " << c.c);
        setScores(c.a, c.b, c.c);
        const auto reader = m_registry.defaultLoadOperationForArchive(m_archive);
        if (c.readers.isEmpty()) {
            EXPECT_FALSE(reader);
            continue;
        }
        ASSERT_TRUE(reader);
        EXPECT_FALSE(reader->isExecuting() || reader->isFinished()) << "unstarted";
        const auto chain = std::dynamic_pointer_cast<VLMultiLoadOperation>(reader);
        if (c.readers.size() == 1) {
            EXPECT_FALSE(chain) << "never a chain of one";
            EXPECT_EQ(reader->className(), c.readers.front());
            continue;
        }
        ASSERT_TRUE(chain);
        EXPECT_EQ(chain->loadMode(), 0);
        QStringList members;
        for (const auto& member : chain->loadOperations())
            members.push_back(member->className());
        EXPECT_EQ(members, c.readers);
    }
}

TEST_F(ReaderRegistryTest, RegisteringTwiceChangesNothingAndANonReaderIsRefused)
{
    m_registry.registerLoadOperationClass(ReaderB::staticClass());
    EXPECT_EQ(m_registry.registeredClasses().size(), 3u);

    try {
        m_registry.registerLoadOperationClass(VLArchive::staticClass());
        ADD_FAILURE() << "a snapshot class was registered as a reader";
    } catch (const platform::Exception& exception) {
        EXPECT_EQ(exception.reason(), QStringLiteral("Tried to register load operation class VLArchive which is not a "
                                                     "subclass of VLArchiveLoadOperation"));
    }
    EXPECT_EQ(m_registry.registeredClasses().size(), 3u);

    // A reader class without a score of its own answers the base's: never chosen.
    m_registry.registerLoadOperationClass(UnscoredReader::staticClass());
    setScores(-1, -1, -1);
    EXPECT_EQ(VLReaderRegistry::scoreForClass(UnscoredReader::staticClass(), m_archive), -1);
    EXPECT_FALSE(m_registry.defaultLoadOperationForArchive(m_archive));
    EXPECT_EQ(VLReaderRegistry::scoreForClass(VLMultiLoadOperation::staticClass(), m_archive), -1);
}

TEST_F(ReaderRegistryTest, TheChoiceIsWrittenToTheApplicationsDebugLog)
{
    // The debug switch on, with its lines caught instead of the desktop file.
    const auto toggle = ZRLogManager::defaultManager()->debugLogWriter();
    const bool wasEnabled = toggle->writingEnabled();
    toggle->setWritingEnabled(true);
    const auto previous = toggle->subWriter();
    const auto recorder = std::make_shared<LineRecorder>();
    toggle->setSubWriter(recorder);

    setScores(0, 9, 8);
    const auto* best = m_registry.bestLoadOperationClassForArchive(m_archive);
    setScores(-1, -1, -1);
    const auto* none = m_registry.bestLoadOperationClassForArchive(nullptr);

    toggle->setSubWriter(previous);
    toggle->setWritingEnabled(wasEnabled);
    ASSERT_TRUE(best);
    EXPECT_FALSE(none);
    const QString path = m_archive->library()->path();
    EXPECT_EQ(recorder->lines(),
              (QStringList{QStringLiteral("Determining loader class for library ") + path,
                           QStringLiteral("Score for class ScoredReader1 = 0"),
                           QStringLiteral("Score for class ScoredReader2 = 9"),
                           QStringLiteral("Score for class ScoredReader3 = 8"),
                           QStringLiteral("Best loader class is ScoredReader2"),
                           QStringLiteral("Determining loader class for library (null)"),
                           QStringLiteral("Score for class ScoredReader1 = -1"),
                           QStringLiteral("Score for class ScoredReader2 = -1"),
                           QStringLiteral("Score for class ScoredReader3 = -1"),
                           QStringLiteral("Best loader class is (null)")}));
}

TEST_F(ReaderRegistryTest, TheSharedRegistryIsWhatTheReadersOwnClassOperationsAsk)
{
    // registerReaderClasses() ran before the suite; what it registered is
    // chosen through the class operations, which ask the shared registry.
    registerReaderClasses();
    const auto registered = VLReaderRegistry::sharedRegistry().registeredClasses();
    registerReaderClasses();
    EXPECT_EQ(VLReaderRegistry::sharedRegistry().registeredClasses(), registered) << "registering again adds nothing";
    EXPECT_EQ(VLArchiveLoadOperation::bestLoadOperationClassForArchive(m_archive),
              VLReaderRegistry::sharedRegistry().bestLoadOperationClassForArchive(m_archive));
    EXPECT_EQ(VLArchiveLoadOperation::scoreForLoadingArchive(m_archive), -1);
}

} // namespace
