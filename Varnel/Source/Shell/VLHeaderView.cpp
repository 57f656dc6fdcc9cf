#include "Varnel/Source/Shell/VLHeaderView.h"

#include "Varnel/Source/Shell/VLHeaderTitleField.h"

#include "ZRAppKit/ZRGradientView.h"

#include "Platform/Foundation/Exception.h"
#include "Platform/UI/BarButton.h"
#include "Platform/UI/BarButtonItem.h"

#include <QtGui/QPainter>
#include <QtGui/QResizeEvent>

#include <algorithm>

namespace vlheaderview {

// Between buttons, and between a button and its edge of the bar.
constexpr int ButtonMargin = 10;
// Between the title and either end of the gradient.
constexpr int TitleInset = 10;

} // namespace vlheaderview

VLHeaderView::VLHeaderView(QWidget* parent)
    : QWidget(parent)
{
    commonInit();
}

VLHeaderView::~VLHeaderView()
{
    // The items own their views: take them out before the bar deletes its children.
    removeAllRightButtons();
    removeBackButton();
}

void VLHeaderView::commonInit()
{
    if (width() <= 0 || height() <= 0)
        resize(500, Height);
    m_gradientView = new ZRGradientView(this);
    // Dark grey, a shade lighter at the top.
    m_gradientView->setGradient({{0.0, QColor::fromRgbF(0.15f, 0.15f, 0.15f)}, {1.0, QColor::fromRgbF(0.2f, 0.2f, 0.2f)}});
    m_gradientView->setAngle(90);
    m_gradientView->setGeometry(rect().adjusted(1, 1, -1, -1));
    m_headerTextField = new VLHeaderTitleField(m_gradientView);
    m_headerTextField->setText(QStringLiteral(" "));
    layOutTitleField();
    setHeaderTitle(QString());
}

QStringList VLHeaderView::exposedBindings()
{
    return {QStringLiteral("headerTitle")};
}

platform::Binding VLHeaderView::bind(const QString& binding, platform::Object& object, const QString& keyPath,
                                     const platform::BindingOptions& options)
{
    if (binding != QLatin1String("headerTitle"))
        platform::Exception::raise(platform::Exception::InvalidArgument,
                                   QStringLiteral("No binding %1 for the header bar").arg(binding));
    return platform::Binding::bind(m_headerTextField, QStringLiteral("value"), object, keyPath, options);
}

QString VLHeaderView::headerTitle() const
{
    return m_headerTextField->text();
}

void VLHeaderView::setHeaderTitle(const QString& title)
{
    m_headerTextField->setText(title.isNull() ? QStringLiteral("") : title);
}

double VLHeaderView::titleCellWidth() const
{
    return m_headerTextField->textWidth();
}

double VLHeaderView::minimumWidth() const
{
    const double left = m_backButtonItem ? m_backButtonItem->buttonView()->width() + vlheaderview::ButtonMargin : 0;
    double right = 0;
    for (const auto& item : m_rightButtons)
        right += item->buttonView()->width() + vlheaderview::ButtonMargin;
    return 2 * (std::max(left, right) + titleCellWidth() / 2);
}

void VLHeaderView::removeAllRightButtons()
{
    for (const auto& item : m_rightButtons) {
        if (item->isButtonViewLoaded() && item->buttonView()->parentWidget() == this)
            item->buttonView()->setParent(nullptr);
    }
    m_rightButtons.clear();
}

QWidget* VLHeaderView::addRightButtonWithItem(const std::shared_ptr<platform::BarButtonItem>& item)
{
    PLATFORM_ASSERT(item != nullptr);
    item->setColorScheme(m_rightButtons.empty() ? platform::BarButtonColorScheme::Blue
                                                : platform::BarButtonColorScheme::White);
    platform::BarButton* view = item->buttonView();
    view->sizeToFit();
    int left = width() - vlheaderview::ButtonMargin - view->width();
    for (const auto& placed : m_rightButtons)
        left -= placed->buttonView()->width() + vlheaderview::ButtonMargin;
    view->setParent(this);
    view->move(left, centredTop(view));
    view->setVisible(true);
    m_rightButtons.push_back(item);
    return view;
}

QWidget* VLHeaderView::addRightButtonWithTitle(const QString& title, platform::Object* target, const QString& action)
{
    return addRightButtonWithItem(platform::BarButtonItem::create(title, platform::BarButtonStyle::Plain, target, action));
}

void VLHeaderView::removeBackButton()
{
    if (!m_backButtonItem)
        return;
    if (m_backButtonItem->isButtonViewLoaded() && m_backButtonItem->buttonView()->parentWidget() == this)
        m_backButtonItem->buttonView()->setParent(nullptr);
    m_backButtonItem.reset();
}

QWidget* VLHeaderView::addBackButtonWithTitle(const QString& title, platform::Object* target, const QString& action)
{
    removeBackButton();
    auto item = platform::BarButtonItem::create(title, platform::BarButtonStyle::Back, target, action);
    item->setColorScheme(platform::BarButtonColorScheme::White);
    platform::BarButton* view = item->buttonView();
    view->sizeToFit();
    view->setParent(this);
    view->move(vlheaderview::ButtonMargin, centredTop(view));
    view->setVisible(true);
    m_backButtonItem = std::move(item);
    return view;
}

int VLHeaderView::centredTop(const QWidget* view) const
{
    return (height() - view->height()) / 2;
}

void VLHeaderView::layOutTitleField()
{
    const QRect area = m_gradientView->rect();
    const int lineHeight = m_headerTextField->lineHeight();
    m_headerTextField->setGeometry(area.left() + vlheaderview::TitleInset, area.top() + (area.height() - lineHeight) / 2,
                                   std::max(0, area.width() - 2 * vlheaderview::TitleInset), lineHeight);
}

void VLHeaderView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::black);
    // The frame: the gradient view covers all but the outer point.
    painter.drawRect(rect());
}

void VLHeaderView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    m_gradientView->setGeometry(rect().adjusted(1, 1, -1, -1));
    layOutTitleField();
    // Right buttons keep their distance from the right edge, the back button
    // from the left; all stay centred.
    int right = width() - vlheaderview::ButtonMargin;
    for (const auto& item : m_rightButtons) {
        QWidget* view = item->buttonView();
        right -= view->width();
        view->move(right, centredTop(view));
        right -= vlheaderview::ButtonMargin;
    }
    if (m_backButtonItem) {
        QWidget* view = m_backButtonItem->buttonView();
        view->move(vlheaderview::ButtonMargin, centredTop(view));
    }
}
