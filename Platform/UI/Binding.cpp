#include "Platform/UI/Binding.h"

#include "Platform/UI/ArrayController.h"
#include "Platform/UI/ObjectController.h"
#include "Platform/UI/PopUpButton.h"

#include "Platform/Foundation/Exception.h"
#include "Platform/Foundation/KeyValueObserving.h"
#include "Platform/Foundation/MainQueue.h"
#include "Platform/Foundation/ValueTransformer.h"

#include <QtCore/QPointer>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QDoubleSpinBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QSpinBox>
#include <QtWidgets/QWidget>

#include <vector>

namespace platform {

namespace binding {

// An object held weakly when shared, plainly otherwise.
class ObjectReference
{
public:
    ObjectReference() = default;
    explicit ObjectReference(Object& object)
        : m_weak(object.weak_from_this())
        , m_plain(m_weak.expired() ? &object : nullptr)
    {
    }
    std::shared_ptr<Object> get() const
    {
        if (m_plain)
            return std::shared_ptr<Object>(std::shared_ptr<Object>(), m_plain);
        return m_weak.lock();
    }

private:
    std::weak_ptr<Object> m_weak;
    Object* m_plain = nullptr;
};

QString displayString(const Value& value)
{
    if (!value.hasValue() || value.isNull())
        return QString();
    if (value.isString())
        return value.string();
    return value.description();
}

bool isNil(const Value& value)
{
    return value.isNone() || value.isNull();
}

} // namespace binding

class Binding::Private : public ObjectController::Editor
{
public:
    enum class Kind {
        LineEditValue,
        ButtonValue,
        SpinValue,
        DoubleSpinValue,
        ComboValue,
        LabelValue,
        PopUpTag,
        PopUpObject,
        PopUpIndex,
        Enabled,
        Hidden,
        ControllerKey,
        ContentArray,
    };

    Private(Kind kind, Object& source, const QString& keyPath, const BindingOptions& options)
        : kind(kind)
        , source(source)
        , keyPath(keyPath)
        , options(options)
    {
        if (!options.valueTransformerName.isEmpty()) {
            transformer = ValueTransformer::valueTransformerForName(options.valueTransformerName);
            if (!transformer)
                Exception::raise(Exception::InvalidArgument,
                                 QStringLiteral("No value transformer named %1").arg(options.valueTransformerName));
        }
        if (auto* controller = dynamic_cast<ObjectController*>(&source))
            editedController = binding::ObjectReference(*controller);
    }

    ~Private() override
    {
        sourceToken.reset();
        targetToken.reset();
        for (const auto& connection : connections)
            QObject::disconnect(connection);
        endEditing();
        if (kind == Kind::ContentArray)
            if (const auto controller = std::static_pointer_cast<ArrayController>(target.get()))
                controller->unbindContentArray();
    }

    void observeSource()
    {
        const std::shared_ptr<Object> object = source.get();
        sourceToken = observe(*object, keyPath, ObservingOption::Initial,
                              [this](Object&, const KeyValueChange& change) {
                                  if (!change.isPrior && !updating)
                                      showModelValue();
                              });
    }

    bool isOneWay() const
    {
        if (kind == Kind::LabelValue || kind == Kind::Enabled || kind == Kind::Hidden)
            return true;
        return transformer && !transformer->allowsReverseTransformation();
    }

    Value modelValue() const
    {
        const std::shared_ptr<Object> object = source.get();
        if (!object)
            return {};
        Value value;
        try {
            value = object->valueForKeyPath(keyPath);
        } catch (const Exception&) {
            value = Value();
        }
        return transformer ? transformer->transformedValue(value) : value;
    }

    void showModelValue()
    {
        const Value value = modelValue();
        const bool nil = binding::isNil(value);
        const Value shown = nil ? options.nullPlaceholder : value;
        const bool wasUpdating = std::exchange(updating, true);
        QWidget* w = widget.data();
        switch (kind) {
        case Kind::LineEditValue:
            if (auto* edit = static_cast<QLineEdit*>(w)) {
                const QString text = nil ? QString() : binding::displayString(value);
                if (edit->text() != text)
                    edit->setText(text);
                if (nil)
                    edit->setPlaceholderText(binding::displayString(options.nullPlaceholder));
            }
            break;
        case Kind::ButtonValue:
            if (auto* button = static_cast<QAbstractButton*>(w))
                button->setChecked(shown.toBool());
            break;
        case Kind::SpinValue:
            if (auto* spin = static_cast<QSpinBox*>(w))
                spin->setValue(shown.toInt());
            break;
        case Kind::DoubleSpinValue:
            if (auto* spin = static_cast<QDoubleSpinBox*>(w))
                spin->setValue(shown.toDouble());
            break;
        case Kind::ComboValue:
            if (auto* combo = static_cast<QComboBox*>(w)) {
                const QString text = binding::displayString(shown);
                const int index = combo->findText(text);
                if (combo->isEditable())
                    combo->setCurrentText(text);
                else
                    combo->setCurrentIndex(index);
            }
            break;
        case Kind::LabelValue:
            if (auto* label = static_cast<QLabel*>(w))
                label->setText(binding::displayString(shown));
            break;
        case Kind::PopUpTag:
            if (auto* popUp = static_cast<PopUpButton*>(w)) {
                int found = -1;
                for (int i = 0; i < popUp->count() && found < 0; ++i)
                    if (!popUp->isSeparatorItem(i) && popUp->tagOfItem(i) == shown.toInt())
                        found = i;
                popUp->setCurrentIndex(found);
            }
            break;
        case Kind::PopUpObject:
            if (auto* popUp = static_cast<PopUpButton*>(w)) {
                int found = -1;
                for (int i = 0; i < popUp->count() && found < 0; ++i)
                    if (!popUp->isSeparatorItem(i) && popUp->representedObjectOfItem(i) == shown)
                        found = i;
                popUp->setCurrentIndex(found);
            }
            break;
        case Kind::PopUpIndex:
            if (auto* popUp = static_cast<PopUpButton*>(w))
                popUp->setCurrentIndex(nil && !options.nullPlaceholder.hasValue() ? -1 : shown.toInt(-1));
            break;
        case Kind::Enabled:
            if (w)
                w->setEnabled(shown.toBool());
            break;
        case Kind::Hidden:
            if (w)
                w->setHidden(shown.toBool());
            break;
        case Kind::ControllerKey:
            if (const auto object = target.get())
                object->setValue(value, targetKey);
            break;
        case Kind::ContentArray:
            break;
        }
        updating = wasUpdating;
    }

    Value widgetValue() const
    {
        QWidget* w = widget.data();
        switch (kind) {
        case Kind::LineEditValue:
            return Value(static_cast<QLineEdit*>(w)->text());
        case Kind::ButtonValue:
            return Value(static_cast<QAbstractButton*>(w)->isChecked());
        case Kind::SpinValue:
            return Value(static_cast<QSpinBox*>(w)->value());
        case Kind::DoubleSpinValue:
            return Value(static_cast<QDoubleSpinBox*>(w)->value());
        case Kind::ComboValue:
            return Value(static_cast<QComboBox*>(w)->currentText());
        case Kind::PopUpTag:
            return Value(static_cast<PopUpButton*>(w)->selectedTag());
        case Kind::PopUpObject:
            return static_cast<PopUpButton*>(w)->selectedRepresentedObject();
        case Kind::PopUpIndex:
            return Value(static_cast<PopUpButton*>(w)->currentIndex());
        case Kind::ControllerKey:
            if (const auto object = target.get())
                return object->valueForKey(targetKey);
            return {};
        default:
            return {};
        }
    }

    // Writes the view's value to the model; false when the model refused it.
    bool writeBack()
    {
        endEditing();
        if (updating || isOneWay() || (kind != Kind::ControllerKey && !widget))
            return true;
        const std::shared_ptr<Object> object = source.get();
        if (!object)
            return false;
        const bool wasUpdating = std::exchange(updating, true);
        const bool written = invokeCatchingExceptions(
            [&] {
                Value value = widgetValue();
                if (transformer)
                    value = transformer->reverseTransformedValue(value);
                object->setValueForKeyPath(value, keyPath);
            },
            QStringLiteral("binding of %1").arg(keyPath));
        updating = wasUpdating;
        // What the model holds now, whether it took the value, changed it or refused it.
        showModelValue();
        return written;
    }

    void beginEditing()
    {
        if (editing)
            return;
        editing = true;
        if (const auto controller = std::static_pointer_cast<ObjectController>(editedController.get()))
            controller->objectDidBeginEditing(this);
    }

    void endEditing()
    {
        if (!editing)
            return;
        editing = false;
        if (const auto controller = std::static_pointer_cast<ObjectController>(editedController.get()))
            controller->objectDidEndEditing(this);
    }

    bool commitEdit() override { return writeBack(); }
    void discardEdit() override
    {
        endEditing();
        showModelValue();
    }

    Kind kind;
    QPointer<QWidget> widget;
    binding::ObjectReference source;
    QString keyPath;
    BindingOptions options;
    std::shared_ptr<const ValueTransformer> transformer;
    binding::ObjectReference target;
    QString targetKey;
    binding::ObjectReference editedController;
    ObservationToken sourceToken;
    ObservationToken targetToken;
    std::vector<QMetaObject::Connection> connections;
    bool updating = false;
    bool editing = false;
};

Binding::Binding() = default;
Binding::Binding(std::unique_ptr<Private> d)
    : d(std::move(d))
{
}
Binding::~Binding() = default;
Binding::Binding(Binding&& other) noexcept = default;
Binding& Binding::operator=(Binding&& other) noexcept = default;

void Binding::unbind()
{
    d.reset();
}

Binding Binding::bind(QWidget* widget, const QString& name, Object& object, const QString& keyPath,
                      const BindingOptions& options)
{
    PLATFORM_ASSERT(MainQueue::isMainThread());
    PLATFORM_ASSERT(widget != nullptr);
    using Kind = Private::Kind;
    Kind kind;
    auto* popUp = dynamic_cast<PopUpButton*>(widget);
    if (name == QLatin1String("enabled"))
        kind = Kind::Enabled;
    else if (name == QLatin1String("hidden"))
        kind = Kind::Hidden;
    else if (popUp && name == QLatin1String("selectedTag"))
        kind = Kind::PopUpTag;
    else if (popUp && name == QLatin1String("selectedObject"))
        kind = Kind::PopUpObject;
    else if (popUp && name == QLatin1String("selectedIndex"))
        kind = Kind::PopUpIndex;
    else if (name != QLatin1String("value"))
        Exception::raise(Exception::InvalidArgument, QStringLiteral("No binding %1 for this widget").arg(name));
    else if (qobject_cast<QLineEdit*>(widget))
        kind = Kind::LineEditValue;
    else if (qobject_cast<QAbstractButton*>(widget))
        kind = Kind::ButtonValue;
    else if (qobject_cast<QSpinBox*>(widget))
        kind = Kind::SpinValue;
    else if (qobject_cast<QDoubleSpinBox*>(widget))
        kind = Kind::DoubleSpinValue;
    else if (qobject_cast<QComboBox*>(widget))
        kind = Kind::ComboValue;
    else if (qobject_cast<QLabel*>(widget))
        kind = Kind::LabelValue;
    else
        Exception::raise(Exception::InvalidArgument, QStringLiteral("No binding %1 for this widget").arg(name));

    auto d = std::make_unique<Private>(kind, object, keyPath, options);
    d->widget = widget;
    Private* p = d.get();
    auto& connections = d->connections;
    switch (kind) {
    case Kind::LineEditValue: {
        auto* edit = static_cast<QLineEdit*>(widget);
        connections.push_back(QObject::connect(edit, &QLineEdit::textEdited, edit, [p] {
            p->beginEditing();
            if (p->options.continuouslyUpdatesValue)
                p->writeBack();
        }));
        connections.push_back(QObject::connect(edit, &QLineEdit::editingFinished, edit, [p] {
            if (p->editing)
                p->writeBack();
        }));
        break;
    }
    case Kind::ButtonValue:
        connections.push_back(QObject::connect(static_cast<QAbstractButton*>(widget), &QAbstractButton::toggled, widget,
                                               [p] { p->writeBack(); }));
        break;
    case Kind::SpinValue:
        connections.push_back(QObject::connect(static_cast<QSpinBox*>(widget), &QSpinBox::valueChanged, widget,
                                               [p] { p->writeBack(); }));
        break;
    case Kind::DoubleSpinValue:
        connections.push_back(QObject::connect(static_cast<QDoubleSpinBox*>(widget), &QDoubleSpinBox::valueChanged,
                                               widget, [p] { p->writeBack(); }));
        break;
    case Kind::ComboValue:
    case Kind::PopUpTag:
    case Kind::PopUpObject:
    case Kind::PopUpIndex:
        connections.push_back(QObject::connect(static_cast<QComboBox*>(widget), &QComboBox::currentIndexChanged, widget,
                                               [p] { p->writeBack(); }));
        break;
    default:
        break;
    }
    d->observeSource();
    return Binding(std::move(d));
}

Binding Binding::bind(Object& target, const QString& key, Object& object, const QString& keyPath,
                      const BindingOptions& options)
{
    PLATFORM_ASSERT(MainQueue::isMainThread());
    if (auto* controller = dynamic_cast<ArrayController*>(&target); controller && key == QLatin1String("contentArray")) {
        auto d = std::make_unique<Private>(Private::Kind::ContentArray, object, keyPath, options);
        d->target = binding::ObjectReference(target);
        controller->bindContentArray(object, keyPath);
        return Binding(std::move(d));
    }
    auto d = std::make_unique<Private>(Private::Kind::ControllerKey, object, keyPath, options);
    d->target = binding::ObjectReference(target);
    d->targetKey = key;
    Private* p = d.get();
    d->targetToken = observe(target, key, {}, [p](Object&, const KeyValueChange& change) {
        if (!change.isPrior && !p->updating)
            p->writeBack();
    });
    d->observeSource();
    return Binding(std::move(d));
}

} // namespace platform
