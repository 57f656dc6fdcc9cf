#pragma once

// A controller of one object, through which a form binds its fields
// ("content.name"). Bindings whose object is the controller tell it when the
// user starts editing a field and when the edit ends; commitEditing() ends
// the edits still open (a line edit that still has the focus) by writing
// their values back, so that a sheet can be closed without losing what was
// typed last.
//
// Observable: "content". Main thread only.

#include "Platform/Foundation/Object.h"
#include "Platform/Foundation/Value.h"

#include <vector>

namespace platform {

class ObjectController : public Object
{
    PLATFORM_OBJECT(ObjectController, Object)

public:
    // What has an edit open: a binding of a field.
    class Editor
    {
    public:
        virtual ~Editor();
        // Writes the edited value back; false when the object refused it.
        virtual bool commitEdit() = 0;
        // Shows the object's value again, dropping the edit.
        virtual void discardEdit() = 0;
    };

    ObjectController();
    ~ObjectController() override;

    Value content() const { return m_content; }
    void setContent(const Value& content);

    // Ends every open edit by writing it back; false when a write-back failed
    // (the field then shows the object's value again).
    bool commitEditing();
    // Drops every open edit.
    void discardEditing();
    bool isEditing() const { return !m_editors.empty(); }

    void objectDidBeginEditing(Editor* editor);
    void objectDidEndEditing(Editor* editor);

private:
    Value m_content;
    std::vector<Editor*> m_editors;
};

} // namespace platform
