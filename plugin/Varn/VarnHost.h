#pragma once

// The plug-in's hold on its host: the host interface table once the load
// hook found it, and small helpers over its tagged values.

#include "plugin/HostInterface/VarnHostInterface.h"

#include <initializer_list>
#include <string>

namespace varn {

// Null until the load hook found a host of ours.
extern const VarnHostInterface* host;
// Whether iPhoto has finished launching; main thread.
extern bool finishedLaunching;

// One reference of a host value, given back when the holder goes.
class HostValue
{
public:
    HostValue() = default;
    explicit HostValue(VarnHostValue* value) : m_value(value) {}
    ~HostValue() { reset(); }
    HostValue(HostValue&& other) noexcept : m_value(other.m_value) { other.m_value = nullptr; }
    HostValue& operator=(HostValue&& other) noexcept;
    HostValue(const HostValue&) = delete;
    HostValue& operator=(const HostValue&) = delete;

    static HostValue string(const std::string& text);

    VarnHostValue* get() const { return m_value; }
    explicit operator bool() const { return m_value != nullptr; }
    // Hands the reference over.
    VarnHostValue* release();
    void reset();

    VarnHostValueKind kind() const;
    // Empty for anything but a string.
    std::string text() const;
    bool isString(const char* text) const;
    HostValue item(const char* key) const;

private:
    VarnHostValue* m_value = nullptr;
};

// Sends a selector to an object, or to a class named by a string.
HostValue send(const VarnHostValue* receiver, const char* selector, std::initializer_list<const VarnHostValue*> arguments = {});

void log(const std::string& message);

} // namespace varn
