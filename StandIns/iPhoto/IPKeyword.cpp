#include "StandIns/iPhoto/IPKeyword.h"

#include "StandIns/iPhoto/PhotoLibraryDatabase.h"

namespace iphotostandin {

const platform::Class& IPKeyword::staticClass()
{
    static const platform::Class cls(platform::ClassBuilder<IPKeyword>(QStringLiteral("IPKeyword"))
                                         .attribute<&IPKeyword::uniqueID>(QStringLiteral("uniqueID"))
                                         .attribute<&IPKeyword::name>(QStringLiteral("name"))
                                         .attribute<&IPKeyword::shortcut>(QStringLiteral("shortcut"))
                                         .method<&IPKeyword::name>(QStringLiteral("name")));
    return cls;
}
PLATFORM_REGISTER_CLASS(IPKeyword);

QString IPKeyword::name() const
{
    const auto* keyword = m_database ? m_database->keywordRecord(m_key) : nullptr;
    return keyword ? keyword->name : QString();
}

} // namespace iphotostandin
