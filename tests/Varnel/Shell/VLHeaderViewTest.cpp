// The header bar with real bar buttons: where the buttons stand, the title
// and how it is cut, the width the bar needs, its binding, and the two
// screenshots of a task's preview stage.

#include "Varnel/Source/Shell/VLHeaderTitleField.h"
#include "Varnel/Source/Shell/VLHeaderView.h"

#include "Platform/Foundation/Class.h"
#include "Platform/Foundation/Exception.h"
#include "Platform/UI/BarButton.h"
#include "Platform/UI/BarButtonItem.h"
#include "support/TestSupport.h"

#include <QtGui/QImage>
#include <QtGui/QPainter>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace vlheadertest {

using platform::BarButtonColorScheme;
using platform::BarButtonItem;
using platform::BarButtonStyle;

// An item whose view has a fixed size, whatever its title.
class FixedItem : public BarButtonItem
{
public:
    FixedItem(int width, BarButtonStyle style = BarButtonStyle::Plain)
        : BarButtonItem(QStringLiteral("Fixed"), style, nullptr, QString())
        , m_width(width)
    {
    }
    QSize fittingSize() const override { return QSize(m_width, 24); }

private:
    int m_width;
};

std::shared_ptr<BarButtonItem> fixed(int width)
{
    return std::make_shared<FixedItem>(width);
}

// A bar whose title measures a given width.
class MeasuredHeader : public VLHeaderView
{
public:
    double titleWidth = 0;
    double titleCellWidth() const override { return titleWidth; }
};

// The header, shown offscreen at `width` so that its layout follows resizes.
void place(VLHeaderView& header, int width)
{
    header.resize(width, VLHeaderView::Height);
    header.show();
}

// Whether any pixel of the columns [from, to) in the title's rows is light.
bool hasLightPixels(const QImage& image, int from, int to)
{
    for (int x = from; x < to; ++x)
        for (int y = 0; y < image.height(); ++y)
            if (qGray(image.pixel(x, y)) > 140)
                return true;
    return false;
}

QImage drawn(QWidget& widget)
{
    QImage image(widget.size(), QImage::Format_RGB32);
    QPainter painter(&image);
    widget.render(&painter);
    return image;
}

class Title : public platform::Object
{
    PLATFORM_OBJECT(Title, platform::Object)

public:
    QString name() const { return m_name; }
    void setName(const QString& name) { assignObserved(m_name, name, QStringLiteral("name")); }

private:
    QString m_name;
};

const platform::Class& Title::staticClass()
{
    static const platform::Class cls(platform::ClassBuilder<Title>(QStringLiteral("VLHeaderTestTitle"))
                                         .attribute<&Title::name, &Title::setName>(QStringLiteral("name")));
    return cls;
}

TEST(VLHeaderView, edgeCasesOfButtonsTitleAndWidth)
{
    const struct
    {
        const char* name;
        std::function<void()> check;
    } rows[] = {
        {"A, B, C added in that order stand right to left, 10 apart and 10 from the right edge, A blue",
         [] {
             VLHeaderView header;
             place(header, 600);
             const auto a = fixed(80), b = fixed(60), c = fixed(100);
             QWidget* viewA = header.addRightButtonWithItem(a);
             QWidget* viewB = header.addRightButtonWithItem(b);
             QWidget* viewC = header.addRightButtonWithItem(c);
             EXPECT_EQ(viewA->geometry(), QRect(600 - 10 - 80, 7, 80, 24));
             EXPECT_EQ(viewB->geometry(), QRect(600 - 10 - 80 - 10 - 60, 7, 60, 24));
             EXPECT_EQ(viewC->geometry(), QRect(600 - 10 - 80 - 10 - 60 - 10 - 100, 7, 100, 24));
             EXPECT_EQ(a->colorScheme(), BarButtonColorScheme::Blue);
             EXPECT_EQ(b->colorScheme(), BarButtonColorScheme::White);
             EXPECT_EQ(c->colorScheme(), BarButtonColorScheme::White);

             header.resize(700, VLHeaderView::Height);
             EXPECT_EQ(viewA->x(), 700 - 10 - 80) << "the buttons keep their distance from the right edge";
             EXPECT_EQ(viewC->x(), 700 - 10 - 80 - 10 - 60 - 10 - 100);

             header.removeAllRightButtons();
             EXPECT_TRUE(header.rightButtons().empty());
             EXPECT_NE(viewA->parentWidget(), &header);
             const auto d = fixed(50);
             EXPECT_EQ(header.addRightButtonWithItem(d)->x(), 700 - 10 - 50) << "the first button again";
             EXPECT_EQ(d->colorScheme(), BarButtonColorScheme::Blue);
         }},
        {"a second back button replaces the first",
         [] {
             VLHeaderView header;
             place(header, 600);
             QPointer<QWidget> first = header.addBackButtonWithTitle(QStringLiteral("Change Setup"), nullptr, QString());
             QWidget* second = header.addBackButtonWithTitle(QStringLiteral("Back"), nullptr, QStringLiteral("goBack:"));
             EXPECT_TRUE(first.isNull() || first->parentWidget() != &header);
             EXPECT_EQ(header.backButtonItem()->title(), QStringLiteral("Back"));
             EXPECT_EQ(header.backButtonItem()->style(), BarButtonStyle::Back);
             EXPECT_EQ(header.backButtonItem()->colorScheme(), BarButtonColorScheme::White);
             EXPECT_EQ(second->pos(), QPoint(10, (VLHeaderView::Height - second->height()) / 2));
             EXPECT_EQ(header.findChildren<platform::BarButton*>().size(), 1);
             header.resize(900, VLHeaderView::Height);
             EXPECT_EQ(second->x(), 10) << "the back button keeps its distance from the left edge";
             header.removeBackButton();
             EXPECT_EQ(header.backButtonItem(), nullptr);
             EXPECT_EQ(header.findChildren<platform::BarButton*>().size(), 0);
         }},
        {"a nil, empty or multi-line title: the bar stays, the title is one line",
         [] {
             VLHeaderView header;
             place(header, 600);
             header.setHeaderTitle(QStringLiteral("Family"));
             header.setHeaderTitle(QString());
             EXPECT_EQ(header.headerTitle(), QStringLiteral(""));
             EXPECT_EQ(header.headerTextField()->displayedText(), QString());
             EXPECT_TRUE(header.isVisible());
             header.setHeaderTitle(QStringLiteral("Family\nPreview\r\n2009"));
             EXPECT_EQ(header.headerTitle(), QStringLiteral("Family\nPreview\r\n2009")) << "kept as given";
             EXPECT_EQ(header.headerTextField()->displayedText(), QStringLiteral("Family Preview  2009"));
             EXPECT_EQ(header.headerTextField()->height(), header.headerTextField()->lineHeight());
         }},
        {"minimumWidth: back 60, right 80 and 60, title 200 gives 520; the wider group counts on both sides",
         [] {
             MeasuredHeader header;
             place(header, 600);
             header.titleWidth = 200;
             EXPECT_EQ(header.minimumWidth(), 200.0) << "no buttons: the title alone";
             header.addRightButtonWithItem(fixed(80));
             header.addRightButtonWithItem(fixed(60));
             EXPECT_EQ(header.minimumWidth(), 520.0);
             header.addBackButtonWithTitle(QStringLiteral("Back"), nullptr, QString());
             header.backButtonItem()->buttonView()->resize(60, 24);
             EXPECT_EQ(header.minimumWidth(), 520.0);
             header.backButtonItem()->buttonView()->resize(300, 24);
             EXPECT_EQ(header.minimumWidth(), 2 * (310 + 100.0));
         }},
        {"a title of 500 characters is cut in the middle and stays 10 points inside each end",
         [] {
             VLHeaderView header;
             place(header, 400);
             QString title = QStringLiteral("Begin ");
             while (title.size() < 494)
                 title += QStringLiteral("Summer ");
             title = title.left(494) + QStringLiteral(" End.");
             header.setHeaderTitle(title);
             const QString shown = header.headerTextField()->displayedText();
             EXPECT_TRUE(shown.startsWith(QStringLiteral("Begin"))) << shown.toStdString();
             EXPECT_TRUE(shown.endsWith(QStringLiteral("End."))) << shown.toStdString();
             EXPECT_TRUE(shown.contains(QChar(0x2026)));
             const QRect field(header.headerTextField()->mapTo(&header, QPoint()), header.headerTextField()->size());
             EXPECT_GE(field.left(), 10);
             EXPECT_LE(field.right(), 400 - 11);
             const QImage image = drawn(header);
             EXPECT_TRUE(hasLightPixels(image, 10, 390)) << "the title is drawn";
             EXPECT_FALSE(hasLightPixels(image, 0, 10));
             EXPECT_FALSE(hasLightPixels(image, 390, 400));
         }},
        {"12 right buttons that do not fit run off the left edge; minimumWidth counts them all",
         [] {
             MeasuredHeader header;
             place(header, 400);
             header.titleWidth = 120;
             header.setHeaderTitle(QStringLiteral("Family"));
             QWidget* last = nullptr;
             for (int i = 0; i < 12; ++i)
                 last = header.addRightButtonWithItem(fixed(80));
             EXPECT_EQ(last->x(), 400 - 12 * 90);
             EXPECT_EQ(header.rightButtons().size(), 12u);
             EXPECT_EQ(header.minimumWidth(), 2 * (12 * 90 + 60.0));
             EXPECT_EQ(header.headerTitle(), QStringLiteral("Family"));
         }},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        row.check();
    }
}

TEST(VLHeaderView, theTitleFollowsItsBinding)
{
    VLHeaderView header;
    auto title = std::make_shared<Title>();
    title->setName(QStringLiteral("Family — Preview"));
    EXPECT_EQ(VLHeaderView::exposedBindings(), QStringList{QStringLiteral("headerTitle")});
    platform::Binding binding = header.bind(QStringLiteral("headerTitle"), *title, QStringLiteral("name"));
    EXPECT_EQ(header.headerTitle(), QStringLiteral("Family — Preview"));
    title->setName(QStringLiteral("Family — Log"));
    EXPECT_EQ(header.headerTitle(), QStringLiteral("Family — Log"));
    EXPECT_THROW((void)header.bind(QStringLiteral("title"), *title, QStringLiteral("name")), platform::Exception);
}

TEST(VLHeaderView, screenshotsOfAPreviewStage)
{
    testsupport::ScreenshotLook look;
    {
        VLHeaderView header;
        place(header, 900);
        header.setHeaderTitle(QStringLiteral("Family — Preview"));
        QWidget* back = header.addBackButtonWithTitle(QStringLiteral("Change Setup"), nullptr, QStringLiteral("changeSetup:"));
        QWidget* copy = header.addRightButtonWithTitle(QStringLiteral("Copy Photos"), nullptr, QStringLiteral("copyPhotos:"));
        header.addRightButtonWithTitle(QStringLiteral("View Log"), nullptr, QStringLiteral("viewLog:"));
        header.addRightButtonWithTitle(QStringLiteral("Cancel"), nullptr, QStringLiteral("cancel:"));
        EXPECT_EQ(back->x(), 10);
        EXPECT_EQ(copy->geometry().right(), 900 - 11);
        EXPECT_FALSE(testsupport::writeScreenshot(&header, QStringLiteral("header-preview")).isEmpty());
    }
    {
        VLHeaderView header;
        place(header, 400);
        header.setHeaderTitle(QStringLiteral("Copying 1,204 photos from Summer Holidays 2009 to Family Archive"));
        const QString shown = header.headerTextField()->displayedText();
        EXPECT_TRUE(shown.startsWith(QStringLiteral("Copying"))) << shown.toStdString();
        EXPECT_TRUE(shown.endsWith(QStringLiteral("Family Archive"))) << shown.toStdString();
        EXPECT_TRUE(shown.contains(QChar(0x2026)));
        const QImage image = drawn(header);
        EXPECT_FALSE(hasLightPixels(image, 0, 10));
        EXPECT_FALSE(hasLightPixels(image, 390, 400));
        EXPECT_FALSE(testsupport::writeScreenshot(&header, QStringLiteral("header-long-title")).isEmpty());
    }
}

} // namespace vlheadertest
