// The view-mode base under a small test subclass that plays the grid's part
// (selection, filtered and clicked photos) and records what it would reveal:
// the status texts, their re-announcement, pinches, the contextual actions'
// validation over real files, and the rating strings.

#include "Varnel/Shared/VarnTestSnapshot.h"
#include "EventGlue/CUAlias.h"
#include "Varnel/Source/Browser/Panes/VLImageViewModeController.h"
#include "Varnel/Source/Browser/Panes/VLImageViewModeDataSource.h"
#include "Varnel/Source/Browser/Panes/VLImageViewModeDelegate.h"
#include "Varnel/Source/Browser/VLRatingFormatter.h"
#include "Varnel/Source/VLManagedObject/VLImageFile.h"
#include "Varnel/Source/VLManagedObject/VLPhoto.h"

#include "Platform/Foundation/KeyValueObserving.h"
#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/ConstantPredicate.h"
#include "Platform/UI/UserInterfaceItem.h"

#include "support/TestSupport.h"
#include "tests/fixtures/ImageFileWriter.h"

#include <QtCore/QFile>
#include <QtGui/QAction>
#include <QtGui/QNativeGestureEvent>
#include <QtGui/QPointingDevice>

#include <gtest/gtest.h>

namespace vlimageviewmodecontrollertest {

class TestViewMode : public VLImageViewModeController
{
public:
    TestViewMode() : VLImageViewModeController(nullptr) {}

    std::vector<VLPhoto*> selectedPhotos() const override { return m_selected; }
    void setSelectedPhotos(const std::vector<VLPhoto*>& photos) override
    {
        willChangeValueForKey(QStringLiteral("selectedPhotos"));
        m_selected = photos;
        didChangeValueForKey(QStringLiteral("selectedPhotos"));
    }
    std::vector<VLPhoto*> filteredPhotos() const override { return m_filtered; }
    void setFilteredPhotos(const std::vector<VLPhoto*>& photos)
    {
        willChangeValueForKey(QStringLiteral("filteredPhotos"));
        m_filtered = photos;
        didChangeValueForKey(QStringLiteral("filteredPhotos"));
    }
    std::vector<VLPhoto*> clickedPhotos() const override { return m_clicked; }
    void setClickedPhotos(const std::vector<VLPhoto*>& photos) { m_clicked = photos; }

    QStringList revealed;

protected:
    void revealFileInFileViewer(const QString& path) override { revealed << path; }

private:
    std::vector<VLPhoto*> m_selected;
    std::vector<VLPhoto*> m_filtered;
    std::vector<VLPhoto*> m_clicked;
};

class TestDataSource : public VLImageViewModeDataSource
{
public:
    std::vector<VLPhoto*> browserPhotos() override { return photos; }
    std::optional<std::vector<std::shared_ptr<VLGridViewGroup>>> browserGroups() override { return groups; }
    platform::DragOperation viewControllerValidateDrop(VLImageViewModeController&, const platform::DraggingInfo&) override
    {
        return platform::DragOperation::None;
    }
    bool viewControllerAcceptDrop(VLImageViewModeController&, const platform::DraggingInfo&, platform::ErrorPtr*) override
    {
        return false;
    }

    std::vector<VLPhoto*> photos;
    std::optional<std::vector<std::shared_ptr<VLGridViewGroup>>> groups;
};

class RecordingDelegate : public VLImageViewModeDelegate
{
public:
    bool respondsToRevealEventForPhoto() const override { return answers; }
    void imageViewModeControllerRevealEventForPhoto(VLImageViewModeController&, VLPhoto* photo) override
    {
        shown.push_back(photo);
    }
    bool answers = true;
    std::vector<VLPhoto*> shown;
};

class VLImageViewModeControllerTest : public ::testing::Test
{
protected:
    std::vector<VLPhoto*> photos(std::size_t count)
    {
        std::vector<VLPhoto*> made;
        for (std::size_t i = 0; i < count; ++i)
            made.push_back(m_snapshot.insertPhoto(++m_lastId));
        return made;
    }

    // A real JPEG as the fixture writer makes it.
    QString writeImage(const QString& name)
    {
        fixtures::FileContent content;
        content.kind = fixtures::ContentKind::Jpeg;
        const QString path = m_folder.filePath(name);
        testsupport::writeFile(path, fixtures::fileContentBytes(content, name));
        return path;
    }

    VLImageFile* file(const QString& path)
    {
        VLImageFile* made = VLImageFile::insertInManagedObjectContext(m_snapshot.context());
        made->setPath(path);
        return made;
    }

    // An image file kept through an alias file pointing at `target`, as the
    // library records a referenced original.
    VLImageFile* aliasFile(const QString& target, const QString& name)
    {
        const QString path = m_folder.filePath(name);
        const auto alias = CUAlias::aliasWithPath(target);
        EXPECT_TRUE(alias && alias->writeToPath(path));
        VLImageFile* made = file(path);
        made->setAliasPath(QStringLiteral("/Library/Originals/") + name);
        made->setIsAliasValue(true);
        return made;
    }

    bool validates(TestViewMode& mode, const char* action)
    {
        QAction qAction;
        platform::UserInterfaceItem& item = platform::UserInterfaceItem::of(&qAction);
        item.setAction(QString::fromLatin1(action));
        return mode.validateMenuItem(&item);
    }

    testsupport::TemporaryFolder m_folder;
    VarnTestSnapshot m_snapshot;
    std::int64_t m_lastId = 0;
};

platform::PredicatePtr anySearch()
{
    return platform::ConstantPredicate::truePredicate();
}

} // namespace vlimageviewmodecontrollertest

using namespace vlimageviewmodecontrollertest;

TEST_F(VLImageViewModeControllerTest, StatusTextFollowsCountsSearchAndSelection)
{
    struct Row {
        std::size_t photos;
        bool search;
        std::size_t matches;
        std::size_t selected;
        const char* text;
    };
    // One row per key, each without and with a selection.
    const Row rows[] = {
        {1, false, 0, 0, "1 photo"},
        {1, false, 0, 1, "1 photo, 1 selected"},
        {0, false, 0, 0, "0 photos"},
        {12, false, 0, 0, "12 photos"},
        {12, false, 0, 2, "12 photos, 2 selected"},
        {1, true, 1, 0, "Found 1 match in 1 photo"},
        {1, true, 1, 1, "Found 1 match in 1 photo, 1 selected"},
        {7, true, 1, 0, "Found 1 match in 7 photos"},
        {7, true, 1, 1, "Found 1 match in 7 photos, 1 selected"},
        {7, true, 4, 0, "Found 4 matches in 7 photos"},
        {12, true, 3, 2, "Found 3 matches in 12 photos, 2 selected"},
        {7, true, 0, 0, "Found 0 matches in 7 photos"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        TestViewMode mode;
        const std::vector<VLPhoto*> all = photos(row.photos);
        mode.setPhotos(all);
        if (row.search) {
            mode.setFilterPredicate(anySearch());
            mode.setFilteredPhotos(std::vector<VLPhoto*>(all.begin(), all.begin() + long(row.matches)));
        }
        mode.setSelectedPhotos(std::vector<VLPhoto*>(all.begin(), all.begin() + long(row.selected)));
        EXPECT_EQ(mode.statusMessage(), QString::fromUtf8(row.text));
        EXPECT_EQ(mode.valueForKey(QStringLiteral("statusMessage")).string(), QString::fromUtf8(row.text));
    }
}

// The texts come from the strings table under their keys, with their counts.
TEST_F(VLImageViewModeControllerTest, StatusTextsAreLookedUpByTheirKeys)
{
    const testsupport::TemporaryFolder bundle;
    testsupport::writeFile(bundle.filePath(QStringLiteral("Localizable.strings")), QByteArray(
        "\"VLImageViewModeController.statusMessage.photosSingular\" = \"one:%ld\";\n"
        "\"VLImageViewModeController.statusMessage.photosPlural\" = \"many:%ld\";\n"
        "\"VLImageViewModeController.statusMessage.photosSingularMatchSingular\" = \"1of1:%ld/%ld\";\n"
        "\"VLImageViewModeController.statusMessage.photosPluralMatchSingular\" = \"1ofN:%ld/%ld\";\n"
        "\"VLImageViewModeController.statusMessage.photosPluralMatchPlural\" = \"NofN:%ld/%ld\";\n"
        "\"VLImageViewModeController.statusMessage.selectedPhotos\" = \"+sel:%ld\";\n"));
    const std::vector<VLPhoto*> seven = photos(7);
    struct Row {
        std::size_t photos;
        bool search;
        std::size_t matches;
        std::size_t selected;
        const char* text;
    };
    const Row rows[] = {
        {1, false, 0, 0, "one:1"},         {0, false, 0, 0, "many:0"},      {7, false, 0, 3, "many:7+sel:3"},
        {1, true, 1, 0, "1of1:1/1"},       {7, true, 1, 1, "1ofN:1/7+sel:1"}, {7, true, 4, 0, "NofN:4/7"},
    };
    platform::Bundle::setMainBundlePath(bundle.path());
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        TestViewMode mode;
        const std::vector<VLPhoto*> all(seven.begin(), seven.begin() + long(row.photos));
        mode.setPhotos(all);
        if (row.search) {
            mode.setFilterPredicate(anySearch());
            mode.setFilteredPhotos(std::vector<VLPhoto*>(all.begin(), all.begin() + long(row.matches)));
        }
        mode.setSelectedPhotos(std::vector<VLPhoto*>(all.begin(), all.begin() + long(row.selected)));
        EXPECT_EQ(mode.statusMessage(), QString::fromUtf8(row.text));
    }
    platform::Bundle::setMainBundlePath(QString());
}

TEST_F(VLImageViewModeControllerTest, StatusIsReannouncedOnPhotosSelectionAndFilterChanges)
{
    auto mode = std::make_shared<TestViewMode>();
    const std::vector<VLPhoto*> all = photos(3);
    QStringList heard;
    auto token = platform::observe(*mode, QStringLiteral("statusMessage"), platform::ObservingOption::New,
                                   [&heard](platform::Object&, const platform::KeyValueChange& change) {
                                       heard << change.newValue.string();
                                   });
    mode->setPhotos(all);
    mode->setSelectedPhotos({all[0]});
    mode->setFilterPredicate(anySearch());
    mode->setFilteredPhotos({all[0], all[1]});
    EXPECT_EQ(heard, (QStringList{"3 photos", "3 photos, 1 selected", "Found 2 matches in 3 photos, 1 selected"}));
}

TEST_F(VLImageViewModeControllerTest, ReloadTakesPhotosAndGroupsFromTheDataSourceAndNothingWithoutOne)
{
    TestViewMode mode;
    auto source = std::make_shared<TestDataSource>();
    source->photos = photos(2);
    source->groups = std::vector<std::shared_ptr<VLGridViewGroup>>();
    mode.setDataSource(source);
    EXPECT_EQ(mode.photos(), source->photos);
    EXPECT_TRUE(mode.eventGroups());

    // A source answering nothing, then none at all (the source is not kept alive).
    source->photos.clear();
    source->groups.reset();
    mode.reloadData();
    EXPECT_TRUE(mode.photos().empty());
    EXPECT_FALSE(mode.eventGroups());
    source->photos = photos(1);
    mode.setDataSource(source);
    source.reset();
    mode.reloadData();
    EXPECT_TRUE(mode.photos().empty());
    EXPECT_EQ(mode.statusMessage(), QStringLiteral("0 photos"));
}

TEST_F(VLImageViewModeControllerTest, PinchesMoveTheZoomByTheirTotalAndStayWithinZeroAndOne)
{
    struct Step {
        enum { Begin, Magnify, End } kind;
        double magnification;
        float zoom;  // after the step
    };
    TestViewMode mode;
    mode.setZoomValue(0.5f);
    const Step steps[] = {
        {Step::Begin, 0, 0.5f},   {Step::Magnify, 0.25, 0.75f}, {Step::Magnify, 0.5, 1.0f},
        {Step::Magnify, -0.5, 0.75f}, {Step::End, 0, 0.75f},
        // A second pinch starts where the first ended.
        {Step::Begin, 0, 0.75f},  {Step::Magnify, -0.25, 0.5f}, {Step::Magnify, -1.0, 0.0f},
        {Step::End, 0, 0.0f},
    };
    for (const Step& step : steps) {
        if (step.kind == Step::Begin)
            mode.beginGestureWithEvent();
        else if (step.kind == Step::Magnify)
            mode.magnifyWithEvent(step.magnification);
        else
            mode.endGestureWithEvent();
        EXPECT_FLOAT_EQ(mode.zoomValue(), step.zoom);
    }
    // The setter itself does not clamp.
    mode.setZoomValue(1.5f);
    EXPECT_FLOAT_EQ(mode.zoomValue(), 1.5f);

    // Qt's native zoom gesture arrives as the same three steps.
    mode.setZoomValue(0.2f);
    const QPointingDevice* device = QPointingDevice::primaryPointingDevice();
    const auto gesture = [device](Qt::NativeGestureType type, double value) {
        return QNativeGestureEvent(type, device, 0, QPointF(), QPointF(), QPointF(), value, QPointF());
    };
    EXPECT_TRUE(mode.handleNativeGesture(gesture(Qt::BeginNativeGesture, 0)));
    EXPECT_TRUE(mode.handleNativeGesture(gesture(Qt::ZoomNativeGesture, 0.1)));
    EXPECT_TRUE(mode.handleNativeGesture(gesture(Qt::ZoomNativeGesture, 0.1)));
    EXPECT_TRUE(mode.handleNativeGesture(gesture(Qt::EndNativeGesture, 0)));
    EXPECT_FALSE(mode.handleNativeGesture(gesture(Qt::RotateNativeGesture, 10)));
    EXPECT_FLOAT_EQ(mode.zoomValue(), 0.4f);
}

TEST_F(VLImageViewModeControllerTest, RevealActionsNeedOneClickedPhotoWithItsFile)
{
    VLPhoto* both = m_snapshot.insertPhoto(++m_lastId);
    both->setImage(file(writeImage(QStringLiteral("current.jpg"))));
    both->setOriginalImage(file(writeImage(QStringLiteral("original.jpg"))));
    // The original was removed after the library recorded it.
    VLPhoto* originalGone = m_snapshot.insertPhoto(++m_lastId);
    originalGone->setImage(file(writeImage(QStringLiteral("edited.jpg"))));
    const QString removed = writeImage(QStringLiteral("removed.jpg"));
    originalGone->setOriginalImage(file(removed));
    ASSERT_TRUE(QFile::remove(removed));
    VLPhoto* noFiles = m_snapshot.insertPhoto(++m_lastId);
    VLPhoto* emptyPath = m_snapshot.insertPhoto(++m_lastId);
    emptyPath->setImage(file(QString()));
    // An original the library keeps through an alias file.
    const QString aliasTarget = writeImage(QStringLiteral("referenced.jpg"));
    VLPhoto* aliased = m_snapshot.insertPhoto(++m_lastId);
    aliased->setImage(file(writeImage(QStringLiteral("aliased current.jpg"))));
    aliased->setOriginalImage(aliasFile(aliasTarget, QStringLiteral("referenced alias")));

    struct Row {
        const char* name;
        std::vector<VLPhoto*> clicked;
        bool file, original, event;
    };
    const Row rows[] = {
        {"both files", {both}, true, true, true},
        {"original missing", {originalGone}, true, false, true},
        {"two clicked photos", {both, originalGone}, false, false, false},
        {"nothing clicked", {}, false, false, false},
        {"no files", {noFiles}, false, false, true},
        {"an image without path", {emptyPath}, false, false, true},
        {"original through an alias", {aliased}, true, true, true},
    };
    auto delegate = std::make_shared<RecordingDelegate>();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TestViewMode mode;
        mode.setDelegate(delegate);
        mode.setClickedPhotos(row.clicked);
        EXPECT_EQ(validates(mode, "revealSelectedFile:"), row.file);
        EXPECT_EQ(validates(mode, "revealSelectedOriginalFile:"), row.original);
        EXPECT_EQ(validates(mode, "showEvent:"), row.event);
    }
    EXPECT_FALSE(validates(*std::make_shared<TestViewMode>(), "noSuchAction:")) << "an action without validator";

    // The actions reveal the first clicked photo's file, or nothing without one.
    TestViewMode mode;
    mode.setDelegate(delegate);
    mode.setClickedPhotos({both});
    mode.revealSelectedFile({});
    mode.revealSelectedOriginalFile({});
    mode.showEvent({});
    EXPECT_EQ(mode.revealed, (QStringList{both->image()->path(), both->originalImage()->path()}));
    EXPECT_EQ(delegate->shown, std::vector<VLPhoto*>{both});
    mode.setClickedPhotos({noFiles});
    mode.revealSelectedFile({});
    mode.revealSelectedOriginalFile({});
    EXPECT_EQ(mode.revealed.size(), 2);
    // The alias file is not what is revealed: its target is.
    mode.revealed.clear();
    mode.setClickedPhotos({aliased});
    mode.revealSelectedOriginalFile({});
    EXPECT_EQ(mode.revealed, QStringList{aliasTarget});

    // A delegate that does not show events disables the action, which then does nothing.
    delegate->answers = false;
    delegate->shown.clear();
    mode.setClickedPhotos({both});
    EXPECT_FALSE(validates(mode, "showEvent:"));
    mode.showEvent({});
    EXPECT_TRUE(delegate->shown.empty());
    mode.setDelegate(nullptr);
    EXPECT_FALSE(validates(mode, "showEvent:"));
}

TEST_F(VLImageViewModeControllerTest, BaseSortKeysMenusAndTitles)
{
    TestViewMode mode;
    EXPECT_TRUE(mode.availableSortKeys().isEmpty());
    EXPECT_EQ(mode.localizedTitleForKey(QStringLiteral("date")), QStringLiteral("Date"));
    EXPECT_FALSE(mode.imageViewIsFirstResponder());
}

TEST(VLRatingFormatterTest, RatingsZeroToFiveAsMarksAndAnythingElseAsNothing)
{
    const QChar star(0x2605);
    const QChar dot(0x0387);
    const auto row = [&](int stars, int dots) {
        QString text = QString(stars, star);
        if (stars > 0)
            text += QLatin1Char(' ');
        for (int i = 0; i < dots; ++i)
            text += QString(dot) + (i + 1 < dots ? QStringLiteral(" ") : QString());
        return text;
    };
    struct Row {
        platform::Value value;
        QString text;  // null: no text
    };
    const Row rows[] = {
        {platform::Value(0), row(0, 5)},
        {platform::Value(1), row(1, 4)},
        {platform::Value(3), QString::fromUtf8("\u2605\u2605\u2605 \u0387 \u0387")},
        {platform::Value(4), row(4, 1)},
        {platform::Value(5), QString::fromUtf8("\u2605\u2605\u2605\u2605\u2605 ")},
        {platform::Value(6), QString()},
        {platform::Value(-1), QString()},
        {platform::Value(QStringLiteral("4")), QString::fromUtf8("\u2605\u2605\u2605\u2605 \u0387")},
        {platform::Value(), row(0, 5)},
        {platform::Value::null(), row(0, 5)},
    };
    const VLRatingFormatter formatter;
    for (const Row& r : rows) {
        SCOPED_TRACE(r.value.description().toStdString());
        const QString text = formatter.stringForObjectValue(r.value);
        EXPECT_EQ(text.isNull(), r.text.isNull());
        // Code points as written: the dot is U+0387, never its normalised form.
        EXPECT_EQ(text.toUcs4(), r.text.toUcs4());
    }
    EXPECT_EQ(row(0, 5), QString::fromUtf8("\u0387 \u0387 \u0387 \u0387 \u0387"));
    platform::Value read;
    EXPECT_FALSE(formatter.getObjectValue(&read, row(3, 2), nullptr));
}
