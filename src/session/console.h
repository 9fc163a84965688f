#pragma once
// The four console operations every message, prompt and wait goes through,
// and the orderly early end of a run.

#include <string_view>

void writeLine(std::string_view text);
void writePrompt(std::string_view text);
// Reads one line and throws it away; ENTER ends it and moves to the next line.
void waitForEnter();
// One key without echo; a key without a character gives 0, then its BIOS code.
int readKey();

// Thrown by stopRun; the program entry turns it into exit status 0.
struct RunStopped {};
[[noreturn]] void stopRun();

// ENTER as readKey gives it.
inline constexpr int kEnterKey = 13;

// The line that frames the banner and the closing lines, on the console and
// in the report.
inline constexpr std::string_view kSeparator = "======================================================";
