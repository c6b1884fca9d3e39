#pragma once
// A value behind a cell whose borrows are tracked at run time, for state the
// graphics server changes behind shared handles on its one thread. Borrowing
// mutably while any other borrow of the same cell is alive is a programming
// error: the program stops.

#include <utility>

#include "common/panic.hpp"

namespace kelvane_graphics_gl {

template <class T>
class BorrowCell {
public:
    template <class... Args>
    explicit BorrowCell(Args&&... args) : value_(std::forward<Args>(args)...) {}
    BorrowCell(const BorrowCell&) = delete;
    BorrowCell& operator=(const BorrowCell&) = delete;

    class Mut {
    public:
        explicit Mut(BorrowCell& cell) : cell_(&cell) {}
        Mut(Mut&& other) noexcept : cell_(std::exchange(other.cell_, nullptr)) {}
        Mut& operator=(Mut&&) = delete;
        ~Mut() {
            if (cell_ != nullptr) cell_->borrows_ = 0;
        }
        T& operator*() const { return cell_->value_; }
        T* operator->() const { return &cell_->value_; }

    private:
        BorrowCell* cell_;
    };

    class Ref {
    public:
        explicit Ref(const BorrowCell& cell) : cell_(&cell) {}
        Ref(Ref&& other) noexcept : cell_(std::exchange(other.cell_, nullptr)) {}
        Ref& operator=(Ref&&) = delete;
        ~Ref() {
            if (cell_ != nullptr) --cell_->borrows_;
        }
        const T& operator*() const { return cell_->value_; }
        const T* operator->() const { return &cell_->value_; }

    private:
        const BorrowCell* cell_;
    };

    Mut borrow_mut() {
        if (borrows_ != 0) common::panic("already borrowed: BorrowMutError");
        borrows_ = -1;
        return Mut(*this);
    }

    Ref borrow() const {
        if (borrows_ < 0) common::panic("already mutably borrowed: BorrowError");
        ++borrows_;
        return Ref(*this);
    }

private:
    T value_;
    mutable int borrows_ = 0;  // -1 while borrowed mutably
};

}  // namespace kelvane_graphics_gl
