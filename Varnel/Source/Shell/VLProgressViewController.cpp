#include "Varnel/Source/Shell/VLProgressViewController.h"

#include "Varnel/Source/Catalogue/VLListItem.h"
#include "Varnel/Source/Catalogue/VLOperation.h"

#include "ZRFoundation/ZRLocalizedString.h"

#include "Platform/Foundation/Class.h"
#include "ZRFoundation/ZRObservationManager.h"

#include "Platform/Foundation/MainQueue.h"
#include "Platform/UI/BarButtonItem.h"

#include "ui_Progress.h"

#include <QtWidgets/QLabel>
#include <QtWidgets/QProgressBar>

#include <algorithm>
#include <cmath>

ZR_REGISTER_FORM("Progress", Ui::Progress);

namespace vlprogressviewcontroller {

// The bar's steps: a tenth of a percent.
constexpr int BarMaximum = 1000;

} // namespace vlprogressviewcontroller

const platform::Class& VLProgressViewController::staticClass()
{
    static const platform::Class cls(
        platform::ClassBuilder<VLProgressViewController>(QStringLiteral("VLProgressViewController"))
            .attribute<&VLProgressViewController::headerTitle>(QStringLiteral("headerTitle"))
            .attribute<&VLProgressViewController::rightBarButtonItems>(QStringLiteral("rightBarButtonItems"))
            .method<&VLProgressViewController::cancel>(QStringLiteral("cancel:")));
    return cls;
}
PLATFORM_REGISTER_CLASS(VLProgressViewController);

VLProgressViewController::VLProgressViewController(const std::shared_ptr<ZRWindowController>& windowController)
    : ZRViewController(windowController)
{
}

VLProgressViewController::~VLProgressViewController() = default;

QString VLProgressViewController::viewNibName() const
{
    return QStringLiteral("Progress");
}

std::shared_ptr<VLListItem> VLProgressViewController::listItem() const
{
    return std::dynamic_pointer_cast<VLListItem>(representedObject().object());
}

QString VLProgressViewController::headerTitle() const
{
    const std::shared_ptr<VLListItem> item = listItem();
    const std::shared_ptr<VLOperation> operation = item ? item->operation() : nullptr;
    return operation ? operation->localizedTitle() : QString();
}

std::vector<std::shared_ptr<platform::BarButtonItem>> VLProgressViewController::rightBarButtonItems() const
{
    if (!m_cancelItem) {
        m_cancelItem = platform::BarButtonItem::create(
            ZRLocalizedStringWithDefaultValue(QStringLiteral("VLProgressViewController.rightBarButtons.cancel"),
                                              QStringLiteral("Cancel")),
            platform::BarButtonStyle::Plain, const_cast<VLProgressViewController*>(this), QStringLiteral("cancel:"));
    }
    return {m_cancelItem};
}

void VLProgressViewController::cancel(const platform::Value&)
{
    if (const std::shared_ptr<VLListItem> item = listItem())
        item->cancelWithUserConfirmation(true);
}

QProgressBar* VLProgressViewController::progressIndicator() const
{
    return m_progressIndicator.data();
}

void VLProgressViewController::setProgressIndicator(QProgressBar* indicator)
{
    m_progressIndicator = indicator;
}

QLabel* VLProgressViewController::progressMessageTextField() const
{
    const auto* ui = form<Ui::Progress>();
    return ui ? ui->progressMessageTextField : nullptr;
}

QLabel* VLProgressViewController::secondaryMessageTextField() const
{
    const auto* ui = form<Ui::Progress>();
    return ui ? ui->secondaryMessageTextField : nullptr;
}

void VLProgressViewController::zr_viewDidLoad()
{
    ZRViewController::zr_viewDidLoad();
    if (const auto* ui = form<Ui::Progress>())
        setProgressIndicator(ui->progressIndicator);
    // A bar without a range moves by itself until the task knows how far it is.
    if (QProgressBar* bar = progressIndicator())
        bar->setRange(0, 0);
    refreshProgress();
}

void VLProgressViewController::setupObservations()
{
    ZRViewController::setupObservations();
    const std::weak_ptr<platform::Object> weakSelf = weak_from_this();
    // The task sets its title and some of its progress on its worker thread:
    // the pane tells its observers and redraws on the main thread.
    observationManager().addObserverOfObject(
        this, QStringLiteral("representedObject.operation.localizedTitle"),
        [weakSelf](platform::Object&, const platform::KeyValueChange&) {
            platform::MainQueue::async([weakSelf] {
                if (const auto self = weakSelf.lock()) {
                    self->willChangeValueForKey(QStringLiteral("headerTitle"));
                    self->didChangeValueForKey(QStringLiteral("headerTitle"));
                }
            });
        });
    // Worker-side notices touch neither the pane nor its reference count: a
    // pane last released on a worker would take its widgets down there.
    const std::shared_ptr<std::atomic<bool>> queued = m_refreshQueued;
    const auto schedule = [weakSelf, queued](platform::Object&, const platform::KeyValueChange&) {
        if (queued->exchange(true))
            return;
        platform::MainQueue::async([weakSelf, queued] {
            queued->store(false);
            if (const auto self = std::static_pointer_cast<VLProgressViewController>(weakSelf.lock()))
                self->refreshProgress();
        });
    };
    for (const char* key : {"progressMessage", "secondaryProgressMessage", "percentComplete", "knowsPercentComplete"})
        observationManager().addObserverOfObject(this, QStringLiteral("representedObject.operation.") + QLatin1String(key),
                                                 schedule);
}

void VLProgressViewController::refreshProgress()
{
    const std::shared_ptr<VLListItem> item = listItem();
    const std::shared_ptr<VLOperation> operation = item ? item->operation() : nullptr;
    if (QLabel* message = progressMessageTextField())
        message->setText(operation ? operation->progressMessage() : QString());
    if (QLabel* secondary = secondaryMessageTextField())
        secondary->setText(operation ? operation->secondaryProgressMessage() : QString());
    QProgressBar* bar = progressIndicator();
    if (!bar)
        return;
    if (operation && operation->knowsPercentComplete()) {
        const float fraction = std::clamp(operation->percentComplete(), 0.0f, 1.0f);
        bar->setRange(0, vlprogressviewcontroller::BarMaximum);
        bar->setValue(static_cast<int>(std::lround(fraction * vlprogressviewcontroller::BarMaximum)));
    } else {
        bar->setRange(0, 0);
    }
}
