#pragma once
// The children of a node, in order: a vector of handles with room at its
// front. Taking a child out shifts whichever side of it is shorter, the
// children before it or the ones after it, so the order of the others never
// changes and taking children one by one off the front of a long list (a
// chain built out of nodes that all started under the root) costs no more
// than taking them off the back. The room at the front is given back once it
// outgrows the children themselves, so it never holds more than the list.
//
// Reads like a `std::vector<NodeHandle>` (iterators, size, indexing, equal to
// a vector with the same handles, converts to one); any change may move the
// handles, so iterators do not survive it.

#include <algorithm>
#include <cstddef>
#include <initializer_list>
#include <iterator>
#include <utility>
#include <vector>

#include "kelvane-core/pool/handle.hpp"

namespace kelvane_impl::scene::node {
class Node;
}

namespace kelvane_impl::scene::base {

class ChildList {
public:
    using value_type = kelvane_core::pool::Handle<node::Node>;
    using size_type = std::size_t;
    using difference_type = std::ptrdiff_t;
    using reference = value_type&;
    using const_reference = const value_type&;
    using iterator = std::vector<value_type>::iterator;
    using const_iterator = std::vector<value_type>::const_iterator;
    using reverse_iterator = std::reverse_iterator<iterator>;
    using const_reverse_iterator = std::reverse_iterator<const_iterator>;

    ChildList() = default;
    // Implicit both ways, so that code written for a vector of handles reads
    // and fills a child list unchanged.
    ChildList(std::vector<value_type> handles) : handles_(std::move(handles)) {}
    ChildList(std::initializer_list<value_type> handles) : handles_(handles) {}

    operator std::vector<value_type>() const { return {begin(), end()}; }

    iterator begin() { return handles_.begin() + offset(); }
    iterator end() { return handles_.end(); }
    const_iterator begin() const { return handles_.begin() + offset(); }
    const_iterator end() const { return handles_.end(); }
    const_iterator cbegin() const { return begin(); }
    const_iterator cend() const { return end(); }
    reverse_iterator rbegin() { return reverse_iterator(end()); }
    reverse_iterator rend() { return reverse_iterator(begin()); }
    const_reverse_iterator rbegin() const { return const_reverse_iterator(end()); }
    const_reverse_iterator rend() const { return const_reverse_iterator(begin()); }

    size_type size() const { return handles_.size() - unused_; }
    bool empty() const { return size() == 0; }
    value_type& operator[](size_type i) { return handles_[unused_ + i]; }
    const value_type& operator[](size_type i) const { return handles_[unused_ + i]; }
    const value_type& front() const { return handles_[unused_]; }
    const value_type& back() const { return handles_.back(); }

    void push_back(value_type handle) { handles_.push_back(handle); }
    void reserve(size_type count) { handles_.reserve(unused_ + count); }
    void clear() {
        handles_.clear();
        unused_ = 0;
    }

    // Takes out the child at `at`; the iterator returned points at the child
    // that followed it (or the end).
    iterator erase(const_iterator at) {
        const auto index = static_cast<difference_type>(at - cbegin());
        if (static_cast<size_type>(index) < size() / 2) {
            // Nearer the front: the children before it move up one place.
            const iterator first = begin();
            std::move_backward(first, first + index, first + index + 1);
            ++unused_;
        } else {
            handles_.erase(at);
        }
        if (unused_ > size()) {
            handles_.erase(handles_.begin(), handles_.begin() + offset());
            unused_ = 0;
        }
        return begin() + index;
    }

    friend bool operator==(const ChildList& a, const ChildList& b) { return std::ranges::equal(a, b); }
    friend bool operator==(const ChildList& a, const std::vector<value_type>& b) {
        return std::ranges::equal(a, b);
    }

private:
    difference_type offset() const { return static_cast<difference_type>(unused_); }

    std::vector<value_type> handles_;
    // Places at the front of `handles_` no child holds.
    size_type unused_ = 0;
};

}  // namespace kelvane_impl::scene::base
