#pragma once

// A scripting failure with the number and text the reply carries ('errn',
// 'errs'). Host objects throw it from accessors and methods reached by
// key-value coding, which have no error out-parameter; the engine answers it.

#include "Platform/AppleEvents/AEStatus.h"

#include <QtCore/QString>

#include <exception>

namespace iphotostandin {

class ScriptError : public std::exception
{
public:
    ScriptError(platform::AEStatus number, QString text) : m_number(number), m_text(std::move(text)), m_what(m_text.toUtf8()) {}

    platform::AEStatus number() const { return m_number; }
    const QString& text() const { return m_text; }
    const char* what() const noexcept override { return m_what.constData(); }

private:
    platform::AEStatus m_number;
    QString m_text;
    QByteArray m_what;
};

// Numbers the stand-in answers with besides the event layer's own.
namespace scripterror {
inline constexpr platform::AEStatus CantSet = -10006;       // the property cannot be set
inline constexpr platform::AEStatus Failed = -10000;        // the command failed
inline constexpr platform::AEStatus Busy = -10011;          // refused while an import runs
inline constexpr platform::AEStatus MissingParameter = -1715; // a required parameter is absent
} // namespace scripterror

} // namespace iphotostandin
