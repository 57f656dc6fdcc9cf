#pragma once

// Content that its owner may drop when memory runs short and build again
// later: a loaded library snapshot is the typical case. A Cache discards the
// content of discardable objects that it evicts.
//
// Users of the content bracket their use with beginContentAccess() and
// endContentAccess() (or hold a ContentAccess); while any access is held the
// content stays. Everything else may discard it at any time through
// discardContentIfPossible(), which does nothing while the content is in use.
//
// Any thread; implementations guard their access count themselves. A discard
// may complete later (a snapshot drops its stack on the main thread), so
// isContentDiscarded() can still answer false right after
// discardContentIfPossible().

#include <utility>

namespace platform {

class DiscardableContent
{
public:
    virtual ~DiscardableContent() = default;

    // Marks the content in use. True when the caller may use it; every true
    // is paired with one endContentAccess(). False when the content is gone
    // and cannot be had again; then no access is held. An object that builds
    // its content again on demand may answer true always.
    virtual bool beginContentAccess() = 0;
    // Ends one access; a call without an access held changes nothing.
    virtual void endContentAccess() = 0;
    // Drops the content when no access is held; otherwise does nothing.
    virtual void discardContentIfPossible() = 0;
    virtual bool isContentDiscarded() const = 0;

protected:
    DiscardableContent() = default;
    DiscardableContent(const DiscardableContent&) = default;
    DiscardableContent& operator=(const DiscardableContent&) = default;
};

// One content access for a scope, or for as long as a member holds it:
//     platform::ContentAccess access(*archive);
//     if (!access) return;   // the content is gone
// Move-only; ends the access when destroyed or reset.
class ContentAccess
{
public:
    ContentAccess() = default;
    explicit ContentAccess(DiscardableContent& content)
        : m_content(content.beginContentAccess() ? &content : nullptr)
    {
    }
    ContentAccess(ContentAccess&& other) noexcept : m_content(std::exchange(other.m_content, nullptr)) {}
    ContentAccess& operator=(ContentAccess&& other) noexcept
    {
        if (this != &other) {
            reset();
            m_content = std::exchange(other.m_content, nullptr);
        }
        return *this;
    }
    ContentAccess(const ContentAccess&) = delete;
    ContentAccess& operator=(const ContentAccess&) = delete;
    ~ContentAccess() { reset(); }

    // Whether the access was granted (and not yet ended).
    explicit operator bool() const { return m_content != nullptr; }

    void reset()
    {
        if (auto* content = std::exchange(m_content, nullptr))
            content->endContentAccess();
    }

private:
    DiscardableContent* m_content = nullptr;
};

} // namespace platform
