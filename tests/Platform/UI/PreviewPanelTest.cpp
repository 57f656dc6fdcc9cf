// The preview panel: who controls it, its items as the data source hands
// them out (reloads, the current index, the arrow keys and the keys that
// close it), and the picture it shows for photos, movies and files that are
// missing or cannot be decoded.

#include "Platform/UI/PreviewPanel.h"

#include "Platform/Foundation/MainQueue.h"
#include "Platform/UI/ViewController.h"

#include "support/TestSupport.h"
#include "tests/fixtures/ImageFileWriter.h"

#include <QtGui/QColorSpace>
#include <QtGui/QImage>
#include <QtGui/QKeyEvent>
#include <QtGui/QPainter>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QVBoxLayout>
#include <QtWidgets/QWidget>

#include <gtest/gtest.h>

#include <chrono>
#include <vector>

// Named, not anonymous: batched builds put several test files into one unit.
namespace previewpaneltest {

using platform::PreviewItem;
using platform::PreviewPanel;

using Content = PreviewPanel::Content;

// An item that remembers where in the list it came from.
class ListItem : public PreviewItem
{
public:
    std::size_t index = 0;
};

// A data source, delegate and controller over a list of files, counting what
// the panel asks.
class FileList : public platform::PreviewPanelDataSource,
                 public platform::PreviewPanelDelegate,
                 public platform::PreviewPanelController
{
public:
    std::vector<QUrl> urls;
    bool accepts = true;
    bool takesKeys = false;
    int begins = 0;
    int ends = 0;
    int countRequests = 0;
    std::vector<std::size_t> itemRequests;
    std::vector<std::size_t> frameRequests;
    std::weak_ptr<FileList> self;  // so that begin can hand out a shared pointer

    static std::shared_ptr<FileList> make(std::vector<QUrl> urls = {})
    {
        auto list = std::make_shared<FileList>();
        list->urls = std::move(urls);
        return list;
    }
    static std::shared_ptr<FileList> ofCount(std::size_t count)
    {
        std::vector<QUrl> urls;
        for (std::size_t i = 0; i < count; ++i)
            urls.push_back(QUrl::fromLocalFile(QStringLiteral("/nonexistent/photo-%1.jpg").arg(i)));
        return make(std::move(urls));
    }

    std::size_t numberOfPreviewItemsInPreviewPanel(PreviewPanel&) override
    {
        ++countRequests;
        return urls.size();
    }
    std::shared_ptr<const PreviewItem> previewPanelPreviewItemAtIndex(PreviewPanel&, std::size_t index) override
    {
        itemRequests.push_back(index);
        auto item = std::make_shared<ListItem>();
        item->index = index;
        item->previewItemURL = urls.at(index);
        item->previewItemTitle = QStringLiteral("Photo %1").arg(index + 1);
        return item;
    }
    QRectF previewPanelSourceFrameOnScreenForPreviewItem(PreviewPanel&, const PreviewItem& item) override
    {
        const std::size_t index = dynamic_cast<const ListItem&>(item).index;
        frameRequests.push_back(index);
        return QRectF(100.0 * double(index), 50, 80, 60);
    }
    bool previewPanelHandleEvent(PreviewPanel&, QEvent&) override { return takesKeys; }
    bool acceptsPreviewPanelControl(PreviewPanel&) override { return accepts; }
    void beginPreviewPanelControl(PreviewPanel& panel) override;
    void endPreviewPanelControl(PreviewPanel&) override { ++ends; }
};

// A pane in a window: reached through the window's responder chain.
class PreviewPane : public platform::ViewController,
                    public platform::PreviewPanelDataSource,
                    public platform::PreviewPanelController
{
public:
    std::size_t items = 1;
    int begins = 0;
    int ends = 0;

    std::size_t numberOfPreviewItemsInPreviewPanel(PreviewPanel&) override { return items; }
    std::shared_ptr<const PreviewItem> previewPanelPreviewItemAtIndex(PreviewPanel&, std::size_t) override
    {
        auto item = std::make_shared<PreviewItem>();
        item->previewItemTitle = QStringLiteral("pane");
        return item;
    }
    bool acceptsPreviewPanelControl(PreviewPanel&) override { return true; }
    void beginPreviewPanelControl(PreviewPanel& panel) override
    {
        ++begins;
        auto shared = std::static_pointer_cast<PreviewPane>(shared_from_this());
        panel.setDataSource(std::shared_ptr<platform::PreviewPanelDataSource>(shared, this));
    }
    void endPreviewPanelControl(PreviewPanel&) override { ++ends; }
};

void FileList::beginPreviewPanelControl(PreviewPanel& panel)
{
    ++begins;
    panel.setDataSource(self.lock());
    panel.setDelegate(self.lock());
}

std::shared_ptr<FileList> controlled(std::shared_ptr<FileList> list)
{
    list->self = list;
    return list;
}

void pressKey(QWidget* window, int key)
{
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
    QApplication::sendEvent(window, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier);
    QApplication::sendEvent(window, &release);
}

bool waitForPicture(PreviewPanel& panel)
{
    return platform::runMainLoopUntil([&] { return panel.content() != Content::Loading; },
                                      std::chrono::seconds(20));
}

// A landscape photo with a red band down its left edge and a blue one down
// its right edge, the rest green.
QImage drawnPhoto(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(QColor(40, 160, 60));
    QPainter painter(&image);
    painter.fillRect(QRect(0, 0, width / 10, height), QColor(220, 30, 30));
    painter.fillRect(QRect(width - width / 10, 0, width / 10, height), QColor(30, 30, 220));
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(250, 210, 60));
    painter.drawEllipse(QPoint(width / 2, height / 3), height / 6, height / 6);
    return image;
}

bool near(QColor a, QColor b, int tolerance = 40)
{
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance;
}

class PreviewPanelTest : public ::testing::Test
{
protected:
    QString writePhoto(const QString& name, int width, int height)
    {
        const QString path = m_folder.filePath(name);
        EXPECT_TRUE(drawnPhoto(width, height).save(path, "JPEG", 92));
        return path;
    }
    QString writeFixture(const QString& name, fixtures::ContentKind kind)
    {
        const QString path = m_folder.filePath(name);
        testsupport::writeFile(path, fixtures::fileContentBytes(fixtures::FileContent{.kind = kind}, name));
        return path;
    }

    testsupport::TemporaryFolder m_folder;
};

TEST_F(PreviewPanelTest, ControlPassesToTheSenderOnOrderFrontAndEndsOnOrderOut)
{
    PreviewPanel panel;
    auto list = controlled(FileList::ofCount(3));
    EXPECT_FALSE(panel.isVisible());

    panel.orderFront(list);
    EXPECT_TRUE(panel.isVisible());
    EXPECT_EQ(panel.currentController(), list);
    EXPECT_EQ(list->begins, 1);
    EXPECT_EQ(panel.dataSource(), list);
    EXPECT_EQ(panel.numberOfPreviewItems(), 3u);
    ASSERT_NE(panel.currentPreviewItem(), nullptr);
    EXPECT_EQ(panel.currentPreviewItem()->previewItemTitle, QStringLiteral("Photo 1"));
    EXPECT_EQ(panel.window()->windowTitle(), QStringLiteral("Photo 1"));

    // Ordered front again by the same controller: no second beginning.
    panel.orderFront(list);
    EXPECT_EQ(list->begins, 1);
    EXPECT_EQ(list->ends, 0);

    panel.orderOut();
    EXPECT_FALSE(panel.isVisible());
    EXPECT_EQ(list->ends, 1);
    EXPECT_EQ(panel.currentController(), nullptr);

    // A sender that refuses, with no responder chain that accepts: nobody
    // controls the panel, which shows the data source it still has.
    auto refusing = controlled(FileList::ofCount(1));
    refusing->accepts = false;
    panel.orderFront(refusing);
    EXPECT_TRUE(panel.isVisible());
    EXPECT_EQ(refusing->begins, 0);
    EXPECT_EQ(panel.currentController(), nullptr);
    panel.orderOut();
}

TEST_F(PreviewPanelTest, ControlPassesFromOneControllerToTheNext)
{
    PreviewPanel panel;
    auto grid = controlled(FileList::ofCount(2));
    auto list = controlled(FileList::ofCount(5));
    panel.orderFront(grid);
    panel.setCurrentPreviewItemIndex(1);
    panel.orderFront(list);
    EXPECT_EQ(grid->ends, 1);
    EXPECT_EQ(list->begins, 1);
    EXPECT_EQ(panel.dataSource(), list);
    EXPECT_EQ(panel.numberOfPreviewItems(), 5u);
    EXPECT_EQ(panel.currentPreviewItemIndex(), 1u);

    // A controller that goes away leaves the panel without one, and the panel
    // asks nobody.
    list.reset();
    grid.reset();
    panel.reloadData();
    EXPECT_EQ(panel.numberOfPreviewItems(), 0u);
    EXPECT_EQ(panel.currentController(), nullptr);
    panel.orderOut();
}

TEST_F(PreviewPanelTest, ControllerIsFoundInTheActiveWindowsResponderChain)
{
    PreviewPanel panel;
    auto pane = std::make_shared<PreviewPane>();
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    layout->addWidget(pane->view());
    pane->view()->setFocusPolicy(Qt::StrongFocus);
    window.resize(300, 200);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    pane->view()->setFocus();

    panel.orderFront();
    EXPECT_EQ(pane->begins, 1);
    EXPECT_EQ(panel.currentController().get(), static_cast<platform::PreviewPanelController*>(pane.get()));
    EXPECT_EQ(panel.numberOfPreviewItems(), 1u);

    // Asked again while the panel is in front: the same pane keeps control.
    panel.updateController();
    EXPECT_EQ(pane->begins, 1);

    panel.orderOut();
    EXPECT_EQ(pane->ends, 1);
}

// The user moving to another window while the panel is up: its pane takes
// control; moving back to a window with no taker changes nothing.
TEST_F(PreviewPanelTest, FocusInAnotherWindowHandsControlOver)
{
    PreviewPanel panel;
    struct PaneWindow {
        std::shared_ptr<PreviewPane> pane = std::make_shared<PreviewPane>();
        QWidget window;
        PaneWindow(int x)
        {
            auto* layout = new QVBoxLayout(&window);
            layout->addWidget(pane->view());
            pane->view()->setFocusPolicy(Qt::StrongFocus);
            window.setGeometry(x, 0, 200, 150);
            window.show();
        }
        bool activate()
        {
            window.activateWindow();
            const bool active = QTest::qWaitForWindowActive(&window);
            pane->view()->setFocus();
            return active;
        }
    };
    PaneWindow first(0);
    PaneWindow second(300);
    second.pane->items = 4;
    QWidget plain;
    plain.setFocusPolicy(Qt::StrongFocus);
    plain.show();

    ASSERT_TRUE(first.activate());
    panel.orderFront();
    EXPECT_EQ(first.pane->begins, 1);

    ASSERT_TRUE(second.activate());
    EXPECT_EQ(first.pane->ends, 1);
    EXPECT_EQ(second.pane->begins, 1);
    EXPECT_EQ(panel.numberOfPreviewItems(), 4u);

    plain.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&plain));
    plain.setFocus();
    EXPECT_EQ(second.pane->ends, 0);
    EXPECT_EQ(panel.numberOfPreviewItems(), 4u);

    // Hidden, the panel follows nobody.
    panel.orderOut();
    ASSERT_TRUE(first.activate());
    EXPECT_EQ(first.pane->begins, 1);
    EXPECT_EQ(second.pane->ends, 1);
}

// The arrow keys move within the items without wrapping; Escape and space
// close the panel; a delegate that takes the keys leaves the panel as it is.
TEST_F(PreviewPanelTest, KeysMoveBetweenItemsAndClose)
{
    struct Row {
        const char* name;
        std::vector<int> keys;
        bool delegateTakesKeys;
        std::size_t expectedIndex;
        bool expectedVisible;
    };
    const std::vector<Row> rows = {
        {"right", {Qt::Key_Right}, false, 1, true},
        {"down", {Qt::Key_Down}, false, 1, true},
        {"right past the end stays on the last", {Qt::Key_Right, Qt::Key_Right, Qt::Key_Right}, false, 2, true},
        {"left at the first stays", {Qt::Key_Left}, false, 0, true},
        {"right then up", {Qt::Key_Right, Qt::Key_Right, Qt::Key_Up}, false, 1, true},
        {"other keys do nothing", {Qt::Key_A, Qt::Key_Return}, false, 0, true},
        {"escape closes", {Qt::Key_Right, Qt::Key_Escape}, false, 1, false},
        {"space closes", {Qt::Key_Space}, false, 0, false},
        {"delegate takes every key", {Qt::Key_Right, Qt::Key_Escape}, true, 0, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        PreviewPanel panel;
        auto list = controlled(FileList::ofCount(3));
        list->takesKeys = row.delegateTakesKeys;
        panel.orderFront(list);
        for (int key : row.keys)
            pressKey(panel.window(), key);
        EXPECT_EQ(panel.currentPreviewItemIndex(), row.expectedIndex);
        ASSERT_NE(panel.currentPreviewItem(), nullptr);
        EXPECT_EQ(dynamic_cast<const ListItem&>(*panel.currentPreviewItem()).index, row.expectedIndex);
        EXPECT_EQ(panel.isVisible(), row.expectedVisible);
        EXPECT_EQ(list->ends, row.expectedVisible ? 0 : 1);
        panel.orderOut();
    }
}

TEST_F(PreviewPanelTest, ClosingTheWindowEndsControl)
{
    PreviewPanel panel;
    auto list = controlled(FileList::ofCount(1));
    panel.orderFront(list);
    panel.window()->close();
    EXPECT_FALSE(panel.isVisible());
    EXPECT_EQ(list->ends, 1);
}

// A reload asks for the count again and keeps the current index, clamped to
// the new count; without items nothing is shown and nothing is asked.
TEST_F(PreviewPanelTest, ReloadClampsTheCurrentIndex)
{
    struct Row {
        const char* name;
        std::size_t before;
        std::size_t current;
        std::size_t after;
        std::size_t expectedIndex;
    };
    const std::vector<Row> rows = {
        {"same count keeps the index", 5, 3, 5, 3},
        {"more items keep the index", 2, 1, 6, 1},
        {"fewer items clamp to the last", 5, 4, 2, 1},
        {"one item left", 5, 4, 1, 0},
        {"no items left", 3, 2, 0, 0},
        {"items after none start at the first", 0, 0, 4, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        PreviewPanel panel;
        auto list = controlled(FileList::ofCount(row.before));
        panel.orderFront(list);
        panel.setCurrentPreviewItemIndex(row.current);
        EXPECT_EQ(panel.currentPreviewItemIndex(), row.current);

        list->urls = FileList::ofCount(row.after)->urls;
        list->countRequests = 0;
        list->itemRequests.clear();
        panel.reloadData();
        EXPECT_EQ(list->countRequests, 1);
        EXPECT_EQ(panel.numberOfPreviewItems(), row.after);
        EXPECT_EQ(panel.currentPreviewItemIndex(), row.expectedIndex);
        if (row.after == 0) {
            EXPECT_TRUE(list->itemRequests.empty());
            EXPECT_EQ(panel.currentPreviewItem(), nullptr);
            EXPECT_EQ(panel.content(), Content::None);
            EXPECT_TRUE(panel.displayedImage().isNull());
            EXPECT_TRUE(panel.sourceFrameOnScreen().isNull());
        } else {
            EXPECT_EQ(list->itemRequests, std::vector<std::size_t>{row.expectedIndex});
        }
        // Setting an index past the end clamps it too.
        panel.setCurrentPreviewItemIndex(row.after + 10);
        EXPECT_EQ(panel.currentPreviewItemIndex(), row.after == 0 ? 0 : row.after - 1);
        panel.orderOut();
    }
}

TEST_F(PreviewPanelTest, SourceFrameIsTheDelegatesAnswerForTheCurrentItem)
{
    PreviewPanel panel;
    auto list = controlled(FileList::ofCount(3));
    panel.orderFront(list);
    EXPECT_EQ(panel.sourceFrameOnScreen(), QRectF(0, 50, 80, 60));
    pressKey(panel.window(), Qt::Key_Right);
    EXPECT_EQ(panel.sourceFrameOnScreen(), QRectF(100, 50, 80, 60));
    EXPECT_EQ(list->frameRequests.back(), 1u);
    panel.orderOut();
}

// What is shown for each kind of file, once the decode has come back:
// "missing" only for a file that is not there.
TEST_F(PreviewPanelTest, PictureOfEachKindOfItem)
{
    const QString photo = writePhoto(QStringLiteral("photo.jpg"), 400, 300);
    const QString movie = writeFixture(QStringLiteral("clip.avi"), fixtures::ContentKind::MotionJpegMovie);
    const QString text = writeFixture(QStringLiteral("damaged.jpg"), fixtures::ContentKind::Text);
    const QString placeholderMovie = writeFixture(QStringLiteral("placeholder.mov"), fixtures::ContentKind::Movie);
    fixtures::CameraPhoto camera;
    camera.size = QSize(8192, 5464);   // 45 megapixels: 180 MB whole
    const QString large = m_folder.filePath(QStringLiteral("45mp.jpg"));
    testsupport::writeFile(large, fixtures::cameraPhotoBytes(camera));
    fixtures::CameraPhoto bomb;
    bomb.size = QSize(64, 64);
    bomb.format = fixtures::CameraPhotoFormat::ProgressiveJpeg;
    bomb.claimedSize = QSize(16000, 16000);
    const QString progressive = m_folder.filePath(QStringLiteral("bomb.jpg"));
    testsupport::writeFile(progressive, fixtures::cameraPhotoBytes(bomb));

    struct Row {
        const char* name;
        QUrl url;
        Content expected;
        QSize expectedSize;  // of the displayed picture; empty: the missing or unreadable picture
    };
    const std::vector<Row> rows = {
        {"photo", QUrl::fromLocalFile(photo), Content::Image, QSize(400, 300)},
        {"movie poster", QUrl::fromLocalFile(movie), Content::MoviePoster, QSize(64, 48)},
        {"45-megapixel photo", QUrl::fromLocalFile(large), Content::Image, QSize(8192, 5464)},
        {"missing file", QUrl::fromLocalFile(m_folder.filePath(QStringLiteral("gone.jpg"))), Content::Missing, {}},
        {"no URL", QUrl(), Content::Missing, {}},
        {"not a local file", QUrl(QStringLiteral("https://example.com/photo.jpg")), Content::Missing, {}},
        {"undecodable image", QUrl::fromLocalFile(text), Content::Unreadable, {}},
        {"decoding bomb", QUrl::fromLocalFile(progressive), Content::Unreadable, {}},
        {"movie without frames", QUrl::fromLocalFile(placeholderMovie), Content::Unreadable, {}},
        {"a folder", QUrl::fromLocalFile(m_folder.path()), Content::Unreadable, {}},
    };
    QImage missing(32, 32, QImage::Format_RGB32);
    missing.fill(Qt::magenta);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        PreviewPanel panel;
        panel.setMissingImage(missing);
        auto list = controlled(FileList::make({row.url}));
        panel.orderFront(list);
        ASSERT_TRUE(waitForPicture(panel));
        EXPECT_EQ(panel.content(), row.expected);
        const QImage displayed = panel.displayedImage();
        if (row.expected == Content::Missing) {
            EXPECT_EQ(displayed, missing);
        } else if (row.expected == Content::Unreadable) {
            EXPECT_EQ(displayed, panel.unreadableImage());
            EXPECT_NE(displayed, missing);
        } else if (std::max(row.expectedSize.width(), row.expectedSize.height()) > 4096) {
            // Decoded reduced, no larger than the screen, its shape kept.
            ASSERT_FALSE(displayed.isNull());
            EXPECT_LE(std::max(displayed.width(), displayed.height()), 4096);
            EXPECT_NEAR(double(displayed.width()) / displayed.height(),
                        double(row.expectedSize.width()) / row.expectedSize.height(), 0.01);
        } else {
            EXPECT_EQ(displayed.size(), row.expectedSize);
        }
        if (row.expected == Content::MoviePoster) {
            // The first frame is orange, the later ones cyan.
            const QColor pixel = displayed.pixelColor(32, 24);
            EXPECT_GT(pixel.red(), 180);
            EXPECT_LT(pixel.blue(), 100);
        }
        panel.orderOut();
    }
}

// Camera-sized files as cameras, phones and scanners write them: each shown
// whole (never the small embedded thumbnail), upright, in sRGB, reduced to
// the screen at most.
TEST_F(PreviewPanelTest, CameraSizedPhotosShowUprightAndInSRgb)
{
    const QColor p3Green(40, 200, 70);
    const QColor p3InSRgb =
        QColorSpace(QColorSpace::DisplayP3).transformationToColorSpace(QColorSpace(QColorSpace::SRgb)).map(p3Green);
    const QColor blue(0, 0, 255);
    struct Row {
        const char* name;
        fixtures::CameraPhoto photo;
        QSize shown;  // the picture's shape as shown
        QColor centre;
    };
    const auto camera = [](auto change) {
        fixtures::CameraPhoto photo;
        change(photo);
        return photo;
    };
    const Row rows[] = {
        {"24mp-portrait.jpg", camera([](auto& p) { p.orientation = 6; }), QSize(4000, 6000), blue},
        {"24mp-16bit.tif", camera([](auto& p) { p.format = fixtures::CameraPhotoFormat::Tiff16; }), QSize(6000, 4000), blue},
        {"display-p3.jpg", camera([&](auto& p) { p.displayP3 = true; p.colour = p3Green; }), QSize(6000, 4000), p3InSRgb},
        {"24mp-exif-thumbnail.jpg", camera([](auto& p) { p.exifThumbnailSize = QSize(160, 107); }), QSize(6000, 4000), blue},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const QString path = m_folder.filePath(QString::fromLatin1(row.name));
        testsupport::writeFile(path, fixtures::cameraPhotoBytes(row.photo));
        PreviewPanel panel;
        auto list = controlled(FileList::make({QUrl::fromLocalFile(path)}));
        panel.orderFront(list);
        ASSERT_TRUE(waitForPicture(panel));
        ASSERT_EQ(panel.content(), Content::Image);
        const QImage displayed = panel.displayedImage();
        ASSERT_FALSE(displayed.isNull());
        EXPECT_GE(std::max(displayed.width(), displayed.height()), 800) << "the panel's size, not the embedded thumbnail's";
        EXPECT_LE(std::max(displayed.width(), displayed.height()), std::max(row.shown.width(), row.shown.height()));
        EXPECT_NEAR(double(displayed.width()) / displayed.height(), double(row.shown.width()) / row.shown.height(), 0.01);
        const QColor centre = displayed.pixelColor(displayed.width() / 2, displayed.height() / 2);
        EXPECT_NEAR(centre.red(), row.centre.red(), 8);
        EXPECT_NEAR(centre.green(), row.centre.green(), 8);
        EXPECT_NEAR(centre.blue(), row.centre.blue(), 8);
        panel.orderOut();
    }
}

TEST_F(PreviewPanelTest, MissingPictureDefaultsToADrawnOne)
{
    PreviewPanel panel;
    EXPECT_FALSE(panel.missingImage().isNull());
    auto list = controlled(FileList::make({QUrl()}));
    panel.orderFront(list);
    EXPECT_EQ(panel.content(), Content::Missing);
    EXPECT_EQ(panel.displayedImage(), panel.missingImage());
    panel.orderOut();
}

// Moving on before a picture has arrived: only the current item's picture is
// ever shown, and reloading the item shown does not decode it again.
TEST_F(PreviewPanelTest, PictureFollowsTheCurrentItem)
{
    const QString wide = writePhoto(QStringLiteral("wide.jpg"), 320, 160);
    const QString tall = writePhoto(QStringLiteral("tall.jpg"), 120, 240);
    PreviewPanel panel;
    auto list = controlled(FileList::make({QUrl::fromLocalFile(wide), QUrl::fromLocalFile(tall)}));
    panel.orderFront(list);
    pressKey(panel.window(), Qt::Key_Right);
    ASSERT_TRUE(waitForPicture(panel));
    // Answers for the first file that were on their way are dropped.
    QTest::qWait(50);
    EXPECT_EQ(panel.content(), Content::Image);
    EXPECT_EQ(panel.displayedImage().size(), QSize(120, 240));

    const QImage shown = panel.displayedImage();
    panel.reloadData();
    EXPECT_EQ(panel.content(), Content::Image);
    EXPECT_EQ(panel.displayedImage().cacheKey(), shown.cacheKey());

    pressKey(panel.window(), Qt::Key_Left);
    ASSERT_TRUE(waitForPicture(panel));
    EXPECT_EQ(panel.displayedImage().size(), QSize(320, 160));
    panel.orderOut();
}

// The picture of a large photo still being decoded when the user moves on to
// an item without a file: the missing picture stays.
TEST_F(PreviewPanelTest, LateAnswerForAnEarlierItemIsDropped)
{
    const QString large = writePhoto(QStringLiteral("large.jpg"), 3000, 2000);
    PreviewPanel panel;
    auto list = controlled(FileList::make({QUrl::fromLocalFile(large), QUrl()}));
    panel.orderFront(list);
    EXPECT_EQ(panel.content(), Content::Loading);
    pressKey(panel.window(), Qt::Key_Right);
    EXPECT_EQ(panel.content(), Content::Missing);
    // Long enough for the decode under way to answer.
    QTest::qWait(1500);
    EXPECT_EQ(panel.content(), Content::Missing);
    EXPECT_EQ(panel.displayedImage(), panel.missingImage());
    panel.orderOut();
}

// While hidden the panel follows its data source's reloads without decoding;
// the picture comes once it is ordered front.
TEST_F(PreviewPanelTest, HiddenPanelDecodesNothing)
{
    const QString photo = writePhoto(QStringLiteral("photo.jpg"), 200, 100);
    PreviewPanel panel;
    auto list = controlled(FileList::make({QUrl::fromLocalFile(photo)}));
    panel.setDataSource(list);
    panel.reloadData();
    EXPECT_EQ(panel.numberOfPreviewItems(), 1u);
    QTest::qWait(50);
    EXPECT_EQ(panel.content(), Content::Loading);
    EXPECT_FALSE(panel.isVisible());

    panel.orderFront(list);
    ASSERT_TRUE(waitForPicture(panel));
    EXPECT_EQ(panel.content(), Content::Image);
    panel.orderOut();
}

TEST_F(PreviewPanelTest, SharedPanelIsMadeOnce)
{
    PreviewPanel& shared = PreviewPanel::sharedPreviewPanel();
    EXPECT_TRUE(PreviewPanel::sharedPreviewPanelExists());
    EXPECT_EQ(&PreviewPanel::sharedPreviewPanel(), &shared);
    EXPECT_FALSE(shared.isVisible());
}

// The panel showing a photo larger than itself, scaled down to fit: the
// photo's left and right bands at the edges of the picture area, the panel's
// own background around it.
TEST_F(PreviewPanelTest, ScreenshotOfAPhotoScaledToFit)
{
    testsupport::ScreenshotLook look;
    const QString photo = writePhoto(QStringLiteral("IMG_0412.jpg"), 1600, 1200);
    PreviewPanel panel;
    auto list = controlled(FileList::make({QUrl::fromLocalFile(photo), QUrl::fromLocalFile(photo)}));
    panel.orderFront(list);
    ASSERT_TRUE(waitForPicture(panel));
    ASSERT_EQ(panel.content(), Content::Image);

    QWidget* window = panel.window();
    const QImage grabbed = window->grab().toImage();
    ASSERT_FALSE(grabbed.isNull());
    const QSize size = grabbed.size() / grabbed.devicePixelRatio();
    EXPECT_LE(size.width(), 800);
    // The picture area below the caption, 12 pixels in from the edges; the
    // 4:3 photo fills its width or its height.
    const QRectF area(12, 12, size.width() - 24, size.height() - 24 - 32);
    QSizeF shown = QSizeF(1600, 1200).scaled(area.size(), Qt::KeepAspectRatio);
    QRectF picture(QPointF(), shown);
    picture.moveCenter(area.center());
    const auto at = [&](QPointF point) {
        return grabbed.pixelColor((point * grabbed.devicePixelRatio()).toPoint());
    };
    const QColor background = at(QPointF(4, 4));
    EXPECT_TRUE(near(at(QPointF(picture.left() + 3, picture.center().y())), QColor(220, 30, 30)));
    EXPECT_TRUE(near(at(QPointF(picture.right() - 3, picture.center().y())), QColor(30, 30, 220)));
    EXPECT_TRUE(near(at(QPointF(picture.center().x(), picture.bottom() - 10)), QColor(40, 160, 60)));
    EXPECT_TRUE(near(at(QPointF(picture.left() - 6, picture.center().y())), background, 8));
    EXPECT_TRUE(near(at(QPointF(picture.right() + 6, picture.center().y())), background, 8));

    testsupport::writeScreenshot(window, QStringLiteral("preview-panel"));
    panel.orderOut();
}

// A 45-megapixel photo as a camera writes it, and a file that gives no
// picture: the picture, and the unreadable page with its message.
TEST_F(PreviewPanelTest, ScreenshotsOfALargePhotoAndAnUnreadableFile)
{
    testsupport::ScreenshotLook look;
    fixtures::CameraPhoto camera;
    camera.size = QSize(8192, 5464);
    camera.colour = QColor(60, 120, 200);
    const QString large = m_folder.filePath(QStringLiteral("DSC_4501.jpg"));
    testsupport::writeFile(large, fixtures::cameraPhotoBytes(camera));
    const QString damaged = writeFixture(QStringLiteral("IMG_0007.jpg"), fixtures::ContentKind::Text);
    PreviewPanel panel;
    auto list = controlled(FileList::make({QUrl::fromLocalFile(large), QUrl::fromLocalFile(damaged)}));
    panel.orderFront(list);
    ASSERT_TRUE(waitForPicture(panel));
    ASSERT_EQ(panel.content(), Content::Image);
    // Run at QT_SCALE_FACTOR=2 too: those screenshots keep their own names.
    const QString scale = panel.window()->devicePixelRatioF() > 1 ? QStringLiteral("-2x") : QString();
    testsupport::writeScreenshot(panel.window(), QStringLiteral("preview-panel-45mp") + scale);
    pressKey(panel.window(), Qt::Key_Right);
    ASSERT_TRUE(waitForPicture(panel));
    ASSERT_EQ(panel.content(), Content::Unreadable);
    testsupport::writeScreenshot(panel.window(), QStringLiteral("preview-panel-unreadable") + scale);
    panel.orderOut();
}

} // namespace previewpaneltest
