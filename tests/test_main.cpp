/*
 * Checks that print_banner writes its five lines to the given stream exactly, newlines included.
 */
#include <gtest/gtest.h>

#include <sstream>

#include "main.h"

TEST(Banner, FiveLinesByteForByte) {
    std::ostringstream out;
    print_banner(out);
    const std::string rule(60, '=');
    EXPECT_EQ(out.str(), rule + "\n지시 따르기\n말한 차례대로 눌러 보세요.\n" + rule +
                             "\n현재 플랫폼: Linux\n");
}
