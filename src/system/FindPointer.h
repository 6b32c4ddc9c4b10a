#pragma once

namespace System {

// The first element of a list of pointers (raw or shared) for which the
// predicate holds, or a null pointer.
template <typename List, typename Predicate>
typename List::value_type findPointerIf(const List& list, Predicate predicate)
{
    for (const auto& element : list) {
        if (predicate(element))
            return element;
    }
    return nullptr;
}

} // namespace System
