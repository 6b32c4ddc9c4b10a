#pragma once

#include <cstddef>
#include <initializer_list>
#include <memory>
#include <vector>

namespace Effect {

// A list of numbers that is mostly empty (a number item's time curve and
// movement parameters): one pointer while empty, the numbers on the heap
// once there are any. Reads as a constant std::vector<double>; a copy
// copies the numbers.
class NumberList {
public:
    using value_type = double;
    using const_iterator = std::vector<double>::const_iterator;
    using iterator = const_iterator;

    NumberList() = default;
    explicit NumberList(std::vector<double> numbers) { assign(std::move(numbers)); }
    NumberList(const NumberList& other) { assign(other.list()); }
    NumberList(NumberList&&) noexcept = default;
    NumberList& operator=(const NumberList& other)
    {
        if (this != &other)
            assign(other.list());
        return *this;
    }
    NumberList& operator=(NumberList&&) noexcept = default;
    NumberList& operator=(const std::vector<double>& numbers)
    {
        assign(numbers);
        return *this;
    }
    NumberList& operator=(std::vector<double>&& numbers)
    {
        assign(std::move(numbers));
        return *this;
    }
    NumberList& operator=(std::initializer_list<double> numbers)
    {
        assign(std::vector<double>(numbers));
        return *this;
    }

    // The numbers; the one shared empty list while there are none.
    const std::vector<double>& list() const { return numbers_ ? *numbers_ : emptyList(); }
    operator const std::vector<double>&() const { return list(); }

    size_t size() const { return numbers_ ? numbers_->size() : 0; }
    bool empty() const { return !numbers_; }
    double operator[](size_t i) const { return (*numbers_)[i]; }
    const_iterator begin() const { return list().begin(); }
    const_iterator end() const { return list().end(); }
    void clear() { numbers_.reset(); }

    friend bool operator==(const NumberList& a, const NumberList& b) { return a.list() == b.list(); }
    friend bool operator==(const NumberList& a, const std::vector<double>& b) { return a.list() == b; }

private:
    static const std::vector<double>& emptyList();
    void assign(std::vector<double> numbers)
    {
        if (numbers.empty())
            numbers_.reset();
        else if (numbers_)
            *numbers_ = std::move(numbers);
        else
            numbers_ = std::make_unique<std::vector<double>>(std::move(numbers));
    }

    std::unique_ptr<std::vector<double>> numbers_; // null while empty
};

} // namespace Effect
