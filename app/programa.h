// The command front end. The run itself is the same everywhere; each platform has one
// file with its entry point, which hands the run the words of the command line, and the
// console clear.
#pragma once

/// The whole run: clears the console, runs the filter the words choose and returns its result, or shows the usage.
int trocaletra(int argc, char* argv[]);

/// Blanks the console and puts its cursor top left, never through standard output; never stops the run.
void limpa_console();
