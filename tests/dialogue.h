// The fixed texts of the dialogue, and a way to cut a transcript into commands.
#pragma once

#include <string>
#include <vector>

inline const std::string menu_text = "\n"
                                     "\n    -------------------* MENU  *-------------------\n"
                                     "1. Add Index.\n"
                                     "2. Del Index.\n"
                                     "3. Display Stack.\n"
                                     "6. Exit.\n"
                                     "\n\n Pleas select a prosses : ";
inline const std::string continue_prompt = "\n\n To continue select any key....";
inline const std::string number_prompt = "please inter number: ";
inline const std::string empty_display = "\n--------------->> Display \n\n"
                                         "  0  <--- Front\n"
                                         "  0\n  0\n  0\n  0\n  0\n  0\n  0\n  0\n";

// The prompts as they show on a terminal.
inline const std::string menu_prompt = "Pleas select a prosses : ";
inline const std::string pause_prompt = "To continue select any key....";

// `s`, `times` times over: a long dialogue from one command.
inline std::string repeat(const std::string &s, int times) {
    std::string out;
    while (times-- > 0)
        out += s;
    return out;
}

// What each command wrote between the menu prompt and the continue prompt.
inline std::vector<std::string> commands_of(const std::string &transcript) {
    std::vector<std::string> commands;
    std::size_t at = 0;
    while ((at = transcript.find(menu_text, at)) != std::string::npos) {
        at += menu_text.size();
        std::size_t end = transcript.find(continue_prompt, at);
        if (end == std::string::npos)
            break;
        commands.push_back(transcript.substr(at, end - at));
        at = end + continue_prompt.size();
    }
    return commands;
}
