/*
 * Moves at most one level either way, judged by how many instructions went without a wrong press.
 */
#include "ladder.h"

#include <algorithm>

int next_level_after(int level, int clean, int instructions, bool adapt) {
    if (!adapt || clean >= instructions) {
        return std::clamp(level + 1, 1, TOTAL_LEVELS + 1);
    }
    const int troubled = instructions - clean;
    const int next = troubled >= 2 ? level - 1 : level;
    // Level 1 with two troubled instructions gives 0, raised to 1.
    return std::clamp(next, 1, TOTAL_LEVELS);
}
