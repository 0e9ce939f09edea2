// The converter on what only POSIX systems have; built on them alone (tests/CMakeLists.txt).

#include "convert/converter.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include "tests/support/files.h"
#include "tests/support/temp_dir.h"

namespace quorlin {
namespace {

// A FIFO would block the open for ever: it is refused with its reason and leaves no CSV.
TEST(ConvertDemFile, RefusesFilesThatAreNotRegular) {
    testing::TempDir dir;
    ASSERT_EQ(::mkfifo(dir.File("fifo.xml").c_str(), 0666), 0);
    ConversionResult fifo = ConvertDemFile(dir.File("fifo.xml"), dir.File("fifo.csv"), "", 0, 0);
    EXPECT_FALSE(fifo.ok());
    EXPECT_EQ(fifo.reason(), "cannot open for reading: not a regular file");
    EXPECT_FALSE(testing::FileExists(dir.File("fifo.csv")));
}

}  // namespace
}  // namespace quorlin
