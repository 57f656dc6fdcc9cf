#include "StandIns/iPhoto/PhotoAppDelegate.h"

#include "StandIns/Common/StandInTestControls.h"

namespace iphotostandin {

const platform::Class& PhotoAppDelegate::staticClass()
{
    static const platform::Class cls(platform::ClassBuilder<PhotoAppDelegate>(QStringLiteral("PhotoAppDelegate"))
                                         .factory()
                                         .method<&PhotoAppDelegate::finishedLaunching>(QStringLiteral("finishedLaunching")));
    return cls;
}
PLATFORM_REGISTER_CLASS(PhotoAppDelegate);

PhotoAppDelegate::PhotoAppDelegate()
{
    if (qEnvironmentVariableIsSet(standin::StandInTestControls::EnvironmentVariable))
        m_answersNo = qEnvironmentVariableIntValue("VARNEL_STANDIN_FINISHED_LAUNCHING_NO");
}

bool PhotoAppDelegate::finishedLaunching()
{
    return ++m_asked > m_answersNo;
}

} // namespace iphotostandin
