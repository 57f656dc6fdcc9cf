#include "StandIns/iPhoto/KeywordManager.h"

#include "StandIns/iPhoto/PhotoLibraryDatabase.h"

namespace iphotostandin {

const platform::Class& KeywordManager::staticClass()
{
    static const platform::Class cls(platform::ClassBuilder<KeywordManager>(QStringLiteral("KeywordManager"))
                                         .orderedToMany<&KeywordManager::keywords>(QStringLiteral("keywords"))
                                         .method<&KeywordManager::keywordWithName>(QStringLiteral("keywordWithName:")));
    return cls;
}
PLATFORM_REGISTER_CLASS(KeywordManager);

platform::ValueArray KeywordManager::keywords() const
{
    return m_database ? m_database->keywords() : platform::ValueArray();
}

platform::Value KeywordManager::keywordWithName(const QString& name) const
{
    return m_database ? m_database->keywordWithName(name) : platform::Value();
}

} // namespace iphotostandin
