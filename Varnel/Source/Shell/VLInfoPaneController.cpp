#include "Varnel/Source/Shell/VLInfoPaneController.h"

#include "Varnel/Source/Shell/VLInspector.h"

#include "ZRAppKit/ViewControllers/ZRWindowController.h"
#include "ZRAppKit/ZRImageAdditions.h"
#include "ZRFoundation/ZRObservationManager.h"

#include "Platform/Foundation/Exception.h"
#include "Platform/Foundation/Format.h"

#include "ui_InfoPane.h"

#include <QtCore/QEvent>
#include <QtGui/QColor>
#include <QtGui/QIcon>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLayout>
#include <QtWidgets/QWidget>

#include <algorithm>

ZR_REGISTER_FORM("InfoPane", Ui::InfoPane);

namespace vlinfopanecontroller {

const QString InfoPaneTitleKey = QStringLiteral("infoPaneTitle");

QColor grey(double white)
{
    return QColor::fromRgbF(float(white), float(white), float(white), 1.0f);
}

} // namespace vlinfopanecontroller

// Hears the window's activation changes and has the title bar redrawn.
class VLInfoPaneController::ActivationFilter : public QObject
{
public:
    ActivationFilter(VLInfoPaneController& pane, QObject* parent)
        : QObject(parent)
        , m_pane(std::static_pointer_cast<VLInfoPaneController>(pane.shared_from_this()))
    {
    }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::WindowActivate || event->type() == QEvent::WindowDeactivate) {
            if (const auto pane = m_pane.lock())
                pane->refreshTitleBackground();
        }
        return QObject::eventFilter(watched, event);
    }

private:
    std::weak_ptr<VLInfoPaneController> m_pane;
};

const platform::Class& VLInfoPaneController::staticClass()
{
    using namespace vlinfopanecontroller;
    static const platform::Class cls(
        platform::ClassBuilder<VLInfoPaneController>(QStringLiteral("VLInfoPaneController"))
            .toOne<&VLInfoPaneController::currentInspector>(currentInspectorKey())
            .attribute<&VLInfoPaneController::selectedItems>(QStringLiteral("selectedItems"))
            .attribute<&VLInfoPaneController::infoPaneTitle>(InfoPaneTitleKey)
            .manualNotification(currentInspectorKey())
            .manualNotification(QStringLiteral("selectedItems"))
            .dependentKey(InfoPaneTitleKey, {QStringLiteral("currentInspector.localizedInfoPanelTitle")}));
    return cls;
}
PLATFORM_REGISTER_CLASS(VLInfoPaneController);

VLInfoPaneController::VLInfoPaneController(const std::shared_ptr<ZRWindowController>& windowController)
    : ZRViewController(windowController)
{
}

VLInfoPaneController::~VLInfoPaneController() = default;

QString VLInfoPaneController::viewNibName() const
{
    return QStringLiteral("InfoPane");
}

QLabel* VLInfoPaneController::titleTextField() const
{
    const auto* ui = form<Ui::InfoPane>();
    return ui ? ui->titleTextField : nullptr;
}

QLabel* VLInfoPaneController::titleBackgroundView() const
{
    const auto* ui = form<Ui::InfoPane>();
    return ui ? ui->titleBackgroundView : nullptr;
}

QWidget* VLInfoPaneController::infoContainerView() const
{
    const auto* ui = form<Ui::InfoPane>();
    return ui ? ui->infoContainerView : nullptr;
}

void VLInfoPaneController::zr_viewDidLoad()
{
    ZRViewController::zr_viewDidLoad();
    // Every widget of a window hears its activation, wherever the pane is put.
    if (QLabel* background = titleBackgroundView()) {
        auto* filter = new ActivationFilter(*this, background);
        background->installEventFilter(filter);
    }
    refreshTitleBackground();
}

void VLInfoPaneController::setupObservations()
{
    ZRViewController::setupObservations();
    observationManager().addObserverOfObject(this, vlinfopanecontroller::InfoPaneTitleKey,
                                             platform::ObservingOption::Initial, QString(), nullptr,
                                             [this](platform::Object&, const platform::KeyValueChange&) {
                                                 if (QLabel* field = titleTextField())
                                                     field->setText(infoPaneTitle());
                                             });
}

// ---- selection

void VLInfoPaneController::setSelectedItems(const platform::ValueArray& items)
{
    willChangeValueForKey(QStringLiteral("selectedItems"));
    m_selectedItems = items;
    didChangeValueForKey(QStringLiteral("selectedItems"));
    refreshContentView();
}

void VLInfoPaneController::refreshContentView()
{
    const VLInspectorClass* inspectorClass = VLInspector::inspectorClassForItems(m_selectedItems);
    if (!inspectorClass) {
        platform::Exception::raise(platform::Exception::InternalInconsistency,
                                   platform::format(QStringLiteral("Could not find VLInspector class for items %@"),
                                                    platform::Value(m_selectedItems)));
    }
    if (!m_currentInspector || &m_currentInspector->objectClass() != inspectorClass) {
        const auto inspector = inspectorClass->makeWithWindowController(windowController());
        QWidget* container = infoContainerView();
        if (m_currentInspector) {
            // The old view leaves the container at once; it goes with its inspector.
            if (m_currentInspector->isViewLoaded()) {
                QWidget* old = m_currentInspector->view();
                old->hide();
                if (container && container->layout())
                    container->layout()->removeWidget(old);
                old->setParent(nullptr);
            }
            removeSubcontrollerForKey(currentInspectorKey());
        }
        setCurrentInspector(inspector);
        if (container) {
            QWidget* view = inspector->view();
            view->setParent(container);
            view->setGeometry(container->rect());
            if (container->layout())
                container->layout()->addWidget(view);
            view->show();
        }
        addSubcontroller(inspector, currentInspectorKey());
    }
    m_currentInspector->setSelectedItems(m_selectedItems);
    // A title that follows the items (the library's kind) is told through
    // two dependent keys of the inspector; set it here as well.
    if (QLabel* field = titleTextField())
        field->setText(infoPaneTitle());
}

void VLInfoPaneController::setCurrentInspector(const std::shared_ptr<VLInspector>& inspector)
{
    willChangeValueForKey(currentInspectorKey());
    m_currentInspector = inspector;
    didChangeValueForKey(currentInspectorKey());
}

QString VLInfoPaneController::infoPaneTitle() const
{
    return m_currentInspector ? m_currentInspector->localizedInfoPanelTitle() : QString();
}

// ---- title bar

QRect VLInfoPaneController::titleRect() const
{
    const QLabel* background = titleBackgroundView();
    if (!background)
        return {};
    // The bar's frame (the background fills it).
    const QWidget* bar = background->parentWidget();
    return bar ? bar->geometry() : background->geometry();
}

void VLInfoPaneController::refreshTitleBackground()
{
    using namespace vlinfopanecontroller;
    QLabel* background = titleBackgroundView();
    if (!background)
        return;
    const QWidget* window = background->window();
    const bool active = window && window->isActiveWindow();
    const QGradientStops gradient = active ? QGradientStops{{0.0, grey(0.57)}, {1.0, grey(0.91)}}
                                           : QGradientStops{{0.0, grey(0.85)}, {1.0, grey(0.95)}};
    QSize size = background->size();
    if (size.isEmpty())
        size = QSize(std::max(1, background->width()), 22);
    background->setPixmap(imageWithGradient(gradient, QSizeF(size)).pixmap(size));
}
