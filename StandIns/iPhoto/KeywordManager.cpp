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

platform::Value KeywordManager::findOrAddKeyword(const QString& name)
{
    if (!m_database)
        return platform::Value();
    keywordList(); // the list as it was before
    return m_database->keywordForKey(m_database->findOrAddKeyword(name));
}

platform::Value KeywordManager::findOrAddKeywordToList(const QString& name)
{
    platform::Value keyword = findOrAddKeyword(name);
    if (!keyword.isNone() && !m_keywordList->contains(name))
        m_keywordList->append(name);
    return keyword;
}

QStringList KeywordManager::keywordList() const
{
    if (!m_keywordList) {
        QStringList names;
        if (m_database) {
            for (const standin::ContentsKeyword& keyword : m_database->contents().keywords)
                names << keyword.name;
        }
        m_keywordList = names;
    }
    return *m_keywordList;
}

void KeywordManager::setKeywordList(const QStringList& names)
{
    if (m_database) {
        for (const QString& name : names) {
            if (m_database->keywordWithName(name).isNone())
                m_database->findOrAddKeyword(name);
        }
    }
    m_keywordList = names;
}

} // namespace iphotostandin
