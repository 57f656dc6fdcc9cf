#include "Varnel/DuplicatePanes/GroupViewTestSupport.h"

#include "Varnel/Source/Browser/VLThumbnailCache.h"
#include "Varnel/Source/Catalogue/VLLibrary.h"
#include "Varnel/Source/Model/VLArchive.h"
#include "Varnel/Source/Model/VLContainerServices.h"
#include "Varnel/Source/Readers/VLArchiveLoadOperation.h"
#include "Varnel/Source/Duplicates/VLDuplicateGroup.h"
#include "Varnel/Source/VLManagedObject/VLPhoto.h"

#include "Platform/Foundation/MainQueue.h"

#include "support/TestSupport.h"
#include "tests/fixtures/ImageFileWriter.h"
#include "tests/fixtures/LibraryBuilder.h"

#include <QtGui/QPaintEngine>
#include <QtGui/QPainterPath>
#include <QtGui/QTextItem>

#include <gtest/gtest.h>

#include <atomic>
#include <map>

namespace groupviewtest {

class GroupViewTest::Services : public VLContainerServices
{
public:
    std::map<QString, std::shared_ptr<VLLibrary>> libraries;

    std::shared_ptr<VLLibrary> libraryWithPath(const VLManagedObject&, const QString& path) const override
    {
        const auto found = libraries.find(path);
        return found == libraries.end() ? nullptr : found->second;
    }
};

void GroupViewTest::SetUp()
{
    DuplicateTest::SetUp();
    m_services = std::make_shared<Services>();
    VLContainerServices::setShared(m_services);
}

void GroupViewTest::TearDown()
{
    VLContainerServices::setShared(nullptr);
    DuplicateTest::TearDown();
}

std::shared_ptr<VLArchive> GroupViewTest::loadCameraLibrary(const QString& name, const std::vector<QColor>& colours,
                                                            const std::map<int, int>& versions)
{
    fixtures::LibraryDescription description;
    description.kind = fixtures::LibraryKind::IPhoto9;
    description.name = name;
    description.extension = QStringLiteral("photolibrary");
    description.version = QStringLiteral("9.4.3");
    description.events = {{.id = 1, .name = QStringLiteral("Harbour"), .date = fixtures::utcDate(2013, 6, 1), .keyPhoto = 1}};
    std::vector<fixtures::Id> all;
    QStringList originals;
    std::vector<QColor> originalColours;
    for (std::size_t index = 0; index < colours.size(); ++index) {
        const int id = int(index) + 1;
        const auto version = versions.find(id);
        const int masterId = version == versions.end() ? id : version->second;
        const QString path =
            QStringLiteral("Masters/2013/06/01/20130601-100000/IMG_%1.JPG").arg(masterId, 4, 10, QLatin1Char('0'));
        fixtures::ImageFile original = fixtures::ImageFile::original(path);
        original.content.seed = masterId;
        description.photos.push_back({.id = id, .name = QStringLiteral("%1 %2").arg(name).arg(id),
                                      .date = fixtures::utcDate(2013, 6, 1, 10, id), .event = 1, .files = {original}});
        all.push_back(id);
        if (version != versions.end()) {
            description.photos.back().version9.master = masterId;
            description.photos.back().version9.versionNumber = 2;
            continue;
        }
        originals << path;
        originalColours.push_back(colours[index]);
    }
    description.albums = {{.id = fixtures::SpecialAlbum::Library, .className = QStringLiteral("ArchiveAlbum"),
                           .name = QStringLiteral("Photos"), .photos = all}};
    const fixtures::BuiltLibrary built = buildLibrary(description);
    // What a camera writes, in place of the builder's small JPEGs.
    for (std::size_t index = 0; index < originalColours.size(); ++index) {
        fixtures::CameraPhoto camera;
        camera.size = QSize(4000, 3000);
        camera.colour = originalColours[index];
        testsupport::writeFile(built.filePath(originals[int(index)]), fixtures::cameraPhotoBytes(camera));
    }
    // Read as the duplicate search reads: each photo knows its library.
    const auto library = makeLibrary(built.path, name);
    m_services->libraries[library->path()] = library;
    const auto snapshot = makeArchive(library, VLArchiveTypeTransfer);
    const auto reader = VLArchiveLoadOperation::defaultLoadOperationForArchive(snapshot);
    EXPECT_TRUE(reader);
    if (!reader)
        return snapshot;
    reader->setAssignOriginalLibraryPath(true);
    snapshot->loadWithOperation(reader, nullptr, 0.0f, false, false, true);
    EXPECT_FALSE(reader->operationError());
    return snapshot;
}

std::shared_ptr<VLDuplicateGroup> GroupViewTest::groupOf(const std::vector<VLPhoto*>& photos)
{
    auto group = std::make_shared<VLDuplicateGroup>();
    group->setDuplicatePhotos(photos);
    return group;
}

bool GroupViewTest::cacheImages(VLThumbnailCache& cache, const std::vector<VLPhoto*>& photos)
{
    for (VLPhoto* photo : photos)
        cache.imageForPhoto(photo, true, {});
    return platform::runMainLoopUntil(
        [&] {
            for (VLPhoto* photo : photos) {
                if (!cache.isImageCachedForPhoto(photo))
                    return false;
            }
            return true;
        },
        std::chrono::seconds(60));
}

// ---- the recording device

class RecordingPaintEngine : public QPaintEngine
{
public:
    explicit RecordingPaintEngine(RecordingPaintDevice* device)
        : QPaintEngine(QPaintEngine::AllFeatures)
        , m_device(device)
    {
    }

    bool begin(QPaintDevice*) override { return true; }
    bool end() override { return true; }
    Type type() const override { return QPaintEngine::User; }

    void updateState(const QPaintEngineState& state) override
    {
        if (state.state() & DirtyPen)
            m_pen = state.pen();
        if (state.state() & DirtyBrush)
            m_brush = state.brush();
        if (state.state() & DirtyTransform)
            m_transform = state.transform();
    }

    void drawImage(const QRectF& r, const QImage& image, const QRectF&, Qt::ImageConversionFlags) override
    {
        m_device->images.push_back({m_transform.mapRect(r), image.size(), image});
    }
    void drawPixmap(const QRectF& r, const QPixmap& pixmap, const QRectF& sr) override
    {
        drawImage(r, pixmap.toImage(), sr, Qt::AutoColor);
    }
    void drawTextItem(const QPointF& p, const QTextItem& textItem) override
    {
        m_device->texts.push_back({textItem.text(), m_transform.map(p), m_pen.color()});
    }
    void drawRects(const QRectF* rects, int count) override
    {
        for (int i = 0; i < count; ++i)
            record(rects[i]);
    }
    void drawPath(const QPainterPath& path) override { record(path.boundingRect()); }
    void drawPolygon(const QPointF* points, int count, PolygonDrawMode) override
    {
        record(QPolygonF(QList<QPointF>(points, points + count)).boundingRect());
    }

private:
    void record(const QRectF& rect)
    {
        const QColor pen = m_pen.style() == Qt::NoPen ? QColor() : m_pen.color();
        const QColor brush = m_brush.style() == Qt::NoBrush ? QColor() : m_brush.color();
        m_device->shapes.push_back({m_transform.mapRect(rect), pen, brush});
    }

    RecordingPaintDevice* m_device;
    QPen m_pen;
    QBrush m_brush;
    QTransform m_transform;
};

RecordingPaintDevice::RecordingPaintDevice(QSize size)
    : m_size(size)
    , m_engine(std::make_unique<RecordingPaintEngine>(this))
{
}

RecordingPaintDevice::~RecordingPaintDevice() = default;

QPaintEngine* RecordingPaintDevice::paintEngine() const
{
    return m_engine.get();
}

int RecordingPaintDevice::metric(PaintDeviceMetric metric) const
{
    switch (metric) {
    case PdmWidth:
        return m_size.width();
    case PdmHeight:
        return m_size.height();
    case PdmWidthMM:
        return m_size.width() * 254 / 960;
    case PdmHeightMM:
        return m_size.height() * 254 / 960;
    case PdmNumColors:
        return INT_MAX;
    case PdmDepth:
        return 32;
    case PdmDpiX:
    case PdmDpiY:
    case PdmPhysicalDpiX:
    case PdmPhysicalDpiY:
        return 96;
    case PdmDevicePixelRatio:
        return 1;
    case PdmDevicePixelRatioScaled:
        return int(QPaintDevice::devicePixelRatioFScale());
    default:
        return 0;
    }
}

} // namespace groupviewtest
