#pragma once

// The simplest group the photo grid shows: a name and a list of photos, as
// given. Its id is the number 0 and its date the distant past, so that it
// sorts before dated groups and never stands for a collapsed event.
//
//     auto group = std::make_shared<VLBasicGridViewGroup>(QStringLiteral("Found"), photos);
//
// Immutable once made; any thread.

#include "Varnel/Source/Model/VLGridViewGroup.h"

#include <QtCore/QString>

#include <vector>

class VLBasicGridViewGroup : public VLGridViewGroup
{
public:
    VLBasicGridViewGroup(const QString& name, std::vector<VLPhoto*> photos);
    ~VLBasicGridViewGroup() override;

    // The photos as given.
    std::vector<VLPhoto*> visiblePhotos() const override { return m_photos; }
    // Both the name.
    QString displayName() const override { return m_name; }
    QString name() const override { return m_name; }
    // The distant past.
    std::optional<platform::Date> date() const override;
    // The number 0.
    platform::Value id() const override;

private:
    QString m_name;
    std::vector<VLPhoto*> m_photos;
};
