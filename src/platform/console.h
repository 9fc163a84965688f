#pragma once
// The console: standard output, standard error and the keyboard (or whatever
// standard input is).

#include <string_view>

#include "platform/sys_error.h"

namespace platform {

// Sets the console up for the run (raw keys on an interactive console, so
// Ctrl+C arrives as code 3) and arranges that it is restored on every way out.
// A run ended from outside (POSIX: SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE;
// Windows: Ctrl+Break, the window closed) first removes the temporary file in
// hand. The break key (Ctrl+\ on a POSIX terminal, Ctrl+Break on Windows)
// ends the run at once that way, without a core file. POSIX: a file-size
// limit makes a write fail instead of ending the run.
void startConsole();
// Puts the console back as it was; safe to call more than once.
void restoreConsole();

bool consoleInputIsInteractive();
// Standard output is a terminal / a Windows console, not a file or a pipe.
bool consoleOutputIsInteractive();

// Shown at once. UTF-8 bytes; a Windows console shows them as Unicode.
void writeConsole(std::string_view text);
void writeErrorStream(std::string_view text);
std::string_view consoleLineEnd();  // "\n" or "\r\n"

// Whether the stream is a terminal (POSIX) or a console (Windows): texts that
// may hold names from the folder are shown there with their control
// characters masked (maskControlCharacters), so that a planted name cannot
// send it escape sequences. Pipes and files get every byte.
enum class ConsoleStream { Output, Error };
bool masksControlCharacters(ConsoleStream stream);

// Interactive console: the next key as readKey gives it: a character code, or
// 0 followed (at the next call) by the PC BIOS extended code; -1 when input
// ended. A read the system failed is its error, never the end of input.
SysError readConsoleKey(int& key);
// Any other input: the next byte, or -1 at the end of input; a failed read is
// its error.
SysError readInputByte(int& byte);

}  // namespace platform
