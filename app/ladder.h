// Which level follows a level just played. As the game has always played, the next one up; with
// "알맞게 조절", a staircase that keeps the player near three instructions in four done without a
// wrong press: a level done without a single wrong press goes one up, a level with two or more
// instructions that had one goes one down, and a level with one such instruction is played again.
// A level all clean climbs a step and one with a single slip holds, so a player who slips on one
// instruction in four climbs as often as a level with two slips takes them down: the share of
// clean instructions settles near 74 %.
#pragma once

#include "constants.h"

// The level, from 1, after `level` whose `instructions` instructions had `clean` done without a
// wrong press. Never below 1; TOTAL_LEVELS + 1 when the last level is passed and the game is done.
int next_level_after(int level, int clean, int instructions, bool adapt);
