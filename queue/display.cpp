/*
 * Holds the queue's shared state and prints slots 1 to 9 in slot order, marking front and rear,
 * which may share a slot.
 */
#include "queue/queue.h"

#include "console/console.h"

std::int32_t cells[10];
std::int32_t front = 1;
std::int32_t rear = 0;

std::int32_t display() {
    write_text("\n--------------->> Display \n\n");
    for (std::int32_t slot = 1; slot <= 9; ++slot) {
        write_text("  ");
        write_int(cells[slot]);
        if (slot == front)
            write_text("  <--- Front");
        if (slot == rear)
            write_text("  <--- Rear");
        end_line();
    }
    return 0;
}
