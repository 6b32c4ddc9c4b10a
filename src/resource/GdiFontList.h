#pragma once

#include <QFont>

namespace Resource {

// The two fonts of the interface's native child controls (fields, lists),
// from the [Font] "Control" style setting: normal and bold.
class GdiFontList {
public:
    GdiFontList();

    QFont normal;
    QFont bold;
};

} // namespace Resource
