#pragma once

// What the tests of the duplicate group views share:
//   - GroupViewTest: snapshots of iPhoto 9.4.3 fixture libraries whose photos
//     are camera-sized JPEGs (4000 x 3000, one colour each), groups over
//     them, and real thumbnail caches;
//   - RecordingPaintDevice: a paint device that draws nothing and records
//     what was drawn where (pictures, text, rectangles, paths), in the
//     device's top-left coordinates.

#include "Varnel/Duplicates/DuplicateTestSupport.h"

#include <QtCore/QRectF>
#include <QtCore/QString>
#include <QtGui/QColor>
#include <QtGui/QImage>
#include <QtGui/QPaintDevice>

#include <map>
#include <memory>
#include <vector>

class VLDuplicateGroup;
class VLThumbnailCache;

namespace groupviewtest {

class GroupViewTest : public duplicatetest::DuplicateTest
{
protected:
    // The snapshot model finds each photo's library among the ones made here.
    void SetUp() override;
    void TearDown() override;

    // An iPhoto 9.4.3 library of `colours.size()` photos, ids from 1, named
    // "<name> <id>", each original a 4000 x 3000 JPEG of its colour. A photo
    // of `versions` (id -> id of its master's first version) is a further
    // version of that photo's master: it shares its original.
    std::shared_ptr<VLArchive> loadCameraLibrary(const QString& name, const std::vector<QColor>& colours,
                                                 const std::map<int, int>& versions = {});

    // A group of the photos, in library-path order.
    static std::shared_ptr<VLDuplicateGroup> groupOf(const std::vector<VLPhoto*>& photos);

    // Asks the cache for each photo's picture and waits until all are held.
    static bool cacheImages(VLThumbnailCache& cache, const std::vector<VLPhoto*>& photos);

private:
    class Services;
    std::shared_ptr<Services> m_services;
};

class RecordingPaintEngine;

class RecordingPaintDevice : public QPaintDevice
{
public:
    struct Image {
        QRectF target;
        QSize size;        // the picture's own size
        QImage image;
    };
    struct Text {
        QString text;
        QPointF position;
        QColor colour;
    };
    struct Shape {
        QRectF bounds;   // of the rectangle or path
        QColor pen;      // invalid: no pen
        QColor brush;    // invalid: no brush
    };

    explicit RecordingPaintDevice(QSize size);
    ~RecordingPaintDevice() override;

    QPaintEngine* paintEngine() const override;

    std::vector<Image> images;
    std::vector<Text> texts;
    std::vector<Shape> shapes;

protected:
    int metric(PaintDeviceMetric metric) const override;

private:
    QSize m_size;
    std::unique_ptr<RecordingPaintEngine> m_engine;
};

} // namespace groupviewtest
