// Bar buttons: sized to fit their titles, the back style's pointed left end,
// and clicks that send the action with the item as sender.

#include "Platform/UI/BarButton.h"
#include "Platform/UI/BarButtonItem.h"

#include "Platform/Foundation/Class.h"
#include "Platform/Foundation/Value.h"
#include "support/TestSupport.h"

#include <QtCore/QPointer>
#include <QtGui/QImage>
#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtWidgets/QApplication>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace barbuttontest {

using platform::BarButtonItem;
using platform::BarButtonStyle;

class ClickTarget : public platform::Object
{
    PLATFORM_OBJECT(ClickTarget, platform::Object)

public:
    void cancelOperation(const platform::Value& sender) { senders.push_back(sender); }
    std::vector<platform::Value> senders;
};

const platform::Class& ClickTarget::staticClass()
{
    static const platform::Class cls(platform::ClassBuilder<ClickTarget>(QStringLiteral("BarButtonTestTarget"))
                                         .method<&ClickTarget::cancelOperation>(QStringLiteral("cancelOperation:")));
    return cls;
}

// An action that releases the item whose button was clicked, as a stage
// change that rebuilds the bar does.
class ReleasingTarget : public platform::Object
{
    PLATFORM_OBJECT(ReleasingTarget, platform::Object)

public:
    void viewLog(const platform::Value&)
    {
        held.reset();
        ++calls;
    }
    std::shared_ptr<BarButtonItem> held;
    int calls = 0;
};

const platform::Class& ReleasingTarget::staticClass()
{
    static const platform::Class cls(platform::ClassBuilder<ReleasingTarget>(QStringLiteral("BarButtonTestReleasingTarget"))
                                         .method<&ReleasingTarget::viewLog>(QStringLiteral("viewLog:")));
    return cls;
}

QImage drawn(QWidget* view)
{
    QImage image(view->size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    view->render(&painter, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

TEST(BarButtonItem, theViewIsSizedToFitItsTitleAndTheBackStyleAddsItsPoint)
{
    const auto shortItem = BarButtonItem::create(QStringLiteral("Log"), BarButtonStyle::Plain, nullptr, QString());
    const auto longItem =
        BarButtonItem::create(QStringLiteral("Copy 1,204 Photos"), BarButtonStyle::Plain, nullptr, QString());
    const auto backItem = BarButtonItem::create(QStringLiteral("Copy 1,204 Photos"), BarButtonStyle::Back, nullptr, QString());
    const QFontMetricsF metrics(longItem->buttonView()->font());
    EXPECT_GE(longItem->buttonView()->width(), metrics.horizontalAdvance(longItem->title()) + 2 * platform::BarButton::TitlePadding);
    EXPECT_GT(longItem->buttonView()->width(), shortItem->buttonView()->width());
    EXPECT_EQ(backItem->buttonView()->width() - longItem->buttonView()->width(), platform::BarButton::BackPointDepth);
    EXPECT_EQ(longItem->buttonView()->height(), platform::BarButton::Height);

    longItem->setTitle(QStringLiteral("Copy"));
    EXPECT_GT(longItem->buttonView()->width(), longItem->fittingSize().width()) << "kept until sized again";
    longItem->buttonView()->sizeToFit();
    EXPECT_EQ(longItem->buttonView()->size(), longItem->fittingSize());
}

TEST(BarButtonItem, theBackStylesLeftEndPointsLeft)
{
    const auto plain = BarButtonItem::create(QStringLiteral("Change Setup"), BarButtonStyle::Plain, nullptr, QString());
    const auto back = BarButtonItem::create(QStringLiteral("Change Setup"), BarButtonStyle::Back, nullptr, QString());
    const QImage plainImage = drawn(plain->buttonView());
    const QImage backImage = drawn(back->buttonView());
    const int middle = platform::BarButton::Height / 2;
    // Near the top left corner the plain bezel is drawn, the back bezel's point is not there.
    EXPECT_GT(qAlpha(plainImage.pixel(2, 3)), 200);
    EXPECT_EQ(qAlpha(backImage.pixel(2, 3)), 0);
    EXPECT_EQ(qAlpha(backImage.pixel(2, platform::BarButton::Height - 4)), 0);
    // At mid-height the point reaches the left end.
    EXPECT_GT(qAlpha(backImage.pixel(1, middle)), 100);
}

TEST(BarButtonItem, aClickSendsTheActionToTheTargetWithTheItemAsSender)
{
    auto target = std::make_shared<ClickTarget>();
    const auto item =
        BarButtonItem::create(QStringLiteral("Cancel"), BarButtonStyle::Plain, target.get(), QStringLiteral("cancelOperation:"));
    item->buttonView()->click();
    ASSERT_EQ(target->senders.size(), 1u);
    EXPECT_EQ(target->senders.front().object().get(), item.get());

    item->buttonView()->setEnabled(false);
    item->buttonView()->click();
    EXPECT_EQ(target->senders.size(), 1u) << "a disabled button sends nothing";

    item->buttonView()->setEnabled(true);
    target.reset();
    EXPECT_EQ(item->target(), nullptr);
    EXPECT_FALSE(item->sendAction()) << "a target that has gone takes nothing, not the responder chain";
}

TEST(BarButtonItem, anActionThatReleasesTheItemDuringItsClickLeavesTheViewToGoAfterwards)
{
    auto target = std::make_shared<ReleasingTarget>();
    target->held = BarButtonItem::create(QStringLiteral("View Log"), BarButtonStyle::Plain, target.get(), QStringLiteral("viewLog:"));
    QWidget bar;
    QPointer<platform::BarButton> view = target->held->buttonView();
    view->setParent(&bar);
    bar.show();
    const QPointF inside(5, 5);
    QMouseEvent press(QEvent::MouseButtonPress, inside, view->mapToGlobal(inside), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QMouseEvent release(QEvent::MouseButtonRelease, inside, view->mapToGlobal(inside), Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(view, &press);
    QApplication::sendEvent(view, &release);
    EXPECT_EQ(target->calls, 1);
    ASSERT_FALSE(view.isNull()) << "still handling its click";
    EXPECT_EQ(view->item(), nullptr);
    EXPECT_FALSE(view->isVisible());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(view.isNull());
}

} // namespace barbuttontest
