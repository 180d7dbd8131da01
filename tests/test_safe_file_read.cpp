// Reading back our own files safely: what lies at the path is read only when it is a regular
// file of its own, and never beyond the cap.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>

#include "safe_file_read.h"
#include "test_files.h"

namespace fs = std::filesystem;

namespace {

// Binary mode keeps \r\n as two bytes on any platform, and streaming a std::string writes its full
// size, embedded NULs included. The stream closes on return, so the bytes are flushed before a
// test reads the file.
void write_file(const fs::path& file, const std::string& text) {
    std::ofstream out(file, std::ios::binary);
    out << text;
}

}  // namespace

TEST(SafeFileRead, ARegularFileWhole) {
    const fs::path dir = fresh_test_dir("safe_read_plain");
    // The length 9 is given because a plain literal would end at the NUL: a , b \r \n make five
    // bytes, then the NUL, c, \r and \n.
    write_file(dir / "a.csv", std::string("a,b\r\n\0c\r\n", 9));
    const auto read = read_regular_file(dir / "a.csv");
    ASSERT_TRUE(read);
    EXPECT_EQ(read->text, std::string("a,b\r\n\0c\r\n", 9));
    EXPECT_FALSE(read->cut);
    write_file(dir / "empty.csv", "");
    // An empty file is a successful read with empty text, which callers can tell apart from
    // nullopt, the answer for a refused path.
    ASSERT_TRUE(read_regular_file(dir / "empty.csv"));
    EXPECT_EQ(read_regular_file(dir / "empty.csv")->text, "");
}

TEST(SafeFileRead, WhatIsNotARegularFileOfItsOwnGivesNothing) {
    const fs::path dir = fresh_test_dir("safe_read_refused");
    write_file(dir / "real.csv", "rows\r\n");
    fs::create_symlink(dir / "real.csv", dir / "link_to_file.csv");
    fs::create_symlink("/dev/zero", dir / "link_to_zero.csv");
    fs::create_symlink(dir / "nowhere", dir / "dangling.csv");
    // The pipe has no writer, so a plain blocking open for reading would hang here; the elapsed
    // time checked at the end covers this case.
    ASSERT_EQ(::mkfifo((dir / "pipe.csv").c_str(), 0600), 0);
    fs::create_directory(dir / "folder.csv");
    const auto started = std::chrono::steady_clock::now();
    for (const char* name : {"link_to_file.csv", "link_to_zero.csv", "dangling.csv", "pipe.csv",
                             "folder.csv", "missing.csv"}) {
        EXPECT_EQ(read_regular_file(dir / name), std::nullopt) << name;
    }
    EXPECT_EQ(read_regular_file("/dev/zero"), std::nullopt);
    EXPECT_EQ(read_regular_file("/dev/null"), std::nullopt);
    // The pipe was refused, not waited on (a blocked open would never return at all).
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10));
}

TEST(SafeFileRead, OverTheCapRefusedOrItsTailKept) {
    const fs::path dir = fresh_test_dir("safe_read_cap");
    write_file(dir / "ten.csv", "0123456789");
    // The cap is inclusive: ten bytes under a cap of 10 come back whole and not cut, while a cap
    // of 9 refuses the file unless keep_tail is asked for.
    EXPECT_EQ(read_regular_file(dir / "ten.csv", 10)->text, "0123456789");
    EXPECT_FALSE(read_regular_file(dir / "ten.csv", 10, OverCap::keep_tail)->cut);
    EXPECT_EQ(read_regular_file(dir / "ten.csv", 9), std::nullopt);
    const auto tail = read_regular_file(dir / "ten.csv", 4, OverCap::keep_tail);
    ASSERT_TRUE(tail);
    EXPECT_EQ(tail->text, "6789");
    EXPECT_TRUE(tail->cut);
}

TEST(SafeFileRead, AHugeSparseFileCostsOnlyTheCap) {
    const fs::path dir = fresh_test_dir("safe_read_huge");
    {
        std::ofstream out(dir / "huge.csv", std::ios::binary);
        out << "first\n";
    }
    // 200 MB without writing them: a hole, then the newest line.
    fs::resize_file(dir / "huge.csv", std::uintmax_t{200} << 20);
    {
        // Append mode matters: reopening without it would truncate the file and lose the hole.
        std::ofstream out(dir / "huge.csv", std::ios::binary | std::ios::app);
        out << "newest\n";
    }
    const auto tail = read_regular_file(dir / "huge.csv", 1 << 20, OverCap::keep_tail);
    ASSERT_TRUE(tail);
    EXPECT_TRUE(tail->cut);
    ASSERT_EQ(tail->text.size(), std::size_t{1} << 20);
    // The 8 bytes are one NUL from the hole and the 7 of the newest line, so the tail runs to the
    // very end of the file.
    EXPECT_TRUE(tail->text.ends_with(std::string("\0newest\n", 8)));
    EXPECT_EQ(read_regular_file(dir / "huge.csv"), std::nullopt);
}
