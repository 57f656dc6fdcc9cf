#pragma once

// A photo's rating (0 to 5) as a row of five marks: a filled star per point,
// a dot for each missing one ("★★★ · ·"). Made by class name from the
// formatter descriptions of the key tables ("class": "VLRatingFormatter");
// VLRegisterBrowserClasses() links the class so that the name is found.
//
// The object's integer value picks the row (a string "4" is 4, none is 0);
// anything outside 0 to 5 gives a null string. The six rows are built once
// per process. Ratings are shown only: reading text back always fails.
// Like every formatter, not thread-safe; the shared rows are.

#include "Platform/Foundation/Formatter.h"

#include <array>

class VLRatingFormatter : public platform::Formatter
{
    PLATFORM_OBJECT(VLRatingFormatter, platform::Formatter)

public:
    VLRatingFormatter();
    ~VLRatingFormatter() override;

    // The row of each rating, index 0 to 5.
    static const std::array<QString, 6>& ratingStrings();

    QString stringForObjectValue(const platform::Value& value) const override;
    bool getObjectValue(platform::Value* object, const QString& string, QString* errorDescription) const override;
};
