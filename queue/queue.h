// The slot queue: up to nine whole numbers in a fixed ring of slots 1 to 9.
//
// A slot whose cell holds 0 is empty; there is no count of held numbers, so
// full and empty are judged by reading the slots. An added 0 is stored like
// any other number and from then on counts as an empty slot.
#pragma once

#include <cstdint>

extern std::int32_t cells[10]; // cells[1..9] are the slots; cells[0] is no slot
extern std::int32_t front;     // slot of the oldest number
extern std::int32_t rear;      // slot of the newest number; 0 until the first add

// Each writes its own messages and returns 0.
std::int32_t display();
std::int32_t add_index(std::int32_t x);
std::int32_t del_index();
