#include "Platform/UI/ObjectController.h"

#include "Platform/Foundation/Class.h"
#include "Platform/Foundation/Exception.h"
#include "Platform/Foundation/MainQueue.h"

#include <algorithm>

namespace platform {

ObjectController::Editor::~Editor() = default;

const Class& ObjectController::staticClass()
{
    static const Class cls(ClassBuilder<ObjectController>(QStringLiteral("ObjectController"))
                               .factory()
                               .toOne<&ObjectController::content, &ObjectController::setContent>(
                                   QStringLiteral("content"))
                               .manualNotification(QStringLiteral("content")));
    return cls;
}
PLATFORM_REGISTER_CLASS(ObjectController);

ObjectController::ObjectController() = default;
ObjectController::~ObjectController() = default;

void ObjectController::setContent(const Value& content)
{
    PLATFORM_ASSERT(MainQueue::isMainThread());
    assignObserved(m_content, content, QStringLiteral("content"));
}

bool ObjectController::commitEditing()
{
    PLATFORM_ASSERT(MainQueue::isMainThread());
    bool committed = true;
    // An editor leaves the list as it commits.
    const std::vector<Editor*> editors = m_editors;
    for (Editor* editor : editors)
        if (std::find(m_editors.begin(), m_editors.end(), editor) != m_editors.end())
            committed = editor->commitEdit() && committed;
    return committed;
}

void ObjectController::discardEditing()
{
    const std::vector<Editor*> editors = m_editors;
    for (Editor* editor : editors)
        if (std::find(m_editors.begin(), m_editors.end(), editor) != m_editors.end())
            editor->discardEdit();
}

void ObjectController::objectDidBeginEditing(Editor* editor)
{
    if (editor && std::find(m_editors.begin(), m_editors.end(), editor) == m_editors.end())
        m_editors.push_back(editor);
}

void ObjectController::objectDidEndEditing(Editor* editor)
{
    m_editors.erase(std::remove(m_editors.begin(), m_editors.end(), editor), m_editors.end());
}

} // namespace platform
