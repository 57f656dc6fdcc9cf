#pragma once

// Where a logger's finished lines go: the file of a task log, standard output,
// a list of writers, the debug switch. Loggers call writeLine() from any
// thread, so every writer guards its own state.

#include "ZRFoundation/ZRLogLevel.h"

#include <QtCore/QString>

#include <memory>

namespace platform {
class Value;
}

class ZRLogWriter
{
public:
    virtual ~ZRLogWriter();

    // `line` comes without its line feed. A line that cannot be written is
    // dropped; writers never throw for a failed write.
    virtual void writeLine(const QString& line, ZRLogLevel level) = 0;
};

// A writer as debugging dictionaries show it: the object itself when the
// writer is a platform::Object, else its short description; null for none.
platform::Value debugValueForWriter(const std::shared_ptr<ZRLogWriter>& writer);
