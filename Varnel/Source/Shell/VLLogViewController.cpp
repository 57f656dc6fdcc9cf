#include "Varnel/Source/Shell/VLLogViewController.h"

#include "Varnel/Source/Catalogue/VLListItem.h"
#include "Varnel/Source/Shell/VLLogFileFollower.h"

#include "ZRFoundation/ZRLocalizedString.h"

#include "Platform/Foundation/Class.h"

#include "ui_Log.h"

#include <QtGui/QFont>
#include <QtGui/QTextCursor>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QScrollBar>

ZR_REGISTER_FORM("Log", Ui::Log);

namespace vllogviewcontroller {

// Stands in for the desktop's monospaced log font.
const QString FontFamily = QStringLiteral("DejaVu Sans Mono");
constexpr int FontPointSize = 11;

} // namespace vllogviewcontroller

VLLogViewControllerDelegate::~VLLogViewControllerDelegate() = default;

const platform::Class& VLLogViewController::staticClass()
{
    static const platform::Class cls(
        platform::ClassBuilder<VLLogViewController>(QStringLiteral("VLLogViewController"))
            .attribute<&VLLogViewController::headerTitle>(QStringLiteral("headerTitle"))
            .attribute<&VLLogViewController::backButtonTitle>(QStringLiteral("backButtonTitle"))
            .attribute<&VLLogViewController::localizedBackButtonTitle, &VLLogViewController::setLocalizedBackButtonTitle>(
                QStringLiteral("localizedBackButtonTitle"))
            .manualNotification(QStringLiteral("localizedBackButtonTitle"))
            .dependentKey(QStringLiteral("backButtonTitle"), {QStringLiteral("localizedBackButtonTitle")})
            // Told when the item changes, not when it is renamed.
            .dependentKey(QStringLiteral("headerTitle"), {QStringLiteral("representedObject")}));
    return cls;
}
PLATFORM_REGISTER_CLASS(VLLogViewController);

VLLogViewController::VLLogViewController(const std::shared_ptr<ZRWindowController>& windowController)
    : ZRViewController(windowController)
{
}

VLLogViewController::~VLLogViewController()
{
    if (m_follower)
        m_follower->stop();
}

QString VLLogViewController::viewNibName() const
{
    return QStringLiteral("Log");
}

std::shared_ptr<VLListItem> VLLogViewController::listItem() const
{
    return std::dynamic_pointer_cast<VLListItem>(representedObject().object());
}

void VLLogViewController::setRepresentedObject(const platform::Value& object)
{
    const platform::Value old = representedObject();
    ZRViewController::setRepresentedObject(object);
    if (isViewLoaded() && !(old == representedObject()))
        followLogFile();
}

QString VLLogViewController::headerTitle() const
{
    const std::shared_ptr<VLListItem> item = listItem();
    if (!item)
        return {};
    return ZRLocalizedStringWithDefaultValue(QStringLiteral("VLLogViewController.headerTitle"),
                                             QStringLiteral("%@ — Log"), item->name());
}

QString VLLogViewController::backButtonTitle() const
{
    return m_localizedBackButtonTitle;
}

void VLLogViewController::handleHeaderBackButtonClick()
{
    if (const std::shared_ptr<VLLogViewControllerDelegate> logDelegate = delegate())
        logDelegate->logViewDidFinishViewing(*this);
}

QPlainTextEdit* VLLogViewController::logTextView() const
{
    return m_logTextView.data();
}

void VLLogViewController::setLogTextView(QPlainTextEdit* textView)
{
    m_logTextView = textView;
}

void VLLogViewController::setLocalizedBackButtonTitle(const QString& title)
{
    assignObserved(m_localizedBackButtonTitle, title, QStringLiteral("localizedBackButtonTitle"));
}

void VLLogViewController::zr_viewDidLoad()
{
    ZRViewController::zr_viewDidLoad();
    if (const auto* ui = form<Ui::Log>())
        setLogTextView(ui->logTextView);
    if (QPlainTextEdit* textView = logTextView()) {
        QFont font(vllogviewcontroller::FontFamily, vllogviewcontroller::FontPointSize);
        font.setStyleHint(QFont::Monospace);
        font.setFixedPitch(true);
        textView->setFont(font);
        textView->setReadOnly(true);
        textView->setUndoRedoEnabled(false);
    }
    followLogFile();
}

void VLLogViewController::followLogFile()
{
    if (m_follower) {
        m_follower->stop();
        m_follower.reset();
    }
    if (QPlainTextEdit* textView = logTextView())
        textView->clear();
    const std::shared_ptr<VLListItem> item = listItem();
    const QString path = item ? item->logFilePath() : QString();
    if (path.isEmpty())
        return;
    const std::weak_ptr<platform::Object> weakSelf = weak_from_this();
    m_follower = VLLogFileFollower::create(path, [weakSelf](const QString& text, bool replace) {
        if (const auto self = std::static_pointer_cast<VLLogViewController>(weakSelf.lock()))
            self->appendLogText(text, replace);
    });
    m_follower->start();
}

void VLLogViewController::appendLogText(const QString& text, bool replace)
{
    QPlainTextEdit* textView = logTextView();
    if (!textView)
        return;
    if (replace)
        textView->clear();
    // A reader at the end keeps following the end; one scrolled up stays put.
    QScrollBar* scroll = textView->verticalScrollBar();
    const bool atEnd = scroll->value() == scroll->maximum();
    QTextCursor cursor(textView->document());
    cursor.movePosition(QTextCursor::End);
    cursor.insertText(text);
    if (atEnd)
        scroll->setValue(scroll->maximum());
}
