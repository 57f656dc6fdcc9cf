#pragma once

// The writer of a logger that was given none (or whose task log could not be
// opened): lines go to the process's standard output, each with its line feed
// in one write() under a lock that all instances share. Failed writes are
// dropped; the first one in the process is reported through qCWarning.
//
// Any thread.

#include "ZRFoundation/ZRLogWriter.h"

class ZRStandardOutputLogWriter final : public ZRLogWriter
{
public:
    void writeLine(const QString& line, ZRLogLevel level) override;
};
