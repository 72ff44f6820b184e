// How a run records itself: the SHA-256 of its data file, the command line
// as a shell reads it back, and the summary file's settings, which a
// change of --threads or --jobs leaves as they were but for the command
// line.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "core/io/messages.h"
#include "core/io/sha256.h"
#include "tests/program_runner.h"
#include "tests/test_support.h"

using testing_support::ReadFile;
using testing_support::ScratchDir;
using testing_support::WriteFile;

namespace {

std::string Digest(const std::string& text, bool hardware = true) {
  trellin::Sha256 sha(hardware);
  sha.Add(text.data(), text.size());
  return sha.Hex();
}

// What a command prints on standard output.
std::string Output(const std::string& command) {
  std::string out;
  FILE* p = popen(command.c_str(), "r");
  char buffer[4096];
  size_t got;
  while ((got = fread(buffer, 1, sizeof buffer, p)) > 0) out.append(buffer, got);
  pclose(p);
  return out;
}

// The rows of a summary file by key.
std::map<std::string, std::string> Rows(const std::string& path) {
  std::map<std::string, std::string> rows;
  const std::string text = ReadFile(path);
  size_t at = text.find('\n') + 1;  // past the header
  while (at < text.size()) {
    const size_t tab = text.find('\t', at), end = text.find('\n', at);
    rows[text.substr(at, tab - at)] = text.substr(tab + 1, end - tab - 1);
    at = end + 1;
  }
  return rows;
}

}  // namespace

// Both routes (the portable rounds, and the SHA instructions where the
// processor has them; otherwise both runs take the portable rounds).
TEST(Provenance, Sha256GivesThePublishedDigests) {
  for (bool hardware : {false, true}) {
    SCOPED_TRACE(hardware && trellin::Sha256::HardwareAvailable() ? "SHA instructions"
                                                                   : "portable rounds");
    // FIPS 180-2, appendix B, and the empty message.
    EXPECT_EQ(Digest("", hardware),
              "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    EXPECT_EQ(Digest("abc", hardware),
              "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    EXPECT_EQ(Digest("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq", hardware),
              "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1");
    const std::string a(1000, 'a');
    EXPECT_EQ(Digest(a, hardware),
              "41edece42d63e8d9bf515a9ba6932e1c20cbc9f5a5d134645adb5db1b9737ea3");
    // FIPS 180-2 appendix B.3: a million 'a', added in uneven pieces
    // across the block boundaries.
    trellin::Sha256 million(hardware);
    const std::string piece(997, 'a');
    size_t added = 0;
    for (size_t k = 1; added < 1000000; k = k * 7 % 997 + 1) {
      const size_t take = std::min(k, 1000000 - added);
      million.Add(piece.data(), take);
      added += take;
    }
    EXPECT_EQ(million.Hex(), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0");
    // Every length over a few blocks, a byte at a time or whole: the same
    // digest by either route.
    std::string text;
    for (int n = 0; n < 300; n++) {
      trellin::Sha256 bytes(hardware);
      for (char c : text) bytes.Add(&c, 1);
      ASSERT_EQ(bytes.Hex(), Digest(text, !hardware)) << n;
      text += static_cast<char>(n * 131 + 7);
    }
  }
}

TEST(Provenance, QuotedCommandLineReadsBackAsTheSameArguments) {
  const std::vector<std::string> args = {
      "build/trellin", "plain-1.5e3,x=y", "", "two words", "it's", "$HOME", "a\tb", "*", "\\"};
  const std::string line = trellin::ShellQuoted(args);
  EXPECT_EQ(trellin::ShellQuoted({"build/trellin", "--responses", "1-3,7"}),
            "build/trellin --responses 1-3,7");
  // bash splits it back into the same words.
  EXPECT_EQ(Output("for a in " + line + "; do printf '[%s]' \"$a\"; done"),
            "[build/trellin][plain-1.5e3,x=y][][two words][it's][$HOME][a\tb][*][\\]");
}

TEST(Provenance, SummaryRecordsTheRunAndOnlyTheCommandLineFollowsTheThreads) {
  ScratchDir dir;
  const std::string data = ReadFile(TRELLIN_UNBOUNDED_DATA_FILE);
  WriteFile(dir / "e.txt", data);
  for (const char* threads : {"1", "3"}) {
    const testing_support::ProgramRun run = testing_support::RunProgram(
        "trellin-unbounded",
        {"e.txt", "--preset", "bayes", "--window", "30", "--threads", threads, "--output-prefix",
         std::string("t") + threads},
        dir);
    ASSERT_EQ(run.status, 0) << run.err;
  }
  std::map<std::string, std::string> one = Rows(dir / "t1.10.49.summary.tsv");
  std::map<std::string, std::string> three = Rows(dir / "t3.10.49.summary.tsv");
  EXPECT_NE(one["command line"], three["command line"]);
  EXPECT_NE(one["command line"].find("--preset bayes --window 30 --threads 1"), std::string::npos);
  one.erase("command line");
  three.erase("command line");
  EXPECT_EQ(one, three);
  // The digest as sha256sum computes it, and the preset with what it set;
  // the explicit --window over the preset's.
  const std::string sum = Output("sha256sum '" + (dir / "e.txt") + "'");
  EXPECT_EQ(one["data sha256"], sum.substr(0, 64));
  EXPECT_EQ(one["data bytes"], std::to_string(data.size()));
  EXPECT_EQ(one["preset"], "bayes");
  EXPECT_EQ(one["preset options"].substr(0, 51), "--intercept --standardize --model-prior beta-binomi");
  EXPECT_EQ(one["model prior"], "beta-binomial:1,1");
  EXPECT_EQ(one["score"], "log posterior under beta-binomial:1,1");
  EXPECT_EQ(one["window factor"], "30");
  EXPECT_EQ(one.count("note"), 0u);  // the preset is the corrected analysis
}
