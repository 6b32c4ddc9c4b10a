/*
 * Keeps one empty vector that all empty lists hand out by reference.
 */
#include "effect/NumberList.h"

namespace Effect {

const std::vector<double>& NumberList::emptyList()
{
    static const std::vector<double> empty;
    return empty;
}

} // namespace Effect
