// The console of the process, one implementation per platform.
#pragma once

/// Blanks the console and puts its cursor top left, never through standard output;
/// does nothing when there is no console it may write to, and never stops the run.
void limpa_console();
