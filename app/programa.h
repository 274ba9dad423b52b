// The command front end. The run itself is the same everywhere; each platform has one
// file with its entry point, which hands the run the words of the command line, and the
// console clear.
#pragma once

/// The whole run: clears the console, checks the words and runs the chosen filter,
/// whose result it returns; with any other command line it writes the usage text and
/// ends the process with status 1. Words 1 to 3 are only read when argc is 4.
int trocaletra(int argc, char* argv[]);

/// Blanks the console and puts its cursor top left, never through standard output;
/// does nothing when there is no console it may write to, and never stops the run.
void limpa_console();
