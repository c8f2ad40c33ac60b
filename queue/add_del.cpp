/*
 * Adds at rear and removes at front, each index stepping from slot 9 back to 1; rear settles only
 * on a slot that read 0, and front leaves only one that didn't.
 */
#include "queue/queue.h"

#include "console/console.h"

std::int32_t add_index(std::int32_t x) {
    if (rear < 9) {
        ++rear;
    } else if (cells[1] == 0) {
        rear = 1;
    } else {
        write_text("Qeue is FULL!");
        return 0; // the only refusal without a display
    }
    if (cells[rear] == 0) {
        cells[rear] = x;
    } else {
        write_text("Qeue is FULL!");
        --rear;
    }
    display();
    return 0;
}

std::int32_t del_index() {
    if (cells[front] == 0) {
        write_text("Qeue is EMPETY!");
    } else {
        cells[front] = 0;
        front = front == 9 ? 1 : front + 1;
    }
    display();
    return 0;
}
