#pragma once
// The per-thread scratch of the tyre and capsule queries. A query borrows
// its thread's lists for its whole length and clears what it uses; nothing
// carries over between queries, the lists only keep their memory so that a
// thread stepping cars allocates nothing once they have grown.

#include <cstdint>
#include <vector>

#include "game/sim/collision/contact.hpp"
#include "game/sim/num/vec3.hpp"

namespace game::sim::collision {

// A triangle whose face was near the tyre but not touched: its edges are
// searched next.
struct EdgeItem {
    std::uint32_t triangle;
    Vec3 normal;  // the stored normal turned towards the side point
};

// A capsule contact that knows whether its triangle point lies on an edge
// or corner (true) or inside the face (false).
struct BorderContact {
    Contact contact;
    bool on_border;
};

struct Work {
    std::vector<std::uint32_t> candidates;
    std::vector<EdgeItem> edge_items;
    std::vector<Contact> edge_contacts;
    std::vector<BorderContact> near;
    std::vector<Contact> piercing;
};

// The calling thread's Work, borrowed until the loan ends. Queries do not
// nest: a second borrow on the same thread stops the program.
class WorkLoan {
public:
    WorkLoan();
    ~WorkLoan();
    WorkLoan(const WorkLoan&) = delete;
    WorkLoan& operator=(const WorkLoan&) = delete;

    Work& operator*() const { return *work_; }
    Work* operator->() const { return work_; }

private:
    Work* work_;
};

}  // namespace game::sim::collision
