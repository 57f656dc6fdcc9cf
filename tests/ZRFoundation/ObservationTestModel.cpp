#include "ObservationTestModel.h"

namespace obstest {

const platform::Class& Book::staticClass()
{
    static const platform::Class cls(platform::ClassBuilder<Book>(QStringLiteral("ObservationTestBook"))
                                         .attribute<&Book::name, &Book::setName>(QStringLiteral("name"))
                                         .attribute<&Book::size, &Book::setSize>(QStringLiteral("size")));
    return cls;
}

const platform::Class& Shelf::staticClass()
{
    static const platform::Class cls(platform::ClassBuilder<Shelf>(QStringLiteral("ObservationTestShelf"))
                                         .attribute<&Shelf::title, &Shelf::setTitle>(QStringLiteral("title"))
                                         .orderedToMany<&Shelf::books, &Shelf::setBooks>(QStringLiteral("books"))
                                         .unorderedToMany<&Shelf::labels, &Shelf::setLabels>(QStringLiteral("labels")));
    return cls;
}

} // namespace obstest
