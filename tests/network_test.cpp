// The network of named data as a user reads it: the named network file
// against the runs' variable files and the data's names, the GraphML and
// SIF files read back by a program of their own (R's igraph where it is
// installed, else Python's XML parser), trellin-merge of the parts giving
// the same files, --min-pip, and --network-only with its runs file,
// resumed after a kill with --skip-existing.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "program_runner.h"

using testing_support::Lines;
using testing_support::ProgramRun;
using testing_support::Split;
using testing_support::ReadFile;
using testing_support::RunProgram;
using testing_support::ScratchDir;
using testing_support::WriteFile;

namespace {

const int kGenes = 60, kSamples = 20;

std::string GeneName(int j) {  // 1-based; one name with a blank and a quote
  if (j == 7) return "7SK \"RNA\"";
  char name[16];
  snprintf(name, sizeof name, "GENE%02d", j);
  return name;
}

// 20 samples of 60 genes (CSV with a header of names): modules of three
// genes that move together, so that the network has edges.
std::string NamedTable() {
  uint64_t state = 2027;
  auto uniform = [&state]() {
    state = state * 6364136223846793005ULL + 1442695040888963407ULL;
    return static_cast<double>(state >> 11) / 9007199254740992.0 - 0.5;
  };
  std::string text;
  for (int j = 1; j <= kGenes; j++) {
    const std::string name = GeneName(j);
    const bool quoted = name.find('"') != std::string::npos;
    std::string field = name;
    if (quoted) {
      field = "\"";
      for (char c : name) field += c == '"' ? std::string("\"\"") : std::string(1, c);
      field += "\"";
    }
    text += (j > 1 ? "," : "") + field;
  }
  text += "\n";
  for (int i = 0; i < kSamples; i++) {
    std::vector<double> x(kGenes);
    for (int j = 0; j < kGenes; j++) x[j] = uniform();
    for (int j = 0; j + 2 < kGenes; j += 6) {
      x[j + 1] = x[j] + 0.1 * uniform();
      x[j + 2] = x[j] - x[j + 1] + 0.1 * uniform();
    }
    char cell[32];
    for (int j = 0; j < kGenes; j++) {
      snprintf(cell, sizeof cell, "%s%.6f", j > 0 ? "," : "", x[j]);
      text += cell;
    }
    text += "\n";
  }
  return text;
}

// A name as the network file writes it: quoted when it holds a quote.
std::string TsvName(const std::string& name) {
  if (name.find('"') == std::string::npos) return name;
  std::string q = "\"";
  for (char c : name) q += c == '"' ? std::string("\"\"") : std::string(1, c);
  return q + "\"";
}

// The named network made here from the runs' variable files: every line,
// by decreasing pip, then response, then variable; those under minPip left
// out.
std::string ExpectedNetwork(const ScratchDir& dir, const std::string& prefix, double minPip) {
  struct Edge {
    double pip;
    int response, variable;
    std::string pipText;
  };
  std::vector<Edge> edges;
  for (int r = 1; r <= kGenes; r++) {
    for (const std::string& line :
         Lines(ReadFile(dir / (prefix + "." + std::to_string(r) + ".3.var")))) {
      const std::vector<std::string> f = Split(line, '\t');
      EXPECT_EQ(f.size(), 3u) << line;
      if (f.size() != 3) continue;
      const double pip = std::stod(f[2]);
      if (pip >= minPip) edges.push_back({pip, r, std::stoi(f[1]), f[2]});
    }
  }
  std::sort(edges.begin(), edges.end(), [](const Edge& a, const Edge& b) {
    return std::make_tuple(-a.pip, a.response, a.variable) <
           std::make_tuple(-b.pip, b.response, b.variable);
  });
  std::string text = "response_name\tvariable_name\tpip\tresponse\tvariable\n";
  for (const Edge& e : edges)
    text += TsvName(GeneName(e.response)) + "\t" + TsvName(GeneName(e.variable)) + "\t" +
            e.pipText + "\t" + std::to_string(e.response) + "\t" + std::to_string(e.variable) +
            "\n";
  return text;
}

// The GraphML file's edges as "from<TAB>to<TAB>pip" lines, read by R's
// igraph when it is installed, else by Python's XML parser (the names of
// the nodes at the edges' ends).
std::string GraphmlEdges(const ScratchDir& dir, const std::string& file, bool* byIgraph) {
  const std::string out = dir / "graphml-edges.txt";
  *byIgraph = std::system("Rscript -e 'library(igraph)' >/dev/null 2>&1") == 0;
  std::string command;
  if (*byIgraph) {
    WriteFile(dir / "read.R",
              "suppressMessages(library(igraph))\n"
              "g <- read_graph(commandArgs(TRUE)[1], format = 'graphml')\n"
              "e <- as_edgelist(g, names = FALSE)\n"
              "n <- V(g)$name\n"
              "writeLines(paste(n[e[, 1]], n[e[, 2]], sprintf('%.5f', E(g)$pip), sep = '\\t'),"
              " commandArgs(TRUE)[2], useBytes = TRUE)\n");
    command = "Rscript '" + dir / "read.R" + "' '" + file + "' '" + out + "'";
  } else {
    WriteFile(dir / "read.py",
              "import sys, xml.etree.ElementTree as ET\n"
              "ns = {'g': 'http://graphml.graphdrawing.org/xmlns'}\n"
              "root = ET.parse(sys.argv[1]).getroot()\n"
              "names = {n.get('id'): n.find(\"g:data[@key='name']\", ns).text\n"
              "         for n in root.iter('{%s}node' % ns['g'])}\n"
              "with open(sys.argv[2], 'w') as out:\n"
              "    for e in root.iter('{%s}edge' % ns['g']):\n"
              "        pip = float(e.find(\"g:data[@key='pip']\", ns).text)\n"
              "        out.write('%s\\t%s\\t%.5f\\n' % (names[e.get('source')],"
              " names[e.get('target')], pip))\n");
    command = "python3 '" + dir / "read.py" + "' '" + file + "' '" + out + "'";
  }
  EXPECT_EQ(std::system(command.c_str()), 0) << command;
  return ReadFile(out);
}

std::string Unquoted(std::string field) {
  if (field.size() < 2 || field.front() != '"') return field;
  std::string plain;
  for (size_t i = 1; i + 1 < field.size(); i++) {
    plain += field[i];
    if (field[i] == '"') i++;
  }
  return plain;
}

TEST(NamedNetwork, NamesSortedByPipExportsMergeAndMinPip) {
  ScratchDir dir;
  WriteFile(dir / "genes.csv", NamedTable());
  const std::vector<std::string> list = {"genes.csv", "--responses", "all", "--max-regressors",
                                         "3",         "--stream",    "per-run", "--quiet",
                                         "--jobs",    "4"};
  auto with = [&list](std::vector<std::string> more) {
    std::vector<std::string> args = list;
    args.insert(args.end(), more.begin(), more.end());
    return args;
  };
  const ProgramRun whole = RunProgram(
      "trellin", with({"--output-prefix", "w", "--graphml", "--sif"}), dir);
  ASSERT_EQ(whole.status, 0) << whole.out << whole.err;
  const std::string network = ReadFile(dir / "w.network.tsv");
  EXPECT_EQ(network, ExpectedNetwork(dir, "w", 0.0));
  ASSERT_GT(Lines(network).size(), 60u);

  // The exports hold the network's edges, in its order, from response to
  // variable.
  std::string fromTable, sifExpected;
  for (const std::string& line : Lines(network)) {
    const std::vector<std::string> f = Split(line, '\t');
    if (f[0] == "response_name") continue;
    fromTable += Unquoted(f[0]) + "\t" + Unquoted(f[1]) + "\t" + f[2] + "\n";
    sifExpected += Unquoted(f[0]) + "\tselects\t" + Unquoted(f[1]) + "\n";
  }
  bool byIgraph = false;
  EXPECT_EQ(GraphmlEdges(dir, dir / "w.network.graphml", &byIgraph), fromTable)
      << (byIgraph ? "read by igraph" : "read by Python");
  EXPECT_EQ(ReadFile(dir / "w.network.sif"), sifExpected);

  // The parts of the list and trellin-merge: the same three files.
  std::filesystem::create_directory(dir / "parts");
  for (const char* shard : {"1/3", "2/3", "3/3"})
    ASSERT_EQ(RunProgram("trellin", with({"--shard", shard, "--output-prefix", "parts/p"}), dir)
                  .status,
              0);
  const ProgramRun merged = RunProgram(
      "trellin-merge", {"parts/p", "--graphml", "m.graphml", "--sif", "m.sif"}, dir);
  EXPECT_EQ(merged.status, 0) << merged.err;
  EXPECT_EQ(merged.out, network);
  EXPECT_EQ(ReadFile(dir / "m.graphml"), ReadFile(dir / "w.network.graphml"));
  EXPECT_EQ(ReadFile(dir / "m.sif"), ReadFile(dir / "w.network.sif"));

  // --min-pip, in the run and in the merge.
  const std::string strong = ExpectedNetwork(dir, "w", 0.2);
  ASSERT_LT(Lines(strong).size(), Lines(network).size());
  ASSERT_EQ(RunProgram("trellin", with({"--output-prefix", "s", "--min-pip", "0.2"}), dir).status,
            0);
  EXPECT_EQ(ReadFile(dir / "s.network.tsv"), strong);
  EXPECT_EQ(RunProgram("trellin-merge", {"parts/p", "--min-pip", "0.2"}, dir).out, strong);
}

TEST(NamedNetwork, NetworkOnlyWritesTheNetworkAndTheRunsFileAndResumes) {
  ScratchDir dir;
  WriteFile(dir / "genes.csv", NamedTable());
  auto with = [](std::vector<std::string> more) {
    std::vector<std::string> args = {"genes.csv", "--responses", "all", "--max-regressors",
                                     "3",         "--stream",    "per-run", "--quiet",
                                     "--jobs",    "4"};
    args.insert(args.end(), more.begin(), more.end());
    return args;
  };
  ASSERT_EQ(RunProgram("trellin", with({"--output-prefix", "w"}), dir).status, 0);
  const std::set<std::string> before = dir.Entries();
  const ProgramRun only =
      RunProgram("trellin", with({"--output-prefix", "o", "--network-only"}), dir);
  ASSERT_EQ(only.status, 0) << only.out << only.err;
  std::set<std::string> added;
  for (const std::string& name : dir.Entries())
    if (!before.count(name)) added.insert(name);
  EXPECT_EQ(added, (std::set<std::string>{"o.network.tsv", "o.runs.tsv"}));
  EXPECT_EQ(ReadFile(dir / "o.network.tsv"), ReadFile(dir / "w.network.tsv"));

  // The runs file: a line per run in list order, its variables those of the
  // run's variable file, its counts those of the run's summary file.
  const std::string runs = ReadFile(dir / "o.runs.tsv");
  const std::vector<std::string> lines = Lines(runs);
  ASSERT_EQ(lines.size(), 61u);
  EXPECT_EQ(lines[0], "response\tmax_regressors\tcycles\tsettled\tmodels_retained\tvariables");
  for (int r = 1; r <= kGenes; r++) {
    const std::vector<std::string> f = Split(lines[r], '\t');
    ASSERT_EQ(f.size(), 6u) << lines[r];
    EXPECT_EQ(f[0], std::to_string(r));
    EXPECT_EQ(f[1], "3");
    std::string variables;
    for (const std::string& line : Lines(ReadFile(dir / ("w." + f[0] + ".3.var")))) {
      const std::vector<std::string> v = Split(line, '\t');
      variables += (variables.empty() ? "" : " ") + v[1] + ":" + v[2];
    }
    EXPECT_EQ(f[5], variables) << r;
    std::map<std::string, std::string> summary;
    for (const std::string& line : Lines(ReadFile(dir / ("w." + f[0] + ".3.summary.tsv")))) {
      const size_t tab = line.find('\t');
      summary[line.substr(0, tab)] = line.substr(tab + 1);
    }
    EXPECT_EQ(f[2], summary["cycles"]) << r;
    EXPECT_EQ(f[3], summary["settled"]) << r;
    EXPECT_EQ(f[4], summary["models retained"]) << r;
  }

  // A killed list: the runs file holds some runs, out of order, and a cut
  // last line. --skip-existing makes the rest; the files are as before.
  std::filesystem::remove(dir / "o.network.tsv");
  WriteFile(dir / "o.runs.tsv", lines[0] + "\n" + lines[9] + "\n" + lines[2] + "\n" + lines[40] +
                                    "\n" + lines[41].substr(0, 7));
  const ProgramRun rest =
      RunProgram("trellin", with({"--output-prefix", "o", "--network-only", "--skip-existing"}),
                 dir);
  ASSERT_EQ(rest.status, 0) << rest.out << rest.err;
  EXPECT_NE(rest.err.find("--skip-existing: 3 of 60 runs finished already; 57 to make"),
            std::string::npos)
      << rest.err;
  EXPECT_EQ(ReadFile(dir / "o.runs.tsv"), runs);
  EXPECT_EQ(ReadFile(dir / "o.network.tsv"), ReadFile(dir / "w.network.tsv"));

  // The options of the network need a list's network.
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"genes.csv", "--responses", "3", "--network-only"},
        std::vector<std::string>{"genes.csv", "--responses", "all", "--stream", "per-run",
                                 "--shard", "1/2", "--graphml"}}) {
    const ProgramRun refused = RunProgram("trellin", args, dir);
    EXPECT_EQ(refused.status, 2);
    EXPECT_NE(refused.err.find(": needs a network: a list of more than one response"),
              std::string::npos)
        << refused.err;
  }
}

}  // namespace
