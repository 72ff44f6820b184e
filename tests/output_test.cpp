// Output files of a run: names, the variable file, and files that are
// complete or absent whatever goes wrong while they are written.
#include "core/io/output.h"
#include "core/io/variable_file.h"

#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "core/Data.h"
#include "core/gibbssampler.h"
#include "core/run/run.h"
#include "tests/stream_text.h"
#include "tests/test_support.h"

using namespace trellin;

namespace {

// A new empty directory for one test.
std::string FreshDir(const std::string& name) {
  // The process id keeps test programs running at the same time apart. A directory left by an
  // earlier process with the same id is removed first, since mkdir fails on a path that exists.
  const std::string dir = testing::TempDir() + "output_" + name + "_" + std::to_string(getpid());
  const std::string clear = "rm -rf '" + dir + "'";
  EXPECT_EQ(system(clear.c_str()), 0);
  EXPECT_EQ(mkdir(dir.c_str(), 0755), 0);
  return dir;
}

// A directory that cannot be opened gives an empty set, the same as an empty one. The tests
// compare the whole set, so a leftover temporary file fails them as surely as a missing output
// file.
std::set<std::string> Listing(const std::string& dir) {
  std::set<std::string> names;
  DIR* d = opendir(dir.c_str());
  if (d == nullptr) return names;
  while (dirent* e = readdir(d)) {
    const std::string n = e->d_name;
    if (n != "." && n != "..") names.insert(n);
  }
  closedir(d);
  return names;
}

// True for a directory as well as a file. stat follows symbolic links, so a link whose target is
// gone counts as absent.
bool Exists(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}

// The marker keeps an absent file apart from an empty one, which reads as "".
std::string FileText(const std::string& path) {
  FILE* f = fopen(path.c_str(), "r");
  if (f == nullptr) return "<missing>";
  const std::string s = StreamText(f);
  fclose(f);
  return s;
}

// Used after a write to a device: a writer that renamed a finished temporary file over the path
// would leave a regular file there.
bool IsCharDevice(const char* path) {
  struct stat st;
  return stat(path, &st) == 0 && S_ISCHR(st.st_mode);
}

// Four columns, six observations; column 3 (1-based 4) follows column 0.
trellin_test::Matrix SearchRows() {
  // In each row the last value lies within 0.2 of the first, so variable 1 is the clear predictor
  // of response 4.
  return {{1.0, 0.2, -0.5, 1.1}, {2.0, -0.3, 0.1, 2.1},   {-1.0, 0.8, 0.4, -0.9},
          {0.5, -1.2, 0.9, 0.4}, {-2.0, 0.6, -0.7, -2.2}, {1.5, 0.3, 0.2, 1.4}};
}

// A run of RunResponseSearch for response 4 with maximum size 2 on
// SearchRows, with dir/d.txt as the prefix.
struct ResponseRun {
  explicit ResponseRun(const std::string& dir) : prefix(dir + "/d.txt") {
    trellin_test::LoadData(data, SearchRows());
    gs.SetChains(2, 2);
    // Progress goes to a file of its own, so console holds just the messages on standard output
    // and a test can tell from this file whether a search began.
    progress = tmpfile();
    SearchOptions options = gs.options();
    options.progress = progress;
    gs.SetOptions(options);
  }
  ~ResponseRun() { fclose(progress); }
  bool Run() {
    testing::internal::CaptureStdout();
    const bool ok = RunResponseSearch(gs, data, prefix, 4, 2, probs, 4);
    console = testing::internal::GetCapturedStdout();
    return ok;
  }
  std::string prefix;
  CData data;
  CGibbsSampler gs;
  // Owned here and closed by the destructor, so a ResponseRun must not be copied.
  FILE* progress;
  double probs[4];
  std::string console;
};

}  // namespace

TEST(OutputNames, ResponseAndSizeFollowTheDataFileName) {
  EXPECT_EQ(OutputName("d.txt", 7, 3, "reg"), "d.txt.7.3.reg");
  EXPECT_EQ(OutputName("d.txt", 7, 3, "var"), "d.txt.7.3.var");
  // A prefix of over 3000 characters shows that names are not cut to a fixed length.
  const std::string longPrefix = "/data/" + std::string(3000, 'x') + ".txt";
  EXPECT_EQ(OutputName(longPrefix, 11173, 14, "var"), longPrefix + ".11173.14.var");
}

TEST(VariableFile, SortedFilteredAndWithoutTheResponse) {
  const std::string dir = FreshDir("var");
  // In the first case variable 3 is the response and NaN is dropped. The value 0.000999 would
  // print as 0.00100 but is left out, so the threshold applies to the unrounded probability.
  // Variables 6, 1, 7 and 2 remain, numbered from 1 and sorted by decreasing probability. In the
  // second case the one large value belongs to the response itself, which leaves an empty file.
  struct Case {
    const char* name;
    int response;
    std::vector<double> probs;
    std::string expected;
  } cases[] = {
      {"threshold, NaN and the response",
       3,
       {0.5, 0.001, 0.9, 0.000999, std::nan(""), 1.0, 0.25},
       "3\t6\t1.00000\n3\t1\t0.50000\n3\t7\t0.25000\n3\t2\t0.00100\n"},
      {"nothing reaches 0.001", 1, {1.0, 0.0009, 0.0, 0.0}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string name = dir + "/case.var";
    testing::internal::CaptureStdout();
    EXPECT_TRUE(
        WriteVariableFile(name, c.response, c.probs.data(), static_cast<int>(c.probs.size())));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(FileText(name), c.expected);  // created, also when empty
  }

  // Probability 1 first; equal probabilities in either order.
  const double ties[] = {1.0, 0.2, 1.0, 0.0};
  const std::string name = dir + "/ties.var";
  EXPECT_TRUE(WriteVariableFile(name, 4, ties, 4));
  const std::string text = FileText(name);
  EXPECT_TRUE(text == "4\t1\t1.00000\n4\t3\t1.00000\n4\t2\t0.20000\n" ||
              text == "4\t3\t1.00000\n4\t1\t1.00000\n4\t2\t0.20000\n")
      << text;
}

TEST(OutputFiles, UncreatableFileIsReportedAndLeavesNothing) {
  const std::string dir = FreshDir("uncreatable");
  const std::string plain = dir + "/plain";
  FILE* f = fopen(plain.c_str(), "w");
  fputs("keep", f);
  fclose(f);
  const double probs[] = {1.0, 1.0};
  // CI runs as root, so places that no permission bit can open.
  const std::string names[] = {plain + "/d.txt.2.1.var", dir + "/missing/d.txt.2.1.var"};
  // The first name uses a regular file as a directory and the second lies in a directory that does
  // not exist, so opening fails for root too.
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    testing::internal::CaptureStdout();
    EXPECT_FALSE(WriteVariableFile(name, 2, probs, 2));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Cannot open file [" + name + "]\n");
    EXPECT_FALSE(Exists(name));
  }
  // Neither a temporary file nor the missing directory may have been created on the way.
  EXPECT_EQ(Listing(dir), std::set<std::string>{"plain"});
  EXPECT_EQ(FileText(plain), "keep");
}

// Linux file systems commonly allow 255 bytes in a file name. The name fits, but a temporary name
// made by appending a suffix of two or more characters to it would not.
TEST(OutputFiles, NameAtTheLengthLimitIsWritten) {
  const std::string dir = FreshDir("longname");
  const std::string base = std::string(250, 'n') + ".var";  // 254 characters
  const double probs[] = {0.0, 0.5};
  testing::internal::CaptureStdout();
  EXPECT_TRUE(WriteVariableFile(dir + "/" + base, 1, probs, 2));
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  EXPECT_EQ(Listing(dir), std::set<std::string>{base});
  EXPECT_EQ(FileText(dir + "/" + base), "1\t2\t0.50000\n");
}

// /dev/full can be opened, but writes to it fail for lack of space. With buffered output, text
// this short may fail only at the flush or close, so those results count too.
TEST(OutputFiles, DevicesAreWrittenInPlaceAndFailuresReported) {
  const double probs[] = {1.0, 0.5, 0.0};
  testing::internal::CaptureStdout();
  EXPECT_FALSE(WriteVariableFile("/dev/full", 3, probs, 3));
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "Cannot write file [/dev/full]\n");
  EXPECT_TRUE(IsCharDevice("/dev/full"));

  testing::internal::CaptureStdout();
  EXPECT_TRUE(WriteVariableFile("/dev/null", 3, probs, 3));
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  EXPECT_TRUE(IsCharDevice("/dev/null"));
}

TEST(OutputFiles, FullDiskLeavesNoPartialOrTemporaryFile) {
  // A file-size limit makes writes fail as on a full disk.
  const std::string dir = FreshDir("fulldisk");
  const std::string name = dir + "/d.txt.1.5.var";
  FILE* f = fopen(name.c_str(), "w");
  fputs("earlier complete file\n", f);
  fclose(f);
  std::vector<double> probs(2000, 1.0);  // about 24 kB of lines

  // Starts as true so that the check below fails if the lambda never runs. The result comes back
  // by reference, so the lambda has to run in this process.
  bool ok = true;
  const std::string console = trellin_test::UnderFileSizeLimit(1000, [&]() {
    ok = WriteVariableFile(name, 1, probs.data(), static_cast<int>(probs.size()));
  });

  EXPECT_FALSE(ok);
  EXPECT_EQ(console, "Cannot write file [" + name + "]\n");
  EXPECT_EQ(Listing(dir), std::set<std::string>{"d.txt.1.5.var"});
  // The old text can survive only if the new text goes elsewhere until it is complete.
  EXPECT_EQ(FileText(name), "earlier complete file\n");
}

TEST(ResponseSearch, WritesBothFilesNextToTheDataFile) {
  const std::string dir = FreshDir("run");
  ResponseRun run(dir);
  EXPECT_TRUE(run.Run());
  EXPECT_EQ(run.console, "");
  EXPECT_EQ(Listing(dir), (std::set<std::string>{"d.txt.4.2.reg", "d.txt.4.2.var"}));
  const std::string reg = FileText(dir + "/d.txt.4.2.reg");
  // The model list has one line for each model the search retained.
  EXPECT_EQ(std::count(reg.begin(), reg.end(), '\n'), run.gs.lastSearch().retained);
  // The response's own column is 4; the search puts column 1 first.
  const std::string var = FileText(dir + "/d.txt.4.2.var");
  // The five characters are response 4, variable 1 and the leading 1 of a probability printed as
  // 1.00000.
  EXPECT_EQ(var.compare(0, 5, "4\t1\t1"), 0) << var;
  // The response number starts its line with no tab before it, so this pattern can match only
  // variable 4.
  EXPECT_EQ(var.find("\t4\t"), std::string::npos) << var;
}

TEST(ResponseSearch, ModelListThatCannotBeOpenedSkipsTheRun) {
  const std::string dir = FreshDir("noreg");
  ResponseRun run(dir);
  // A directory under the output's name stops the open even for root, whom permission bits would
  // not stop.
  ASSERT_EQ(mkdir((dir + "/d.txt.4.2.reg").c_str(), 0755), 0);  // a directory in the way
  EXPECT_FALSE(run.Run());
  EXPECT_EQ(run.console, "Cannot open file [" + dir + "/d.txt.4.2.reg]\n");
  // The empty progress file shows that the model list is opened before the search starts.
  EXPECT_EQ(StreamText(run.progress), "");  // no search ran
  EXPECT_FALSE(Exists(dir + "/d.txt.4.2.var"));
}

TEST(ResponseSearch, ModelListWriteFailureReportsAndWritesNoVariableFile) {
  const std::string dir = FreshDir("fullreg");
  ResponseRun run(dir);
  // Through the link the open succeeds and only writing fails, so here the search does begin, as
  // its first "Step" line shows.
  ASSERT_EQ(symlink("/dev/full", (dir + "/d.txt.4.2.reg").c_str()), 0);
  EXPECT_FALSE(run.Run());
  EXPECT_EQ(run.console, "Cannot write file [" + dir + "/d.txt.4.2.reg]\n");
  EXPECT_EQ(StreamText(run.progress).compare(0, 9, "Step [1]\n"), 0);
  EXPECT_FALSE(Exists(dir + "/d.txt.4.2.var"));
  EXPECT_TRUE(IsCharDevice("/dev/full"));
}

TEST(ResponseSearch, OnlyTheVariableFileFailsAndTheModelListIsComplete) {
  const std::string good = FreshDir("bothfiles");
  // An undisturbed run on the same data supplies the expected model list. The comparison relies on
  // two newly built samplers giving the same search.
  ResponseRun reference(good);
  ASSERT_TRUE(reference.Run());

  const std::string dir = FreshDir("novar");
  ResponseRun run(dir);
  ASSERT_EQ(mkdir((dir + "/d.txt.4.2.var").c_str(), 0755), 0);
  EXPECT_FALSE(run.Run());
  EXPECT_EQ(run.console, "Cannot open file [" + dir + "/d.txt.4.2.var]\n");
  EXPECT_EQ(FileText(dir + "/d.txt.4.2.reg"), FileText(good + "/d.txt.4.2.reg"));
  // The .var name listed here is the directory put in the way above, not an output file.
  EXPECT_EQ(Listing(dir), (std::set<std::string>{"d.txt.4.2.reg", "d.txt.4.2.var"}));
}
