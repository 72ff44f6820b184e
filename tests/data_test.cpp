#include "core/Data.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/test_support.h"

using namespace trellin;

namespace {

using trellin_test::TempFile;

// Reads a file of the given contents as rows x columns.
void ReadText(CData& data, const TempFile& file, int rows, int columns) {
  data.ReadData(file.path(), rows, columns);
}

TEST(DataRead, LayoutAndNumberSyntaxDoNotMatter) {
  // The matrix (1.5, -2, 300; 0.25, 4, -0.0625) in several layouts and
  // spellings; numbers beyond the six declared ones are ignored.
  const char* layouts[] = {
      "1.5 -2 300\n0.25 4 -0.0625\n",
      "1.5\n-2\n300\n0.25\n4\n-0.0625\n",
      "1.5 -2 300 0.25 4 -0.0625",
      "  +1.5\t-2.0e0\r\n3e2 \n\n 25e-2 4. -6.25E-2\n",
      "1.5 -2 300 0.25 4 -0.0625 7 8 9\n",
      "1.5 -2 300 0.25 4 -0.0625 then words that are never read\n",
  };
  const double expected[2][3] = {{1.5, -2, 300}, {0.25, 4, -0.0625}};
  for (const char* text : layouts) {
    TempFile file(text);
    CData data;
    ReadText(data, file, 2, 3);
    ASSERT_NE(data.values(), nullptr);
    // Kept column by column: variable j's values one behind another.
    for (int i = 0; i < 2; i++)
      for (int j = 0; j < 3; j++) {
        EXPECT_EQ(data.values()[j * 2 + i], expected[i][j]) << text << " [" << i << "][" << j << "]";
        EXPECT_EQ(data.at(i, j), expected[i][j]);
      }
  }
}

TEST(DataRead, ZeroObservationsStillNeedsTheFile) {
  TempFile file("");
  CData data;
  ReadText(data, file, 0, 4);
  data.Allocate();
  EXPECT_NE(data.values(), nullptr);
  EXPECT_TRUE(data.allocated());
  data.Cleanup();
}

TEST(DataAllocate, WorkArraysHaveTheirWidthsAndStartAtZero) {
  CData data;
  trellin_test::LoadData(data, {{1, 2, 3, 4}, {5, 6, 7, 8}, {9, 10, 11, 12}});
  // trellin: every variable but the response fits in a row of X.
  EXPECT_EQ(data.xColumns(), 3);
  for (int i = 0; i < 3; i++) {
    for (int j = 0; j < 3; j++) EXPECT_EQ(data.xRow(i)[j], 0.0);
    data.y()[i] = 1.0;  // writable, samples() entries
  }
  // The rows given, kept column by column.
  EXPECT_EQ(std::vector<double>(data.values(), data.values() + 12),
            std::vector<double>({1, 5, 9, 2, 6, 10, 3, 7, 11, 4, 8, 12}));
  EXPECT_EQ(data.column(3)[2], 12.0);

  // trellin-ix: the width is the argument.
  data.Allocate(7);
  EXPECT_EQ(data.xColumns(), 7);
  for (int i = 0; i < 3; i++)
    for (int j = 0; j < 7; j++) EXPECT_EQ(data.xRow(i)[j], 0.0);
}

TEST(DataCleanup, ReleasesEverythingAndMayRunTwice) {
  CData data;
  trellin_test::LoadData(data, {{1, 2}, {3, 4}});
  data.Cleanup();
  EXPECT_FALSE(data.allocated());
  EXPECT_EQ(data.values(), nullptr);
  EXPECT_EQ(data.samples(), 2);  // dimensions are kept
  EXPECT_EQ(data.variables(), 2);
  data.Cleanup();
  data.FreeData();
  EXPECT_EQ(data.values(), nullptr);
}

TEST(DataRead, MissingFileIsAnInputError) {
  const std::string path = "/nonexistent-dir/trellin-no-such-file.txt";
  const Error e = trellin_test::ErrorOf([&] {
    CData data;
    data.ReadData(path, 2, 2);
  });
  EXPECT_EQ(e.kind(), ErrorKind::kInput);
  EXPECT_EQ(e.status(), 1);
  EXPECT_EQ(e.channel(), ErrorChannel::kStdoutAndStderr);
  EXPECT_EQ(std::string(e.what()), "Cannot open data file " + path + ".");
}

// A file that ends early, a token that is not a number, or a value that is
// not finite is an input error of one line naming the file and the 1-based
// observation and variable of the cell that could not be read.
TEST(DataRead, CorruptDataIsRefusedNamingTheCell) {
  struct Case {
    const char* what;
    const char* text;
    int observation, variable;
  } cases[] = {
      {"ends early", "1 2 3\n4\n", 2, 2},
      {"empty file", "", 1, 1},
      {"word in the middle", "1 2 3\n4 five 6\n", 2, 2},
      {"nan", "1 2 3\n4 5 nan\n", 2, 3},
      {"infinity", "1 inf 3\n4 5 6\n", 1, 2},
      {"negative infinity", "1 2 3\n-INF 5 6\n", 2, 1},
      {"overflows to infinity", "1 2 3\n4 5 1e999\n", 2, 3},
      {"exponent cut short", "1 2 3\n4 5 1.5e\n", 2, 3},
      {"letters after a number", "1 2 3x\n4 5 6\n", 1, 3},
      {"a number in the middle of a word", "1 2 3\n0x1p4q 5 6\n", 2, 1},
  };
  for (const Case& c : cases) {
    TempFile file(c.text);
    const Error e = trellin_test::ErrorOf([&] {
      CData data;
      ReadText(data, file, 2, 3);
    });
    EXPECT_EQ(e.status(), 1) << c.what;
    const std::string line = e.what();
    EXPECT_EQ(line.find('\n'), std::string::npos) << c.what << ": not one line: " << line;
    EXPECT_NE(line.find(file.path()), std::string::npos) << c.what << ": " << line;
    EXPECT_NE(line.find("observation " + std::to_string(c.observation)), std::string::npos)
        << c.what << ": " << line;
    EXPECT_NE(line.find("variable " + std::to_string(c.variable)), std::string::npos)
        << c.what << ": " << line;
  }
}

}  // namespace
