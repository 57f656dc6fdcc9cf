// The split view over QSplitter: its delegate's limits per divider, its
// layout on resizing (the left width kept, the first layout at a width of the
// delegate's), positions kept under an autosave name (and stored values of
// the wrong kind or out of range ignored), an extra grip on a subview that
// drags the divider, and the did-resize notice. Offscreen.

#include "Platform/UI/SplitView.h"

#include "Platform/Foundation/UserDefaults.h"
#include "Platform/Foundation/Value.h"

#include <QtTest/QTest>
#include <QtWidgets/QWidget>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace splitviewtest {

// The library browser's rules: divider 0 held between 200 and 600; the left
// width kept on resizing, `firstWidth` at the first layout; a grip of the
// test's own on the left subview.
class Delegate : public platform::SplitViewDelegate
{
public:
    double splitViewConstrainMinCoordinateOfSubviewAt(platform::SplitView&, double proposed, int divider) override
    {
        return divider == 0 ? 200 : proposed;
    }
    double splitViewConstrainMaxCoordinateOfSubviewAt(platform::SplitView&, double proposed, int divider) override
    {
        return divider == 0 ? 600 : proposed;
    }
    bool respondsToSplitViewResizeSubviewsWithOldSize() const override { return laysOut; }
    void splitViewResizeSubviewsWithOldSize(platform::SplitView& view, const QSize& oldSize) override
    {
        QWidget* left = view.widget(0);
        QWidget* right = view.widget(1);
        const int width = oldSize.isEmpty() ? firstWidth : left->width();
        left->setGeometry(0, 0, width, view.height());
        right->setGeometry(width + view.dividerThickness(), 0, view.width() - width - view.dividerThickness(),
                           view.height());
    }
    QRect splitViewAdditionalEffectiveRectOfDividerAtIndex(platform::SplitView&, int divider) override
    {
        return divider == 0 ? grip : QRect();
    }
    void splitViewDidResizeSubviews(platform::SplitView&) override { ++resized; }

    bool laysOut = true;
    int firstWidth = 250;
    QRect grip;
    int resized = 0;
};

struct Fixture {
    explicit Fixture(int subviews = 2, const QString& autosave = QString())
    {
        view = std::make_unique<platform::SplitView>();
        for (int i = 0; i < subviews; ++i)
            view->addWidget(new QWidget);
        view->setDelegate(&delegate);
        if (!autosave.isEmpty())
            view->setAutosaveName(autosave);
        view->resize(1000, 400);
        view->show();
        QCoreApplication::processEvents();
    }
    ~Fixture() { view->setDelegate(nullptr); }

    Delegate delegate;
    std::unique_ptr<platform::SplitView> view;
};

TEST(SplitViewTest, Cases)
{
    struct Case {
        const char* scenario;
        std::function<void()> check;
    };
    const auto defaults = platform::UserDefaults::standardUserDefaults();
    const Case cases[] = {
        {"the first layout uses the delegate's width; a resize keeps the left width",
         [] {
             Fixture f;
             EXPECT_EQ(f.view->positionOfDividerAtIndex(0), 250);
             EXPECT_EQ(f.view->widget(0)->width(), 250);
             f.view->setPositionOfDividerAtIndex(320, 0);
             f.view->resize(1400, 400);
             QCoreApplication::processEvents();
             EXPECT_EQ(f.view->widget(0)->width(), 320);
             EXPECT_EQ(f.view->widget(1)->width(), 1400 - 320 - f.view->dividerThickness());
             EXPECT_GT(f.delegate.resized, 0);
         }},
        {"each divider keeps to its own limits",
         [] {
             Fixture f(3);
             f.view->setPositionOfDividerAtIndex(50, 0);
             EXPECT_EQ(f.view->positionOfDividerAtIndex(0), 200);
             f.view->setPositionOfDividerAtIndex(900, 0);
             EXPECT_EQ(f.view->positionOfDividerAtIndex(0), 600);
             // The second divider is the delegate's proposed value: free
             // beyond the first one.
             f.view->setPositionOfDividerAtIndex(800, 1);
             EXPECT_EQ(f.view->positionOfDividerAtIndex(1), 800);
             EXPECT_EQ(f.view->constrainedPositionOfDividerAtIndex(650, 1), 650);
             EXPECT_EQ(f.view->constrainedPositionOfDividerAtIndex(100, 0), 200);
         }},
        {"an extra grip on a subview drags the divider, within its limits",
         [] {
             Fixture f;
             f.delegate.grip = QRect(230, 380, 16, 16);
             QWidget* left = f.view->widget(0);
             const QPoint start = left->mapFrom(f.view.get(), QPoint(238, 388));
             QTest::mousePress(left, Qt::LeftButton, Qt::NoModifier, start);
             QMouseEvent move(QEvent::MouseMove, QPointF(start + QPoint(120, 0)),
                              QPointF(left->mapToGlobal(start + QPoint(120, 0))), Qt::NoButton, Qt::LeftButton,
                              Qt::NoModifier);
             QCoreApplication::sendEvent(left, &move);
             QTest::mouseRelease(left, Qt::LeftButton, Qt::NoModifier, start + QPoint(120, 0));
             EXPECT_EQ(f.view->positionOfDividerAtIndex(0), 370);
             // Outside the grip a press is the subview's own.
             QTest::mousePress(left, Qt::LeftButton, Qt::NoModifier, QPoint(10, 10));
             QMouseEvent far(QEvent::MouseMove, QPointF(400, 10), QPointF(left->mapToGlobal(QPoint(400, 10))),
                             Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
             QCoreApplication::sendEvent(left, &far);
             QTest::mouseRelease(left, Qt::LeftButton, Qt::NoModifier, QPoint(400, 10));
             EXPECT_EQ(f.view->positionOfDividerAtIndex(0), 370);
         }},
        {"positions are kept under the autosave name and come back at the first layout",
         [&] {
             defaults->removeObjectForKey(platform::SplitView::autosaveKey(QStringLiteral("Test")));
             {
                 Fixture f(2, QStringLiteral("Test"));
                 f.delegate.laysOut = false;
                 f.view->setPositionOfDividerAtIndex(420, 0);
             }
             EXPECT_EQ(defaults->objectForKey(platform::SplitView::autosaveKey(QStringLiteral("Test"))),
                       platform::Value(platform::ValueArray{platform::Value(420)}));
             Fixture again(2, QStringLiteral("Test"));
             EXPECT_EQ(again.view->positionOfDividerAtIndex(0), 420);
         }},
        {"stored positions of the wrong kind or out of range are ignored",
         [&] {
             const QString key = platform::SplitView::autosaveKey(QStringLiteral("Damaged"));
             for (const platform::Value& stored :
                  {platform::Value(QStringLiteral("420")), platform::Value(platform::ValueArray{platform::Value(5000)}),
                   platform::Value(platform::ValueArray{platform::Value(QStringLiteral("x"))}),
                   platform::Value(platform::ValueArray{platform::Value(300), platform::Value(400)})}) {
                 defaults->setObject(stored, key);
                 Fixture f(2, QStringLiteral("Damaged"));
                 EXPECT_EQ(f.view->positionOfDividerAtIndex(0), 250) << qPrintable(stored.description());
             }
             defaults->removeObjectForKey(key);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.scenario);
        c.check();
    }
}

} // namespace splitviewtest
