#pragma once

namespace Kiv::R7 {

// Base of a singly linked list that owns what follows it: deleting an element
// deletes every element behind it.
class R7Assignment {
public:
    R7Assignment() = default;
    virtual ~R7Assignment();
    R7Assignment(const R7Assignment&) = delete;
    R7Assignment& operator=(const R7Assignment&) = delete;

    // Links item after the last element reached from this one.
    virtual void append(R7Assignment* item);

    // Null at the end.
    R7Assignment* next = nullptr;
};

} // namespace Kiv::R7
