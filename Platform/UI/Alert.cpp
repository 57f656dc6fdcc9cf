#include "Platform/UI/Alert.h"

#include "Platform/UI/Application.h"
#include "Platform/UI/ModalResponse.h"
#include "Platform/UI/ModalTestHook.h"

#include "Platform/Foundation/Class.h"

#include <QtGui/QIcon>
#include <QtWidgets/QApplication>
#include <QtWidgets/QBoxLayout>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QDialog>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QStyle>

namespace platform {

namespace {
// The text width of an alert, in pixels; long texts wrap.
constexpr int AlertTextWidth = 340;
constexpr int AlertIconSize = 64;
} // namespace

// The alert's window: icon on the left; message, informative text,
// suppression box and the button row on the right.
class AlertPanel : public QDialog, public ModalDescribing
{
public:
    explicit AlertPanel(Alert* alert)
        : m_alert(alert)
    {
        setWindowTitle(QString());
        setSizeGripEnabled(false);
        auto* outer = new QHBoxLayout(this);
        outer->setContentsMargins(20, 16, 20, 16);
        outer->setSpacing(16);

        m_icon = new QLabel(this);
        m_icon->setAlignment(Qt::AlignTop | Qt::AlignHCenter);
        m_icon->setFixedWidth(AlertIconSize);
        outer->addWidget(m_icon, 0, Qt::AlignTop);

        auto* column = new QVBoxLayout;
        column->setSpacing(8);
        outer->addLayout(column, 1);

        m_message = new QLabel(this);
        m_message->setObjectName(QStringLiteral("messageText"));
        m_message->setWordWrap(true);
        m_message->setFixedWidth(AlertTextWidth);
        m_message->setTextFormat(Qt::PlainText);
        QFont bold = m_message->font();
        bold.setBold(true);
        m_message->setFont(bold);
        column->addWidget(m_message);

        m_informative = new QLabel(this);
        m_informative->setObjectName(QStringLiteral("informativeText"));
        m_informative->setWordWrap(true);
        m_informative->setFixedWidth(AlertTextWidth);
        m_informative->setTextFormat(Qt::PlainText);
        QFont small = m_informative->font();
        if (small.pointSizeF() > 0)
            small.setPointSizeF(small.pointSizeF() - 1);
        m_informative->setFont(small);
        column->addWidget(m_informative);

        m_suppression = new QCheckBox(
            QCoreApplication::translate("Alert", "Do not show this message again"), this);
        m_suppression->setObjectName(QStringLiteral("suppressionButton"));
        column->addWidget(m_suppression);

        column->addSpacing(8);
        m_buttonRow = new QHBoxLayout;
        m_buttonRow->setSpacing(12);
        m_buttonRow->addStretch(1);
        column->addLayout(m_buttonRow);
    }

    // The first button added ends up rightmost: each new one goes left of the others.
    void insertButton(QPushButton* button) { m_buttonRow->insertWidget(1, button); }

    void update(const Alert& alert)
    {
        m_message->setText(alert.messageText());
        m_informative->setText(alert.informativeText());
        m_informative->setVisible(!alert.informativeText().isEmpty());
        m_suppression->setVisible(alert.showsSuppressionButton());
        m_icon->setPixmap(icon(alert.alertStyle()).pixmap(AlertIconSize, AlertIconSize));
        adjustSize();
    }

    QCheckBox* suppression() const { return m_suppression; }

    ModalRecord modalRecord() const override
    {
        ModalRecord record;
        if (!m_alert)
            return record;
        record.kind = m_alert->purpose() == Alert::Purpose::ErrorSheet ? ModalRecord::Kind::ErrorSheet
                                                                       : ModalRecord::Kind::Alert;
        record.messageText = m_alert->messageText();
        record.informativeText = m_alert->informativeText();
        record.buttons = m_alert->buttonTitles();
        record.showsSuppressionButton = m_alert->showsSuppressionButton();
        return record;
    }
    bool isSuppressed() const override { return m_suppression->isChecked(); }
    void setSuppressed(bool suppressed) override { m_suppression->setChecked(suppressed); }

    void detach() { m_alert = nullptr; }

protected:
    // Escape and the close button answer as the "Cancel" button; without one
    // the alert stays.
    void reject() override
    {
        if (!m_alert)
            return QDialog::reject();
        for (QPushButton* button : m_alert->buttons())
            if (button->text() == QLatin1String("Cancel")) {
                button->click();
                return;
            }
    }

private:
    QIcon icon(Alert::Style style) const
    {
        const QIcon application = QApplication::windowIcon();
        if (!application.isNull() && style != Alert::Style::Critical)
            return application;
        switch (style) {
        case Alert::Style::Informational:
            return this->style()->standardIcon(QStyle::SP_MessageBoxInformation);
        case Alert::Style::Critical:
            return this->style()->standardIcon(QStyle::SP_MessageBoxCritical);
        case Alert::Style::Warning:
            break;
        }
        return this->style()->standardIcon(QStyle::SP_MessageBoxWarning);
    }

    Alert* m_alert;
    QLabel* m_icon;
    QLabel* m_message;
    QLabel* m_informative;
    QCheckBox* m_suppression;
    QHBoxLayout* m_buttonRow;
};

const Class& Alert::staticClass()
{
    static const Class cls(ClassBuilder<Alert>(QStringLiteral("Alert"))
                               .factory()
                               .attribute<&Alert::messageText, &Alert::setMessageText>(QStringLiteral("messageText"))
                               .attribute<&Alert::informativeText, &Alert::setInformativeText>(
                                   QStringLiteral("informativeText")));
    return cls;
}
PLATFORM_REGISTER_CLASS(Alert);

Alert::Alert()
    : m_panel(new AlertPanel(this))
{
    // A window deleted with its sheet takes the panel and its buttons along.
    QObject::connect(m_panel, &QObject::destroyed, [buttons = &m_buttons] { buttons->clear(); });
}

Alert::~Alert()
{
    if (AlertPanel* panel = m_panel.data()) {
        QObject::disconnect(panel, &QObject::destroyed, nullptr, nullptr);
        panel->detach();
        delete panel;
    }
}

void Alert::setMessageText(const QString& text)
{
    m_messageText = text;
}

void Alert::setInformativeText(const QString& text)
{
    m_informativeText = text;
}

void Alert::setAlertStyle(Style style)
{
    m_style = style;
}

QPushButton* Alert::addButtonWithTitle(const QString& title)
{
    if (!m_panel)
        return nullptr;
    auto* button = new QPushButton(title, m_panel);
    const int index = static_cast<int>(m_buttons.size());
    button->setAutoDefault(false);
    button->setDefault(index == 0);
    button->setMinimumWidth(80);
    QObject::connect(button, &QPushButton::clicked, m_panel, [this, index] { buttonClicked(index); });
    m_buttons.append(button);
    m_panel->insertButton(button);
    return button;
}

QList<QPushButton*> Alert::buttons() const
{
    return m_buttons;
}

QStringList Alert::buttonTitles() const
{
    QStringList titles;
    for (QPushButton* button : m_buttons)
        titles.append(button->text());
    return titles;
}

void Alert::setShowsSuppressionButton(bool shows)
{
    m_showsSuppressionButton = shows;
}

QCheckBox* Alert::suppressionButton() const
{
    return m_panel ? m_panel->suppression() : nullptr;
}

QDialog* Alert::window() const
{
    return m_panel.data();
}

void Alert::layout()
{
    if (!m_panel)
        return;
    // An alert without buttons gets "OK".
    if (m_buttons.isEmpty())
        addButtonWithTitle(QCoreApplication::translate("Alert", "OK"));
    m_panel->update(*this);
}

void Alert::buttonClicked(int index)
{
    const int code = AlertFirstButtonReturn + index;
    Application& application = Application::shared();
    if (application.isSheet(m_panel))
        application.endSheet(m_panel, code);
    else if (m_panel)
        m_panel->done(code);
}

void Alert::beginSheetModalForWindow(QWidget* window, std::function<void(int)> handler)
{
    layout();
    if (!m_panel)
        return;
    // The sheet keeps a shared alert alive until its handler has run.
    std::shared_ptr<Object> keepAlive = weak_from_this().lock();
    Application::shared().beginSheet(m_panel, window,
                                     [keepAlive = std::move(keepAlive), handler = std::move(handler)](int code) {
                                         if (handler)
                                             handler(code);
                                     });
}

int Alert::runModal()
{
    layout();
    if (!m_panel)
        return ModalResponseStop;
    // Over the active window, or on its own when there is none.
    QWidget* active = QApplication::activeWindow();
    if (active && active != m_panel)
        m_panel->setParent(active, Qt::Dialog);
    else
        m_panel->setParent(nullptr, Qt::Dialog);
    return Application::shared().runModal(m_panel);
}

} // namespace platform
