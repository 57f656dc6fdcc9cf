#pragma once

// Levels of log lines, numbered as task logs and settings number them.
enum class ZRLogLevel : int {
    Debug = 1,
    Info = 2,
    Error = 3,
    Assert = 4,
};
