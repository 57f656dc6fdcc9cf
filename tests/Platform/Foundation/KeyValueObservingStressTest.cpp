// Threads change observed values while other threads add and end
// observations. Meant to be run under ThreadSanitizer as well (the tsan
// preset); it runs for about a second.

#include "Platform/Foundation/Class.h"
#include "Platform/Foundation/KeyValueObserving.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <random>
#include <thread>

using platform::KeyValueChange;
using platform::ObservationToken;
using platform::ObservingOption;
using platform::ObservingOptions;
using platform::Value;

namespace {

// Guards its own fields, so that observers on other threads may read it while
// its owner changes it. Notices are sent without the lock held.
class Sample : public platform::Object
{
    PLATFORM_OBJECT(Sample, platform::Object)
public:
    int level() const
    {
        std::lock_guard lock(m_mutex);
        return m_level;
    }
    void setLevel(int level)
    {
        willChangeValueForKey(QStringLiteral("level"));
        {
            std::lock_guard lock(m_mutex);
            m_level = level;
        }
        didChangeValueForKey(QStringLiteral("level"));
    }
    int twice() const { return 2 * level(); }

    Sample* link() const
    {
        std::lock_guard lock(m_mutex);
        return m_link;
    }
    void setLink(Sample* link)
    {
        willChangeValueForKey(QStringLiteral("link"));
        {
            std::lock_guard lock(m_mutex);
            m_link = link;
        }
        didChangeValueForKey(QStringLiteral("link"));
    }
    int linkLevel() const
    {
        Sample* l = link();
        return l ? l->level() : -1;
    }

private:
    mutable std::mutex m_mutex;
    int m_level = 0;
    Sample* m_link = nullptr;
};

const platform::Class& Sample::staticClass()
{
    static const platform::Class cls(platform::ClassBuilder<Sample>(QStringLiteral("StressSample"))
                                         .attribute<&Sample::level, &Sample::setLevel>(QStringLiteral("level"))
                                         .manualNotification(QStringLiteral("level"))
                                         .attribute<&Sample::twice>(QStringLiteral("twice"))
                                         .dependentKey(QStringLiteral("twice"), {QStringLiteral("level")})
                                         .toOne<&Sample::link, &Sample::setLink>(QStringLiteral("link"))
                                         .manualNotification(QStringLiteral("link"))
                                         .attribute<&Sample::linkLevel>(QStringLiteral("linkLevel"))
                                         .dependentKey(QStringLiteral("linkLevel"), {QStringLiteral("link.level")}));
    return cls;
}

} // namespace

TEST(KeyValueObservingStressTest, ValuesChangeWhileObserversComeAndGo)
{
    constexpr int SamplesPerWriter = 4;
    constexpr int Writers = 2;
    constexpr int Observers = 2;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(1000);

    std::vector<std::unique_ptr<Sample>> samples;
    for (int i = 0; i < SamplesPerWriter * Writers; ++i)
        samples.push_back(std::make_unique<Sample>());

    std::atomic<long> notices{0};
    std::atomic<long> badNotices{0};
    std::atomic<long> observations{0};
    auto callback = [&](platform::Object&, const KeyValueChange& change) {
        ++notices;
        // Every observed value here is a number (or none when a link is missing).
        if (change.newValue.hasValue() && !change.newValue.isNumber() && !change.newValue.isObject())
            ++badNotices;
    };

    // Each writer changes its own samples; links may point into other groups.
    std::vector<std::thread> threads;
    for (int w = 0; w < Writers; ++w) {
        threads.emplace_back([&, w] {
            std::mt19937 random(static_cast<unsigned>(w + 1));
            while (std::chrono::steady_clock::now() < deadline) {
                Sample& sample = *samples[static_cast<std::size_t>(w * SamplesPerWriter + random() % SamplesPerWriter)];
                switch (random() % 4) {
                case 0:
                    sample.setLink(random() % 3 ? samples[random() % samples.size()].get() : nullptr);
                    break;
                case 1:
                    sample.setValue(Value(static_cast<int>(random() % 100)), "level");
                    break;
                default:
                    sample.setLevel(static_cast<int>(random() % 100));
                    break;
                }
            }
        });
    }
    const QStringList keyPaths{"level", "twice", "link.level", "link.twice", "linkLevel", "link.link.level"};
    for (int o = 0; o < Observers; ++o) {
        threads.emplace_back([&, o] {
            std::mt19937 random(static_cast<unsigned>(100 + o));
            std::vector<ObservationToken> tokens(16);
            while (std::chrono::steady_clock::now() < deadline) {
                ObservationToken& slot = tokens[random() % tokens.size()];
                if (slot.isValid() && random() % 2) {
                    slot.reset();
                    continue;
                }
                ObservingOptions options;
                if (random() % 2)
                    options |= ObservingOption::New;
                if (random() % 2)
                    options |= ObservingOption::Old;
                if (random() % 4 == 0)
                    options |= ObservingOption::Prior;
                Sample& sample = *samples[random() % samples.size()];
                slot = platform::observe(sample, keyPaths[static_cast<qsizetype>(random() % keyPaths.size())], options,
                                         callback);
                ++observations;

                if (random() % 16 == 0) {
                    // A shared object that goes away while the writers' changes
                    // still reach it through its link.
                    auto shared = std::make_shared<Sample>();
                    shared->setLink(samples[random() % samples.size()].get());
                    auto sharedToken = platform::observe(*shared, "link.level", ObservingOption::New, callback);
                    shared->setLevel(1);
                    shared.reset();
                    sharedToken.reset();
                    // One never in a shared_ptr, changed by this thread only.
                    auto owned = std::make_unique<Sample>();
                    auto ownedToken = platform::observe(*owned, "twice", ObservingOption::Old, callback);
                    owned->setLevel(2);
                    owned.reset();
                    ownedToken.reset();
                }
            }
        });
    }
    for (auto& thread : threads)
        thread.join();

    EXPECT_GT(notices.load(), 0);
    EXPECT_GT(observations.load(), 0);
    EXPECT_EQ(badNotices.load(), 0);

    // Quiet again: one observer per sample hears each change once.
    std::atomic<int> heard{0};
    std::vector<ObservationToken> tokens;
    for (const auto& sample : samples) {
        tokens.push_back(platform::observe(*sample, "twice", ObservingOption::New,
                                           [&](platform::Object&, const KeyValueChange&) { ++heard; }));
    }
    for (const auto& sample : samples)
        sample->setLevel(7);
    EXPECT_EQ(heard.load(), static_cast<int>(samples.size()));
}
