#include "KeyValueTestModel.h"

namespace kvtest {

const platform::Class& Item::staticClass()
{
    static const platform::Class cls(platform::ClassBuilder<Item>(QStringLiteral("Item"))
                                         .factory()
                                         .attribute<&Item::name, &Item::setName>(QStringLiteral("name"))
                                         .attribute<&Item::size, &Item::setSize>(QStringLiteral("size")));
    return cls;
}
PLATFORM_REGISTER_CLASS(Item);

const platform::Class& Department::staticClass()
{
    static const platform::Class cls(platform::ClassBuilder<Department>(QStringLiteral("Department"))
                                         .attribute<&Department::name, &Department::setName>(QStringLiteral("name")));
    return cls;
}
PLATFORM_REGISTER_CLASS(Department);

const platform::Class& Person::staticClass()
{
    static const platform::Class cls(
        platform::ClassBuilder<Person>(QStringLiteral("Person"))
            .factory()
            .attribute<&Person::firstName, &Person::setFirstName>(QStringLiteral("firstName"))
            .attribute<&Person::lastName, &Person::setLastName>(QStringLiteral("lastName"))
            .attribute<&Person::fullName>(QStringLiteral("fullName"))
            .dependentKey(QStringLiteral("fullName"), {QStringLiteral("firstName"), QStringLiteral("lastName")})
            .attribute<&Person::age, &Person::setAge>(QStringLiteral("age"))
            .toOne<&Person::boss, &Person::setBoss>(QStringLiteral("boss"))
            .attribute<&Person::bossName>(QStringLiteral("bossName"))
            .dependentKey(QStringLiteral("bossName"), {QStringLiteral("boss.firstName")})
            .toOne<&Person::department, &Person::setDepartment>(QStringLiteral("department"))
            .orderedToMany<&Person::items>(QStringLiteral("items"))
            .arrayAccessors<&Person::countOfItems, &Person::objectInItemsAtIndex, &Person::insertObjectInItemsAtIndex,
                            &Person::removeObjectFromItemsAtIndex, &Person::replaceObjectInItemsAtIndex>()
            .orderedToMany<&Person::tags, &Person::setTags>(QStringLiteral("tags"))
            .unorderedToMany<&Person::nicknames>(QStringLiteral("nicknames"))
            .setAccessors<&Person::addNickname, &Person::removeNickname>()
            .unorderedToMany<&Person::labels, &Person::setLabels>(QStringLiteral("labels"))
            .attribute<&Person::details, &Person::setDetails>(QStringLiteral("details"))
            .attribute<&Person::title, &Person::setTitle>(QStringLiteral("title"))
            .manualNotification(QStringLiteral("title"))
            .attribute<&Person::fragile, &Person::setFragile>(QStringLiteral("fragile"))
            .method<&Person::validate_name>(QStringLiteral("validate_name:"))
            .method<&Person::greeting>(QStringLiteral("greeting:")));
    return cls;
}
PLATFORM_REGISTER_CLASS(Person);

} // namespace kvtest
