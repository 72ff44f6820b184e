// The HTML report: its marks against counts made from the fixture, text
// escaped, well-formed, self-contained; the program's exit statuses; and,
// where Chromium is installed, the page as a browser loads it.
#include "core/report/report.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "program_runner.h"

using testing_support::ReadFile;
using testing_support::RunProgram;
using testing_support::ScratchDir;
using testing_support::WriteFile;

namespace {

size_t Count(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) n++;
  return n;
}

// The run of the fixture: 40 variables with falling PIPs (variable k has
// 1 - k/50; odd k a positive posterior mean, even k a negative one), and 70
// models, written in reverse rank order, where model r holds r % 5 terms:
// the variables (r + 3j) % 40 + 1 for j = 0, 1, ...; weights in proportion
// to 1/r.
struct Fixture {
  static const int kVariables = 40, kModels = 70;
  std::vector<std::string> names;
  std::vector<std::vector<int>> terms;  // per rank - 1, 1-based variables
  std::vector<double> weights;

  Fixture() {
    for (int k = 1; k <= kVariables; k++) names.push_back("v" + std::to_string(k));
    names[0] = "a<b&c";
    names[1] = "quote\"d";
    names[2] = "it's";
    names[3] = "\xce\xb2-1";  // a Greek beta
    double total = 0;
    for (int r = 1; r <= kModels; r++) {
      std::vector<int> t;
      for (int j = 0; j < r % 5; j++) t.push_back((r + 3 * j) % kVariables + 1);
      terms.push_back(t);
      weights.push_back(1.0 / r);
      total += 1.0 / r;
    }
    for (double& w : weights) w /= total;
  }

  void Write(const std::string& prefix, bool coefficients, bool summary) const {
    char line[256];
    std::string pip = coefficients ? "variable\tname\tpip\tpost_mean\tpost_sd\tcond_mean\n"
                                   : "variable\tname\tpip\n";
    for (int k = 1; k <= kVariables; k++) {
      std::string name = names[k - 1];
      if (name.find('"') != std::string::npos) name = "\"quote\"\"d\"";  // quoted, as written
      snprintf(line, sizeof line, "%d\t%s\t%.17g", k, name.c_str(), 1.0 - k / 50.0);
      pip += line;
      if (coefficients) {
        snprintf(line, sizeof line, "\t%.17g\t0.5\t%.17g", k % 2 ? 0.25 * k : -0.25 * k,
                 k % 2 ? 0.3 * k : -0.3 * k);
        pip += line;
      }
      pip += "\n";
    }
    WriteFile(prefix + ".pip.tsv", pip);
    std::string models = "rank\tlog_score\tlog_weight\tweight\tsize\tterms\n";
    for (int r = kModels; r >= 1; r--) {
      std::string list;
      for (int v : terms[r - 1]) list += (list.empty() ? "" : "+") + names[v - 1];
      if (list.find('"') != std::string::npos) list = "\"" + Doubled(list) + "\"";
      snprintf(line, sizeof line, "%d\t%.17g\t%.17g\t%.17g\t%zu\t", r, -10.0 - r,
               std::log(weights[r - 1]), weights[r - 1], terms[r - 1].size());
      models += line + list + "\n";
    }
    WriteFile(prefix + ".models.tsv", models);
    if (summary) {
      WriteFile(prefix + ".summary.tsv",
                "key\tvalue\nresponse\ty <&> \"7\"\nmodels retained\t70\ncycles\t12\n"
                "best log score\t-1234.56789\nwindow share\t<= 0.99876\n"
                "data sha256\t0123abc.e5\n");
    }
  }

  static std::string Doubled(const std::string& s) {
    std::string d;
    for (char c : s) d += c == '"' ? std::string("\"\"") : std::string(1, c);
    return d;
  }

  // Inclusions, among the 50 best models, of the 30 variables of highest
  // PIP (variables 1 to 30), by the sign of the variable's mean.
  int Cells(int parity) const {
    int n = 0;
    for (int r = 1; r <= 50; r++)
      for (int v : terms[r - 1]) n += v <= 30 && (parity < 0 || v % 2 == parity);
    return n;
  }
};

// Well-formed XML in the small subset the report writes: balanced tags,
// quoted attributes, known entities only.
std::string CheckWellFormed(const std::string& page) {
  std::vector<std::string> open;
  for (size_t i = 0; i < page.size(); i++) {
    if (page[i] == '&') {
      bool known = false;
      for (const char* e : {"&amp;", "&lt;", "&gt;", "&quot;", "&#39;"})
        known |= page.compare(i, strlen(e), e) == 0;
      if (!known) return "a bare & at " + std::to_string(i);
      continue;
    }
    if (page[i] != '<') continue;
    const size_t close = page.find('>', i);
    if (close == std::string::npos) return "an unclosed tag at " + std::to_string(i);
    const std::string tag = page.substr(i + 1, close - i - 1);
    i = close;
    if (tag.rfind("!DOCTYPE", 0) == 0) continue;
    if (Count(tag, "\"") % 2 != 0 || tag.find('<') != std::string::npos) return "bad tag <" + tag;
    if (tag[0] == '/') {
      if (open.empty() || open.back() != tag.substr(1)) return "</" + tag.substr(1) + "> unmatched";
      open.pop_back();
    } else if (tag.back() != '/') {
      open.push_back(tag.substr(0, tag.find(' ')));
    }
  }
  return open.empty() ? "" : "<" + open.back() + "> never closed";
}

bool OnPath(const std::string& program) {
  const char* path = getenv("PATH");
  std::string dirs = path != nullptr ? path : "";
  for (size_t start = 0; start <= dirs.size();) {
    const size_t end = std::min(dirs.find(':', start), dirs.size());
    if (access((dirs.substr(start, end - start) + "/" + program).c_str(), X_OK) == 0) return true;
    start = end + 1;
  }
  return false;
}

TEST(Report, MarksMatchTheResultFiles) {
  const Fixture fixture;
  for (bool coefficients : {true, false}) {
    SCOPED_TRACE(coefficients ? "with coefficients" : "without coefficients");
    ScratchDir dir;
    const std::string prefix = dir / "run.1.4";
    fixture.Write(prefix, coefficients, coefficients);
    trellin::WriteReport(prefix, prefix + ".report.html");
    const std::string page = ReadFile(prefix + ".report.html");

    EXPECT_EQ(Count(page, "<rect class=\"pip-bar "), 30u);
    EXPECT_EQ(Count(page, "<rect class=\"model-cell "), static_cast<size_t>(fixture.Cells(-1)));
    if (coefficients) {
      EXPECT_EQ(Count(page, "<rect class=\"model-cell pos\""),
                static_cast<size_t>(fixture.Cells(1)));
      EXPECT_EQ(Count(page, "<rect class=\"model-cell neg\""),
                static_cast<size_t>(fixture.Cells(0)));
      EXPECT_EQ(Count(page, "<rect class=\"pip-bar pos\""), 15u);
    } else {
      EXPECT_EQ(Count(page, "<rect class=\"model-cell plain\""),
                static_cast<size_t>(fixture.Cells(-1)));
    }
    // Sizes 0 to 4, each with the weight of the models of that size (sums
    // of 1/r over r = s mod 5, r <= 70, over the 70th harmonic number, to
    // three significant digits).
    EXPECT_EQ(Count(page, "<rect class=\"size-bar\""), 5u);
    const char* posterior[] = {"0.135", "0.327", "0.215", "0.173", "0.150"};
    for (int s = 0; s < 5; s++) {
      const std::string title =
          "<title>size " + std::to_string(s) + ": posterior " + posterior[s] + "</title>";
      EXPECT_EQ(Count(page, title), 1u) << title;
    }
    // Every variable's PIP by position: a stroke each (all 40 are above 0),
    // a mark for each of the 25 at 0.5 or above.
    const size_t path = page.find("<path class=\"position\"");
    ASSERT_NE(path, std::string::npos);
    EXPECT_EQ(Count(page.substr(path, page.find("/>", path) - path), "M"), 40u);
    EXPECT_EQ(Count(page, "<circle class=\"position-mark\""), 25u);
    EXPECT_NE(page.find("<title>v25 (variable 25): PIP 0.500</title></circle>"), std::string::npos);
    // Plural forms and numbers for reading.
    EXPECT_NE(page.find(">40 variables, 70 retained models.<"), std::string::npos);
    if (coefficients) {
      EXPECT_NE(page.find("<td title=\"-1234.56789\">-1230</td>"), std::string::npos);
      EXPECT_NE(page.find("<td title=\"&lt;= 0.99876\">&lt;= 0.999</td>"), std::string::npos);
      EXPECT_NE(page.find("<td>0123abc.e5</td>"), std::string::npos);
    }
    // The names, escaped; the summary's rows; nothing from outside the page.
    EXPECT_NE(page.find(">a&lt;b&amp;c<"), std::string::npos);
    EXPECT_NE(page.find("quote&quot;d"), std::string::npos);
    EXPECT_NE(page.find("it&#39;s"), std::string::npos);
    EXPECT_NE(page.find("\xce\xb2-1"), std::string::npos);
    EXPECT_EQ(page.find("a<b"), std::string::npos);
    EXPECT_EQ(Count(page, "<tr>"), coefficients ? 6u : 0u);
    if (coefficients) {
      EXPECT_NE(page.find("<td>y &lt;&amp;&gt; &quot;7&quot;</td>"), std::string::npos);
    }
    EXPECT_EQ(Count(page, "http"), Count(page, "xmlns=\"http://www.w3.org/"));
    EXPECT_EQ(page.find("<script"), std::string::npos);
    EXPECT_EQ(page.find("src="), std::string::npos);
    EXPECT_EQ(CheckWellFormed(page), "");
    if (OnPath("xmllint")) {
      EXPECT_EQ(system(("xmllint --noout '" + prefix + ".report.html'").c_str()), 0);
    }
    // The same files give the same bytes.
    trellin::WriteReport(prefix, dir / "again.html");
    EXPECT_EQ(ReadFile(dir / "again.html"), page);
  }
}

TEST(Report, EmptyResultsStillMakeAPage) {
  ScratchDir dir;
  WriteFile(dir / "r.1.0.pip.tsv", "variable\tname\tpip\n");
  WriteFile(dir / "r.1.0.models.tsv", "rank\tlog_score\tlog_weight\tweight\tsize\tterms\n");
  const std::string page = trellin::RenderReport(trellin::ReadReportInput(dir / "r.1.0"));
  EXPECT_EQ(Count(page, "<rect"), 0u);
  EXPECT_EQ(Count(page, "class=\"note\""), 6u);  // the counts line, 4 plots, no summary
  EXPECT_EQ(CheckWellFormed(page), "");
}

// The model prior's size distribution beside the posterior: C(40, k) sets
// of size k, each of the prior's weight, over sizes 0 to 4, renormalised
// (hand-computed: uniform C(40, k) / 102091; binomial:0.1 C(40, k) 0.1^k
// 0.9^(40 - k) over its sum; beta-binomial:1,1 the same for every size).
TEST(Report, SizePriorFromTheSummarysModelPrior) {
  const struct {
    std::string prior;
    std::vector<std::string> sizes;
  } cases[] = {
      {"uniform", {"9.80e-06", "3.92e-04", "0.00764", "0.0968", "0.895"}},
      {"binomial:0.1", {"0.0235", "0.104", "0.226", "0.318", "0.327"}},
      {"beta-binomial:1,1", {"0.200", "0.200", "0.200", "0.200", "0.200"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.prior);
    ScratchDir dir;
    Fixture().Write(dir / "r.1.4", false, false);
    WriteFile(dir / "r.1.4.summary.tsv", "key\tvalue\nvariables\t40\nmaxRegressors\t4\nmodel prior\t" +
                                             c.prior + "\n");
    const std::string page = trellin::RenderReport(trellin::ReadReportInput(dir / "r.1.4"));
    EXPECT_EQ(Count(page, "<rect class=\"size-prior\""), 5u);
    for (int k = 0; k < 5; k++) {
      const std::string title =
          "<title>size " + std::to_string(k) + ": prior " + c.sizes[k] + "</title>";
      EXPECT_EQ(Count(page, title), 1u) << title;
    }
  }
}

// Every variable of a genome-wide run in the position plot, the page kept
// small: at most one stroke per column however many variables.
TEST(Report, PositionPlotCoversEveryVariableAndStaysSmall) {
  ScratchDir dir;
  const int p = 11172;
  std::string pip = "variable\tname\tpip\n";
  for (int k = 1; k <= p; k++)
    pip += std::to_string(k) + "\tg" + std::to_string(k) + "\t" + (k == p ? "0.9" : "0.01") + "\n";
  WriteFile(dir / "r.1.5.pip.tsv", pip);
  WriteFile(dir / "r.1.5.models.tsv",
            "rank\tlog_score\tlog_weight\tweight\tsize\tterms\n1\t-3\t0\t1\t1\tg11172\n");
  const std::string page = trellin::RenderReport(trellin::ReadReportInput(dir / "r.1.5"));
  const size_t path = page.find("<path class=\"position\"");
  ASSERT_NE(path, std::string::npos);
  EXPECT_EQ(Count(page.substr(path, page.find("/>", path) - path), "M"), 900u);
  EXPECT_EQ(Count(page, "<circle class=\"position-mark\""), 1u);
  EXPECT_NE(page.find("<title>g11172 (variable 11172): PIP 0.900</title>"), std::string::npos);
  EXPECT_NE(page.find(">11172</text>"), std::string::npos);  // the last position on the axis
  EXPECT_LT(page.size(), 60000u);
  EXPECT_EQ(CheckWellFormed(page), "");
}

TEST(Report, RefusesMalformedInputsWithOneLine) {
  const std::string pip = "variable\tname\tpip\n1\tx\t0.5\n";
  const std::string models =
      "rank\tlog_score\tlog_weight\tweight\tsize\tterms\n1\t-3\t0\t1\t1\tx\n";
  const struct {
    std::string pip, models;
    std::string message;
  } cases[] = {
      {"variable\tname\n1\tx\n", models, "r.pip.tsv: line 1: the header has no column \"pip\""},
      {"variable\tname\tpip\n1\tx\thigh\n", models,
       "r.pip.tsv: line 2: column \"pip\": \"high\" is not a number"},
      {"variable\tname\tpip\n1\tx\t1.5\n", models,
       "r.pip.tsv: line 2: column \"pip\": 1.5 is not a probability"},
      {"variable\tname\tpip\n1\tx\t0.5\n\n2\tx\t0.25\n", models,
       "r.pip.tsv: line 4: the name \"x\" appears twice"},
      {"variable\tname\tpip\n1\t\"x\t0.5\n", models,
       "r.pip.tsv: line 2: a quoted field is never closed"},
      {pip, "rank\tlog_score\tlog_weight\tweight\tsize\tterms\n1\t-3\t0\t1\tx\n",
       "r.models.tsv: line 2: 5 fields, but the header has 6"},
      {pip, "rank\tlog_score\tlog_weight\tweight\tsize\tterms\n1\t-3\t0\t-1\t1\tx\n",
       "r.models.tsv: line 2: column \"weight\": -1 is not a weight"},
      // A weight above 1 (the weights sum to one) drew an axis of 1e13 ticks.
      {pip, "rank\tlog_score\tlog_weight\tweight\tsize\tterms\n1\t-3\t0\t97570859886774\t1\tx\n",
       "r.models.tsv: line 2: column \"weight\": 97570859886774 is not a weight"},
      // A size of 2e9 allocated 2e9 doubles for the size plot.
      {pip, "rank\tlog_score\tlog_weight\tweight\tsize\tterms\n1\t-3\t0\t1\t2000000000\tx\n",
       "r.models.tsv: line 2: column \"size\": 2000000000, but the line names 1 term"},
      {pip, "", "r.models.tsv: is empty (a header line is expected)"},
  };
  for (const auto& c : cases) {
    ScratchDir dir;
    WriteFile(dir / "r.pip.tsv", c.pip);
    WriteFile(dir / "r.models.tsv", c.models);
    try {
      trellin::ReadReportInput(dir / "r");
      ADD_FAILURE() << c.message << ": read";
    } catch (const trellin::InputError& e) {
      EXPECT_EQ(e.what(), dir.path() + "/" + c.message);
    }
  }
}

TEST(Report, ProgramExitStatusesAndNothingHalfWritten) {
  ScratchDir dir;
  Fixture().Write(dir / "run.2.3", false, false);
  auto run = RunProgram("trellin-report", {"run.2.3"}, dir);
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.out, "run.2.3.report.html\n");  // the path it wrote
  EXPECT_NE(ReadFile(dir / "run.2.3.report.html").find("</html>"), std::string::npos);

  run = RunProgram("trellin-report", {"run.2.3", "-o", "sub/out.html"}, dir);
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(Count(run.err, "\n"), 1u) << run.err;
  EXPECT_EQ(run.err.rfind("trellin-report: cannot write \"sub/out.html\"", 0), 0u) << run.err;

  run = RunProgram("trellin-report", {"run.9.9"}, dir);
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err,
            "trellin-report: cannot open \"run.9.9.pip.tsv\": No such file or directory\n");
  run = RunProgram("trellin-report", {}, dir);
  EXPECT_EQ(run.status, 2);
  run = RunProgram("trellin-report", {"run.2.3", "--bogus"}, dir);
  EXPECT_EQ(run.status, 2);
  EXPECT_EQ(Count(run.err, "\n"), 1u) << run.err;
  // Only the inputs and the one report: no temporary file left anywhere.
  EXPECT_EQ(dir.Entries(), std::set<std::string>(
                               {"run.2.3.models.tsv", "run.2.3.pip.tsv", "run.2.3.report.html"}));
}

// The page as Chromium loads it: the DOM it builds holds every mark.
TEST(Report, LoadsInHeadlessChromium) {
  if (!OnPath("chromium")) GTEST_SKIP() << "chromium is not installed";
  ScratchDir dir;
  const Fixture fixture;
  fixture.Write(dir / "run.1.4", true, true);
  trellin::WriteReport(dir / "run.1.4", dir / "report.html");
  const std::string profile = dir / "profile";
  std::string command =
      "timeout 120 chromium --headless --disable-gpu --no-first-run "
      "--disable-background-networking --disable-component-update "
      "--disable-sync --enable-logging=stderr --v=0 --user-data-dir='" +
      profile + "'";
  if (geteuid() == 0) command += " --no-sandbox";
  command += " --dump-dom 'file://" + dir.path() + "/report.html' >'" + dir.path() +
             "/dom.html' 2>'" + dir.path() + "/chromium.log'";
  const int status = system(command.c_str());
  const std::string log = ReadFile(dir / "chromium.log");
  ASSERT_EQ(status, 0) << log;
  const std::string dom = ReadFile(dir / "dom.html");
  EXPECT_NE(dom.find("</html>"), std::string::npos);
  EXPECT_EQ(Count(dom, "<rect class=\"pip-bar "), 30u);
  EXPECT_EQ(Count(dom, "<rect class=\"model-cell "), static_cast<size_t>(fixture.Cells(-1)));
  EXPECT_EQ(Count(dom, "<rect class=\"size-bar\""), 5u);
  EXPECT_EQ(Count(dom, "<tr>"), 6u);
  // Nothing on the page's console.
  EXPECT_EQ(log.find("CONSOLE"), std::string::npos) << log;
}

}  // namespace
