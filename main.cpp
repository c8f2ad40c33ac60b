// slot_queue: a queue of whole numbers in a ring of nine slots, driven by a
// numbered menu, with a pause for one keystroke after every command.

#include "console/console.h"
#include "queue/queue.h"

namespace {

// Reads a number for the dialogue. At the end of input the run is over: one
// line end closes the prompt's line. Text that holds no number is passed
// over to the end of its line.
bool read_number(std::int32_t &n) {
    switch (read_int(n)) {
    case read_status::ok:
        return true;
    case read_status::no_number:
        skip_line();
        return false;
    case read_status::end:
        break;
    }
    end_line();
    exit_program(1);
}

std::int32_t menu() {
    end_line();
    write_text("\n    -------------------* MENU  *-------------------");
    end_line();
    write_text("1. Add Index.\n");
    write_text("2. Del Index.\n");
    write_text("3. Display Stack.\n");
    write_text("6. Exit.\n");
    write_text("\n\n Pleas select a prosses : ");
    std::int32_t choice = 0; // stays 0, running nothing, when no number is read
    read_number(choice);
    return choice;
}

} // namespace

int main() {
    std::int32_t number = 0;
    for (std::int32_t &cell : cells)
        cell = 0;
    for (;;) {
        switch (menu()) {
        case 1:
            write_text("please inter number: ");
            if (read_number(number))
                add_index(number);
            else
                write_text("Not a number!");
            break;
        case 2:
            del_index();
            break;
        case 3:
            display();
            break;
        case 6:
            exit_program(1);
        default:
            break;
        }
        write_text("\n\n");
        write_text(continue_prompt);
        wait_key();
    }
}
