#pragma once

// What the photo grid asks of a group it shows as one section: duplicate
// groups, and the result groups of the library searcher. The grid draws the
// section title from displayName() and the photos in the order of
// visiblePhotos(); date() and name() sort sections, id() tells them apart
// when the group has an identifier.
//
// Header only: the model-side areas (duplicates, searches) adopt it without
// linking the interface libraries that hold the grid.

#include "Platform/Foundation/Date.h"
#include "Platform/Foundation/Value.h"

#include <QtCore/QString>

#include <optional>
#include <vector>

class VLPhoto;

class VLGridViewGroup
{
public:
    virtual ~VLGridViewGroup() = default;

    // The photos in display order.
    virtual std::vector<VLPhoto*> visiblePhotos() const = 0;
    // The section title.
    virtual QString displayName() const = 0;
    // None when the group has no date.
    virtual std::optional<platform::Date> date() const = 0;
    virtual QString name() const = 0;
    // None when the group has no identifier.
    virtual platform::Value id() const = 0;

protected:
    VLGridViewGroup() = default;
    VLGridViewGroup(const VLGridViewGroup&) = default;
    VLGridViewGroup& operator=(const VLGridViewGroup&) = default;
};
